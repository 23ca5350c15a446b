/*
 * Reads the conformance data files and compares query results with them. parseCaseFile walks a
 * case file as a small state machine: a ### line opens a case, each --- line ends the current
 * section and starts another, and the lines buffered for a section become fields of the
 * ConformanceCase when the next section or case begins. parseFixture cuts a fixture into
 * statements that end at ';', each with typed parameters written after a trailing --. fieldText
 * and readRows turn a query's rows into the same text the files use, so compareRows can check them
 * as strings against ExpectedRows, group by group when the caller says the result is ordered.
 */
#include "conformancecases.h"

#include "toraquery.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString unescape(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text.at(i + 1);
        if (next == QLatin1Char('s'))
            out += QLatin1Char(' ');
        else if (next == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (next == QLatin1Char('\\') || next == QLatin1Char('|'))
            out += next;
        else {
            out += c;
            continue;
        }
        ++i;
    }
    return out;
}

// Splits a row line at the bars that are not escaped.
QStringList splitFields(const QString &line)
{
    // raw starts with one empty field and each unescaped bar adds one, so "a|b" gives two fields
    // and "|a|" gives three, the outer two empty; an escape pair is copied whole, so "\|" does not
    // split.
    QStringList raw{QString()};
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == QLatin1Char('\\') && i + 1 < line.size()) {
            raw.last() += line.mid(i, 2);
            ++i;
        } else if (line.at(i) == QLatin1Char('|')) {
            raw << QString();
        } else {
            raw.last() += line.at(i);
        }
    }
    QStringList fields;
    for (const QString &field : raw) {
        const QString trimmed = field.trimmed();
        // The null marker is kept as written; any other field is trimmed before it is unescaped,
        // so a \s at an edge survives as a space: " \sx " gives " x".
        fields << (trimmed == conformance::nullText ? conformance::nullText : unescape(trimmed));
    }
    return fields;
}

// The whole item is unescaped before parsing; in a fixture, items are split at spaces first, so a
// parameter value there needs \s for a space.
bool parseParam(const QString &line, TypedParameter &param, QString *reason)
{
    return TypedParameter::parse(unescape(line), &param, reason);
}

// Fills lines with the file's UTF-8 text split at '\n', dropping a final '\r' so CRLF files read
// the same; on an open failure *error gets the path and the reason.
bool readLines(const QString &path, QStringList &lines, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + QLatin1String(": ") + file.errorString();
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());
    lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return true;
}

// Builds expected rows from the lines of a "--- rows" section.
bool buildRows(const QStringList &lines, ExpectedRows &rows, QString *reason)
{
    // The first non-blank line is the header and every later one a row; a line of only ~ starts a
    // new group. Rows before any ~ go into the group made here, so a section without ~ has exactly
    // one group, and a ~ before the first row leaves an empty group. Each row needs as many fields
    // as the header and no empty field.
    rows = {};
    bool header = true;
    rows.groups.append(QList<QStringList>());
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        if (header) {
            rows.columns = splitFields(line);
            header = false;
            continue;
        }
        if (line.trimmed() == QLatin1String("~")) {
            rows.groups.append(QList<QStringList>());
            continue;
        }
        const QStringList fields = splitFields(line);
        if (fields.size() != rows.columns.size()) {
            *reason = QStringLiteral("row \"%1\" has %2 fields, the header %3")
                          .arg(line)
                          .arg(fields.size())
                          .arg(rows.columns.size());
            return false;
        }
        if (fields.contains(QString())) {
            *reason = QStringLiteral("row \"%1\" has an empty field; write \\N for NULL").arg(line);
            return false;
        }
        rows.groups.last().append(fields);
    }
    if (header) {
        *reason = QStringLiteral("rows without a header line");
        return false;
    }
    return true;
}

QString joined(const QStringList &row)
{
    return row.join(QLatin1String(" | "));
}

} // namespace

// Sums the rows of every group, e.g. groups of 2 and 3 rows give 5; the test compares this with
// the record count.
int ExpectedRows::rowCount() const
{
    int count = 0;
    for (const auto &group : groups)
        count += int(group.size());
    return count;
}

