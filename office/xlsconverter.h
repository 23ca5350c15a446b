#pragma once

#include <QString>

// Turns an .xls (the old binary format) into an .xlsx with LibreOffice
// headless: no Debian library reads .xls faithfully (formula cells come back
// empty). Each run uses a private LibreOffice profile in a temporary folder,
// so a LibreOffice the user has open is neither used nor disturbed.
class XlsConverter
{
public:
    static constexpr int defaultTimeoutMs = 120000;

    // The program to run; by default "soffice" found on PATH.
    void setProgram(const QString &program) { m_program = program; }
    QString program() const;
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }

    // Converts xlsPath to targetPath (an .xlsx, replaced when it exists:
    // callers check first). Throws OfficeError naming the file when
    // LibreOffice is missing, fails or runs past the time limit; targetPath
    // is then left as it was.
    void convert(const QString &xlsPath, const QString &targetPath) const;

private:
    QString m_program;
    int m_timeoutMs = defaultTimeoutMs;
};
