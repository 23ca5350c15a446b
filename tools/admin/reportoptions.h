#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The options of "zivede-admin report N": what the report window would
// choose, given on the command line. Unset choices take everything.
struct ReportOptions
{
    int number = 0;
    QString outFile;
    QDate from; // invalid: the first installation in the register
    QDate to;   // invalid: the last one
    bool allDepartments = true;
    QList<qint64> departments;
    bool systemUnits = true;
    bool monitors = true;
    bool printers = true;
    bool upsUnits = true;
    bool allModels = true;
    QStringList models;
    bool withAutomatic = false; // --noname
    bool withWrittenOff = false;

    // The report number at arguments[index]; returns the index after it.
    qsizetype parseNumber(const QStringList &arguments, qsizetype index, QString *error);
    // One option at arguments[index] (and its value, moving index on to it).
    // False when the option is not one of report's; error is set when it is
    // but its value is wrong.
    bool parseOption(const QStringList &arguments, qsizetype &index, QString *error);
    // What the options lack or contradict; empty when they are complete.
    QString check() const;

    // The models of --models-from: one name a line (UTF-8), empty lines
    // left out; error set when the file cannot be read.
    static QStringList readModels(const QString &filePath, QString *error);

    // yyyy-mm-dd or dd.mm.yyyy.
    static QDate parseDate(const QString &text);
};
