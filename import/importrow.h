#pragma once

#include <QString>
#include <QStringList>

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
};

// The device type number of a type word (compared after upper-casing):
// SB 1, MON 2, PRT 3, UPS 4, anything else 0.
int deviceTypeOf(const QString &word);
// A whole number, or 0 for a text that is not one ("2,5", "3000 MHz").
int wholeNumberOr0(const QString &text);
