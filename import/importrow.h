#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A text of a row longer than the register's column it is stored in.
struct TooLongText
{
    QString header; // the workbook's column: "FAM", "MODEL", ...
    QString table;
    QString column;
    int width = 0;  // what the column holds
    int length = 0; // the text's length, in characters
    // " - Слишком длинный текст в столбце MODEL: ..." for the journals.
    QString defectText() const;
};

// The eleven texts of one data row of a register workbook, columns 1 to 11:
// FAM, NAM, FAT, TERR, KAB, DTYP, MODEL, INUM, CPU, RAM, HDD.
struct ImportRow
{
    static constexpr int columnCount = 11;
    // The column the check writes its mark into.
    static constexpr int markColumn = 12;

    QString fam;
    QString nam;
    QString fat;
    QString terr;
    QString kab;
    QString dtyp;
    QString model;
    QString inum;
    QString cpu;
    QString ram;
    QString hdd;

    // The header row the workbook must begin with, compared exactly.
    static QStringList headerTexts();

    // texts holds at least columnCount values, in column order.
    static ImportRow fromTexts(const QStringList &texts);
    QStringList texts() const;

    // No text at all: the first such row ends the data.
    bool isEmpty() const;
    // Every text upper-cased, Cyrillic letters too.
    ImportRow upperCased() const;
    // The texts longer than the columns the load stores them in, measured
    // as stored: upper-cased. The widths are those the schema declares.
    QList<TooLongText> tooLongTexts() const;
};

// The device type number of a type word (compared after upper-casing):
// SB 1, MON 2, PRT 3, UPS 4, anything else 0.
int deviceTypeOf(const QString &word);
// A whole number, or 0 for a text that is not one ("2,5", "3000 MHz").
int wholeNumberOr0(const QString &text);
