#pragma once

#include <QString>

#include <stdexcept>

// A failure of the spreadsheet layer: a workbook that cannot be read, written
// or converted, or a call the layer cannot honour. The message is the text the
// user is shown and names the file concerned; fileName() gives it alone.
class OfficeError : public std::runtime_error
{
public:
    explicit OfficeError(const QString &message, const QString &fileName = {})
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_fileName(fileName)
    {
    }

    QString message() const { return m_message; }
    QString fileName() const { return m_fileName; }

private:
    QString m_message;
    QString m_fileName;
};