namespace conformance {

bool parseCaseFile(const QString &path, QList<ConformanceCase> &cases, QString *error)
{
    QStringList lines;
    if (!readLines(path, lines, error))
        return false;
    const QString fileName = path.section(QLatin1Char('/'), -1);

    enum class Section { None, Sql, Setup, Params, Rows, Check, Sequence, Changed };
    Section section = Section::None;
    QStringList buffer;
    ConformanceCase current;
    // open tells whether a case is being read; haveResult tells whether it already has rows, a
    // change or a sequence, the one result each case must have.
    bool open = false;
    bool haveResult = false;
    int lineNo = 0;
    QString reason;

    // Writes "file:line: reason" to *error and returns false, so callers can return fail(...); a
    // failure found while finishing the last case after the loop reports the last line.
    auto fail = [&](const QString &why) {
        *error = QStringLiteral("%1:%2: %3").arg(fileName).arg(lineNo).arg(why);
        return false;
    };
    // Ends the section being read; the buffer holds its lines.
    auto flush = [&]() -> bool {
        switch (section) {
        case Section::Sql:
            current.sql = buffer.join(QLatin1Char('\n'));
            if (current.sql.trimmed().isEmpty())
                return fail(QStringLiteral("case without a statement"));
            break;
        case Section::Check:
            // A check starts with its SQL and no rows; the rows section that follows fills them
            // in.
            current.checks.append({buffer.join(QLatin1Char('\n')), {}});
            break;
        case Section::Setup:
            // Setup text is cut at every ';' and empty pieces are dropped, so "a; b;" gives two
            // statements.
            for (const QString &statement :
                 buffer.join(QLatin1Char('\n')).split(QLatin1Char(';'))) {
                if (!statement.trimmed().isEmpty())
                    current.setup << statement.trimmed();
            }
            break;
        case Section::Rows: {
            ExpectedRows rows;
            if (!buildRows(buffer, rows, &reason))
                return fail(reason);
            // In a change case each rows section belongs to the check just before it, which must
            // not have rows yet; elsewhere it is the case's own result.
            if (current.kind == ConformanceCase::Kind::Changed) {
                if (current.checks.isEmpty() || !current.checks.last().rows.columns.isEmpty())
                    return fail(QStringLiteral("rows after a change belong to a check"));
                current.checks.last().rows = rows;
            } else {
                current.rows = rows;
            }
            break;
        }
        case Section::Sequence:
            for (const QString &line : buffer) {
                if (!line.trimmed().isEmpty() && current.sequenceColumn.isEmpty())
                    current.sequenceColumn = line.trimmed();
            }
            if (current.sequenceColumn.isEmpty())
                return fail(QStringLiteral("sequence without a column name"));
            break;
        // Params and Changed sections buffer nothing: params are parsed as each line is read, and
        // text after a change is rejected.
        default:
            break;
        }
        buffer.clear();
        return true;
    };
    // Does nothing when no case is open, so the first ### and a file with no cases pass. Otherwise
    // it flushes the last section, requires a result and rows for every check, and only then
    // appends the case.
    auto finishCase = [&]() -> bool {
        if (!open)
            return true;
        if (!flush())
            return false;
        if (!haveResult)
            return fail(
                QStringLiteral("case \"%1\" has no rows, change or sequence").arg(current.name));
        for (const CaseCheck &check : current.checks) {
            if (check.rows.columns.isEmpty())
                return fail(QStringLiteral("check of \"%1\" has no rows").arg(current.name));
        }
        cases.append(current);
        open = false;
        return true;
    };

    for (const QString &line : lines) {
        ++lineNo;
        // Tested before the '#' comment rule, which would also match it. A new case starts in the
        // Sql section, so the lines up to its first --- are its statement.
        if (line.startsWith(QLatin1String("###"))) {
            if (!finishCase())
                return false;
            current = ConformanceCase();
            current.file = fileName;
            current.name = line.mid(3).trimmed();
            open = true;
            haveResult = false;
            section = Section::Sql;
            continue;
        }
        if (line.startsWith(QLatin1Char('#')))
            continue;
        if (!line.startsWith(QLatin1String("---"))) {
            if (section == Section::None || section == Section::Changed) {
                if (!line.trimmed().isEmpty())
                    return fail(QStringLiteral("text outside a section"));
                continue;
            }
            if (section == Section::Params) {
                if (line.trimmed().isEmpty())
                    continue;
                TypedParameter param;
                if (!parseParam(line, param, &reason))
                    return fail(reason);
                current.params.append(param);
                continue;
            }
            buffer << line;
            continue;
        }
        if (!open)
            return fail(QStringLiteral("section outside a case"));
        if (!flush())
            return false;
        // simplified makes ---rows, --- rows and ---  rows alike; words.value(1) holds the count
        // of --- changed N.
        const QStringList words = line.mid(3).simplified().split(QLatin1Char(' '));
        const QString word = words.value(0);
        if (word == QLatin1String("setup")) {
            section = Section::Setup;
        } else if (word == QLatin1String("params")) {
            section = Section::Params;
        } else if (word == QLatin1String("rows")) {
            // A rows case has one rows section; in a change case haveResult is already true, and
            // each check may have its own.
            if (current.kind == ConformanceCase::Kind::Rows && haveResult)
                return fail(QStringLiteral("a second set of rows"));
            haveResult = true;
            section = Section::Rows;
        } else if (word == QLatin1String("changed")) {
            bool ok = false;
            current.changed = words.value(1).toInt(&ok);
            // The count must be an integer, and the change must be the case's first result, so a
            // second change, or one after rows or a sequence, fails.
            if (!ok || haveResult)
                return fail(QStringLiteral("\"--- changed N\" expected once"));
            current.kind = ConformanceCase::Kind::Changed;
            haveResult = true;
            section = Section::Changed;
        } else if (word == QLatin1String("check")) {
            if (current.kind != ConformanceCase::Kind::Changed)
                return fail(QStringLiteral("a check follows a change"));
            section = Section::Check;
        } else if (word == QLatin1String("sequence")) {
            if (haveResult)
                return fail(QStringLiteral("a sequence case has no other result"));
            current.kind = ConformanceCase::Kind::Sequence;
            haveResult = true;
            section = Section::Sequence;
        } else {
            return fail(QStringLiteral("unknown section \"%1\"").arg(line));
        }
    }
    return finishCase();
}

bool parseFixture(const QString &path, QList<FixtureStatement> &statements, QString *error)
{
    QStringList lines;
    if (!readLines(path, lines, error))
        return false;
    // Matches the line that ends a statement: ';', then optional blanks and a -- comment, captured
    // as group 2, whose space-separated items are the statement's parameters.
    static const QRegularExpression end(QStringLiteral(";\\s*(--(.*))?$"));
    QString sql;
    int lineNo = 0;
    for (const QString &line : lines) {
        ++lineNo;
        // Blank and -- lines are skipped only between statements; inside one they stay part of its
        // text.
        if (sql.isEmpty() &&
            (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1String("--"))))
            continue;
        const QRegularExpressionMatch m = end.match(line);
        if (!m.hasMatch()) {
            sql += line + QLatin1Char('\n');
            continue;
        }
        FixtureStatement statement;
        // The earlier lines, each followed by '\n', plus this line up to the ';'; the ';' and the
        // comment are left out.
        statement.sql = sql + line.left(m.capturedStart());
        const QStringList items = m.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &item : items) {
            TypedParameter param;
            QString reason;
            if (!parseParam(item, param, &reason)) {
                *error = QStringLiteral("%1:%2: %3").arg(path).arg(lineNo).arg(reason);
                return false;
            }
            statement.params.append(param);
        }
        statements.append(statement);
        sql.clear();
    }
    if (!sql.trimmed().isEmpty()) {
        *error = path + QLatin1String(": the last statement has no ';'");
        return false;
    }
    return true;
}

