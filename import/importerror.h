#pragma once

#include <QString>

#include <stdexcept>

// A failure of an import action that is neither the database's nor a file's:
// the text says what stopped the action and that the register was left as it was.
class ImportError : public std::runtime_error
{
public:
    explicit ImportError(const QString &text)
        : std::runtime_error(text.toStdString())
        , m_text(text)
    {
    }

    QString text() const { return m_text; }

private:
    QString m_text;
};

// The text to show for a failure that ended an import action: the database's,
// the spreadsheet layer's, a journal's or the import's own.
QString failureText(const std::exception &error);
