#include "sharedstrings.h"

#include "xlsxpackage.h"
#include "xmltext.h"

#include <expat.h>

#include <cstdlib>
#include <cstring>

using XmlText::localName;

namespace {

// A string of more UTF-8 bytes than this has more characters than a cell may
// hold, even if every character were written as a seven-byte "_xHHHH_" escape.
constexpr qint64 surelyTooLongBytes = 7 * SharedStrings::maxCellLength;

QString tooLarge()
{
    return QStringLiteral("таблица строк слишком велика (больше %1 МБ)")
        .arg(SharedStrings::maxTextBytes >> 20);
}

} // namespace

// The parser's state while the part streams through it.
struct SharedStringsReader
{
    explicit SharedStringsReader(SharedStrings &strings)
        : table(strings)
    {
    }

    SharedStrings &table;
    int depth = 0;
    int stringDepth = 0;   // depth of the <si> being read; 0 outside one
    int textDepth = 0;     // depth of the <t> being read
    int phoneticDepth = 0; // depth of an <rPh>, whose text is a reading hint
    qint64 stringStart = 0;
    bool tooLong = false;
    qint64 claimed = 0;
    QString failure;

    // The table as it is now, and cost more bytes.
    bool affordable(qint64 cost) const
    {
        return table.m_texts.size() + SharedStrings::costPerString * qint64(table.m_ends.size()) +
                   cost <=
               SharedStrings::maxTextBytes;
    }

    // false when the part nests deeper than a table of strings ever does.
    bool start(const XML_Char *name, const XML_Char **attributes)
    {
        if (++depth > 32)
            return false;
        const char *local = localName(name);
        if (depth == 1) {
            for (const XML_Char **a = attributes; a && *a; a += 2) {
                if (std::strcmp(localName(a[0]), "uniqueCount") == 0)
                    claimed = std::strtoll(a[1], nullptr, 10);
            }
        } else if (depth == 2 && std::strcmp(local, "si") == 0) {
            stringDepth = depth;
            stringStart = table.m_texts.size();
            tooLong = false;
        } else if (stringDepth && !phoneticDepth && std::strcmp(local, "rPh") == 0) {
            phoneticDepth = depth;
        } else if (stringDepth && !phoneticDepth && std::strcmp(local, "t") == 0) {
            textDepth = depth;
        }
        return true;
    }

    // false when the table grew past what it may cost.
    bool end()
    {
        if (depth == textDepth) {
            textDepth = 0;
        } else if (depth == phoneticDepth) {
            phoneticDepth = 0;
        } else if (depth == stringDepth) {
            stringDepth = 0;
            if (tooLong)
                table.m_texts.truncate(stringStart);
            table.m_ends.push_back(quint32(table.m_texts.size()));
            table.m_tooLong.push_back(tooLong);
            --depth;
            return affordable(0);
        }
        --depth;
        return true;
    }

    // false when the table grew past what it may cost.
    bool text(const char *data, int length)
    {
        if (!textDepth || tooLong)
            return true;
        if (table.m_texts.size() - stringStart + length > surelyTooLongBytes) {
            tooLong = true;
            table.m_texts.truncate(stringStart);
            return true;
        }
        if (!affordable(length))
            return false;
        table.m_texts.append(data, length);
        return true;
    }
};

namespace {

// Frees the parser however reading ends.
struct ParserHolder
{
    XML_Parser parser = XML_ParserCreate(nullptr); // texts come as UTF-8 whatever the part is in
    ParserHolder() = default;
    ~ParserHolder()
    {
        if (parser)
            XML_ParserFree(parser);
    }
    ParserHolder(const ParserHolder &) = delete;
    ParserHolder &operator=(const ParserHolder &) = delete;
};

} // namespace

void SharedStrings::read(XlsxPackage &package, const QString &entry)
{
    m_texts.clear();
    m_ends.clear();
    m_tooLong.clear();
    SharedStringsReader reader(*this);
    ParserHolder holder;
    const XML_Parser parser = holder.parser;
    if (!parser)
        package.fail(QStringLiteral("нет памяти для таблицы строк"));
    struct Context
    {
        SharedStringsReader *reader;
        XML_Parser parser;
    };
    Context context{&reader, parser};
    XML_SetUserData(parser, &context);
    XML_SetElementHandler(
        parser,
        [](void *data, const XML_Char *name, const XML_Char **attributes) {
            auto *state = static_cast<Context *>(data);
            if (!state->reader->start(name, attributes)) {
                state->reader->failure =
                    QStringLiteral("ошибка XML (слишком глубокая вложенность)");
                XML_StopParser(state->parser, XML_FALSE);
            }
        },
        [](void *data, const XML_Char *) {
            auto *state = static_cast<Context *>(data);
            if (!state->reader->end()) {
                state->reader->failure = tooLarge();
                XML_StopParser(state->parser, XML_FALSE);
            }
        });
    XML_SetCharacterDataHandler(parser, [](void *data, const XML_Char *text, int length) {
        auto *state = static_cast<Context *>(data);
        if (!state->reader->text(text, length)) {
            state->reader->failure = tooLarge();
            XML_StopParser(state->parser, XML_FALSE);
        }
    });
    // A declaration means a file made to attack a reader: refuse it rather
    // than read around it.
    XML_SetStartDoctypeDeclHandler(
        parser, [](void *data, const XML_Char *, const XML_Char *, const XML_Char *, int) {
            auto *state = static_cast<Context *>(data);
            state->reader->failure =
                QStringLiteral("в XML есть объявления типа документа или сущностей");
            XML_StopParser(state->parser, XML_FALSE);
        });

    bool stopped = false;
    package.readInBlocks(entry, [&](const char *data, qsizetype size) {
        if (stopped)
            return;
        if (XML_Parse(parser, data, int(size), XML_FALSE) != XML_STATUS_OK)
            stopped = true;
    });
    if (!stopped && XML_Parse(parser, nullptr, 0, XML_TRUE) != XML_STATUS_OK)
        stopped = true;
    if (stopped) {
        if (reader.failure.isEmpty())
            reader.failure = QStringLiteral("ошибка XML (%1, строка %2)")
                                 .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser))))
                                 .arg(XML_GetCurrentLineNumber(parser));
        package.fail(QStringLiteral("часть \"%1\" повреждена: %2").arg(entry, reader.failure));
    }
    // A table that claims more strings than its part could hold is forged.
    if (reader.claimed < 0 || reader.claimed > XlsxPackage::maxEntrySize / 4)
        package.fail(
            QStringLiteral("таблица строк повреждена (uniqueCount=%1)").arg(reader.claimed));
    m_texts.squeeze();
}

std::optional<QString> SharedStrings::text(qsizetype index) const
{
    if (m_tooLong[std::size_t(index)])
        return std::nullopt;
    const qint64 begin = index == 0 ? 0 : m_ends[std::size_t(index - 1)];
    const qint64 end = m_ends[std::size_t(index)];
    QString text = XmlText::decodeEscapes(
        QString::fromUtf8(m_texts.constData() + begin, qsizetype(end - begin)));
    if (text.size() > maxCellLength)
        return std::nullopt;
    return text;
}