void applyParams(TOraQuery &query, const QList<TypedParameter> &params)
{
    for (const TypedParameter &param : params)
        param.bindTo(query);
}

// Walks the text once, tracking single-quoted strings and parenthesis depth. At depth 0, an o or O
// not preceded by a letter, '_' or '$' is tried against ORDER BY from that point. So "select a
// from t order by a" gives true, "select * from (select a from t order by a) x" gives false, and
// an ORDER BY right after a digit or ')' still counts.
bool hasTopLevelOrderBy(const QString &sql)
{
    static const QRegularExpression orderBy(QStringLiteral("^ORDER\\s+BY\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (quoted) {
            quoted = c != QLatin1Char('\'');
            continue;
        }
        if (c == QLatin1Char('\''))
            quoted = true;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (depth == 0 && (c == QLatin1Char('o') || c == QLatin1Char('O'))) {
            const QChar before = i > 0 ? sql.at(i - 1) : QLatin1Char(' ');
            const bool boundary =
                !before.isLetter() && before != QLatin1Char('_') && before != QLatin1Char('$');
            if (boundary && orderBy.match(QStringView(sql).mid(i)).hasMatch())
                return true;
        }
    }
    return false;
}

QString fieldText(const QVariant &value)
{
    if (value.isNull())
        return nullText;
    switch (value.typeId()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return TOraQuery::toDateTime(value).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double: {
        const double d = value.toDouble();
        // A double with a whole value prints as an integer, 3.0 as "3", so it matches an integer
        // column; others keep 15 significant digits, 2.5 as "2.5".
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    default:
        return value.toString();
    }
}

QList<QStringList> readRows(TOraQuery &query)
{
    QList<QStringList> rows;
    for (query.first(); !query.eof(); query.next()) {
        QStringList row;
        for (int i = 0; i < query.fieldCount(); ++i)
            row << fieldText(query.fieldValue(i));
        rows << row;
    }
    return rows;
}

QString compareRows(const ExpectedRows &expected, const QStringList &columns,
                    const QList<QStringList> &actual, bool ordered)
{
    QString report;
    // A different column count is reported once and the names are not compared; otherwise every
    // expected name except "-" must equal the actual one ignoring case, so expected id matches ID.
    if (columns.size() != expected.columns.size()) {
        report += QStringLiteral("columns: expected %1, got %2 (%3)\n")
                      .arg(expected.columns.size())
                      .arg(columns.size())
                      .arg(joined(columns));
    } else {
        for (int i = 0; i < columns.size(); ++i) {
            const QString &want = expected.columns.at(i);
            if (want != QLatin1String("-") && want.compare(columns.at(i), Qt::CaseInsensitive) != 0)
                report += QStringLiteral("column %1: expected %2, got %3\n")
                              .arg(i + 1)
                              .arg(want, columns.at(i));
        }
    }

    // Each group against the same number of rows, in order when ordered.
    QList<QList<QStringList>> wantGroups = expected.groups;
    QList<QList<QStringList>> gotGroups;
    if (ordered && wantGroups.size() == 1) {
        // No groups marked: every row stands in its place.
        wantGroups.clear();
        for (const QStringList &row : expected.groups.first())
            wantGroups.append({row});
        // With no expected rows the loop makes no group; one empty group keeps gotGroups.last()
        // valid below, and it takes every actual row.
        if (wantGroups.isEmpty())
            wantGroups.append(QList<QStringList>());
    }
    if (ordered) {
        qsizetype at = 0;
        for (const auto &group : std::as_const(wantGroups)) {
            // Actual rows are cut into slices of each group's size in turn: groups of 2 and 1
            // against 4 rows give slices of 2 and 1, and the fourth row is added to the last
            // slice, which then differs.
            gotGroups.append(actual.mid(at, group.size()));
            at += group.size();
        }
        if (at < actual.size())
            gotGroups.last().append(actual.mid(at));
    } else {
        wantGroups = {QList<QStringList>()};
        for (const auto &group : expected.groups)
            wantGroups.first().append(group);
        gotGroups = {actual};
    }
    bool same = true;
    for (qsizetype g = 0; g < wantGroups.size(); ++g) {
        QStringList want;
        QStringList got;
        for (const QStringList &row : wantGroups.at(g))
            want << joined(row);
        for (const QStringList &row : gotGroups.at(g))
            got << joined(row);
        // Sorting the joined texts ignores order within a group but keeps duplicates, so two equal
        // expected rows must appear twice.
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        same = same && want == got;
    }
    if (!same) {
        report += QStringLiteral("rows differ (%1)\nexpected:\n")
                      .arg(ordered ? QStringLiteral("in order") : QStringLiteral("as a multiset"));
        for (const auto &group : expected.groups) {
            for (const QStringList &row : group)
                report += QLatin1String("  ") + joined(row) + QLatin1Char('\n');
        }
        report += QLatin1String("got:\n");
        for (const QStringList &row : actual)
            report += QLatin1String("  ") + joined(row) + QLatin1Char('\n');
    }
    return report;
}

} // namespace conformance
