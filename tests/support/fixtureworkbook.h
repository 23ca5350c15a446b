#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Register workbooks for the tests, saved by LibreOffice itself: each is
// written as a flat OpenDocument sheet and converted by "soffice --headless",
// so the files are what a real spreadsheet program writes.
//
// A cell is given as text: "" empty, "n:2.5" a number, "d:2013-05-01" a
// date, anything else a text (written as it stands, blanks included).
using FixtureRows = QList<QStringList>;

// The header row the import accepts.
QStringList fixtureHeader();

// Converts every (name, rows) into folder/name.xlsx (or .xls when the name
// ends so) in one LibreOffice run. Returns an error text, empty on success.
QString makeFixtureWorkbooks(const QString &folder,
                             const QList<QPair<QString, FixtureRows>> &books);
