/*
 * Reads an ini-style settings file strictly into Section/Key values, each with the line it came
 * from. read loads the bytes and passes them to parse. parse walks the lines in order, carrying
 * the current section, and matches names against the known table without regard to case. It stores
 * each value under the table's spelling. The first problem ends the walk through fail, which sets
 * the message and returns false.
 */
#include "settingsfile.h"

#include <QFile>
#include <QStringDecoder>

namespace {

// Returns the first entry of names equal to name ignoring case, or an empty string when none
// matches: with names {"Db"}, "DB" gives "Db".
QString canonical(const QStringList &names, const QString &name)
{
    for (const QString &known : names) {
        if (known.compare(name, Qt::CaseInsensitive) == 0)
            return known;
    }
    return {};
}

} // namespace

SettingsFile::SettingsFile(const QHash<QString, QStringList> &known)
    : m_known(known)
{
}

bool SettingsFile::fail(const QString &path, int line, const QString &problem)
{
    m_error =
        line > 0
            ? QStringLiteral("Файл настроек \"%1\", строка %2: %3").arg(path).arg(line).arg(problem)
            : QStringLiteral("Файл настроек \"%1\": %2").arg(path, problem);
    return false;
}

bool SettingsFile::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(path, 0, QStringLiteral("не читается (%1)").arg(file.errorString()));
    const QByteArray contents = file.readAll();
    // A failed readAll shows only in error(), hence this second check after the successful open.
    if (file.error() != QFileDevice::NoError)
        return fail(path, 0, QStringLiteral("не читается (%1)").arg(file.errorString()));
    return parse(path, contents);
}

bool SettingsFile::parseValue(const QString &raw, QString *value, QString *problem) const
{
    const QString text = raw.trimmed();
    // Unquoted: the text is cut at the first ';' or '#', whichever comes first, and trimmed, so "
    // 5 ; port" gives "5".
    if (!text.startsWith(QLatin1Char('"'))) {
        qsizetype end = text.size();
        for (const char stop : {';', '#'}) {
            const qsizetype at = text.indexOf(QLatin1Char(stop));
            if (at >= 0)
                end = qMin(end, at);
        }
        *value = text.left(end).trimmed();
        return true;
    }
    // Quoted: the text runs to the first unescaped quote, and a backslash keeps the next character
    // as it is; "a;b" # x gives a;b. A backslash as the very last character is kept literally, and
    // the loop then ends with no closing quote.
    QString out;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            out += text.at(++i);
        } else if (c == QLatin1Char('"')) {
            const QString rest = text.mid(i + 1).trimmed();
            if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(';')) &&
                !rest.startsWith(QLatin1Char('#'))) {
                *problem =
                    QStringLiteral("после закрывающей кавычки лишний текст \"%1\"").arg(rest);
                return false;
            }
            *value = out;
            return true;
        } else {
            out += c;
        }
    }
    *problem = QStringLiteral("нет закрывающей кавычки");
    return false;
}

// Earlier results are cleared first, so a previous file's values never mix with these.
bool SettingsFile::parse(const QString &path, const QByteArray &contents)
{
    m_values.clear();
    m_lines.clear();
    m_error.clear();

    QByteArray bytes = contents;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // A NUL byte marks binary contents, so the file is refused before any line is decoded.
    if (bytes.contains('\0'))
        return fail(path, 0, QStringLiteral("это не текстовый файл настроек"));
    // A '\r' left by Windows line ends is removed by trimmed() below. Line numbers count every
    // line, blank and comment lines included.
    const QList<QByteArray> lines = bytes.split('\n');

    QString section;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const int number = int(index) + 1;
        // A fresh decoder per line ties an invalid sequence to that line's number and keeps it
        // from carrying into the next line.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString line = QString(decoder.decode(lines.at(index))).trimmed();
        if (decoder.hasError())
            return fail(path, number, QStringLiteral("текст не в кодировке UTF-8"));
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;

        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            const QString rest = close < 0 ? QString() : line.mid(close + 1).trimmed();
            // A header may be followed only by a comment: "[Db] ; main" passes, while "[Db] x" and
            // "[Db" fail.
            if (close < 0 || (!rest.isEmpty() && !rest.startsWith(QLatin1Char(';')) &&
                              !rest.startsWith(QLatin1Char('#'))))
                return fail(path, number,
                            QStringLiteral("неверный заголовок раздела \"%1\"").arg(line));
            const QString name = line.mid(1, close - 1).trimmed();
            section = canonical(m_known.keys(), name);
            if (section.isEmpty()) {
                QStringList sections = m_known.keys();
                // keys() has no set order; sorting keeps the listed sections stable from run to
                // run.
                sections.sort();
                return fail(path, number,
                            QStringLiteral("неизвестный раздел [%1]; допустимы разделы [%2]")
                                .arg(name, sections.join(QLatin1String("], ["))));
            }
            continue;
        }

        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Also catches a line that starts with '=' and so has no key name.
        if (equals <= 0) {
            return fail(path, number,
                        QStringLiteral("строка \"%1\" не является ни разделом, ни записью "
                                       "Ключ=Значение")
                            .arg(line.left(60)));
        }
        const QString name = line.left(equals).trimmed();
        if (section.isEmpty())
            return fail(path, number, QStringLiteral("ключ %1 стоит вне раздела").arg(name));
        const QStringList keys = m_known.value(section);
        const QString key = canonical(keys, name);
        if (key.isEmpty()) {
            return fail(path, number,
                        QStringLiteral("неизвестный ключ %1 в разделе [%2]; допустимы: %3")
                            .arg(name, section, keys.join(QLatin1String(", "))));
        }
        // Both parts use the table's spelling, so "HOST=" after "Host=" in one section is reported
        // as a duplicate.
        const QString id = section + QLatin1Char('/') + key;
        if (m_values.contains(id)) {
            return fail(path, number,
                        QStringLiteral("ключ %1 раздела [%2] уже задан в строке %3")
                            .arg(key, section)
                            .arg(m_lines.value(id)));
        }
        QString value;
        QString problem;
        if (!parseValue(line.mid(equals + 1), &value, &problem))
            return fail(path, number, QStringLiteral("ключ %1: %2").arg(key, problem));
        m_values.insert(id, value);
        m_lines.insert(id, number);
    }
    return true;
}

bool SettingsFile::contains(const QString &section, const QString &key) const
{
    // The match is case-sensitive, so callers pass the table's spelling of section and key.
    return m_values.contains(section + QLatin1Char('/') + key);
}

QString SettingsFile::value(const QString &section, const QString &key) const
{
    return m_values.value(section + QLatin1Char('/') + key);
}

int SettingsFile::lineOf(const QString &section, const QString &key) const
{
    // Returns 0 when the key was not read.
    return m_lines.value(section + QLatin1Char('/') + key);
}
