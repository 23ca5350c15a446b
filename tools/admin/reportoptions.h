#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class QCommandLineParser;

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

    // The options of report: those taking a value, and the switches.
    static constexpr const char *valueOptions = "out from to depts types models models-from";
    static constexpr const char *switchOptions = "noname written-off";
    // Takes the report number off the front of the command's arguments and
    // the options the parser found; returns what is wrong, empty when nothing.
    QString read(const QCommandLineParser &parser, QStringList &positional);
    // What the options lack or contradict; empty when they are complete.
    QString check() const;

    // The date (yyyy-mm-dd or dd.mm.yyyy) of the option called name into
    // date, if it is given; returns what is wrong with it.
    // The models of --models-from: one name a line (UTF-8), empty lines
    // left out; error set when the file cannot be read.
    static QStringList readModels(const QString &filePath, QString *error);

    static QString readDate(const QCommandLineParser &parser, const QString &name, QDate *date);
};
