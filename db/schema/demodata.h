/*
 * Holds fixed tables that the demo register builder samples from: men's and women's full names,
 * named computer configurations with their three figures, model names for three kinds of
 * peripheral, and the values from which an automatic configuration's figures are drawn. All are
 * constexpr arrays, so callers size them with std::size and choose entries by index.
 */
#pragma once

// The people, configurations and models of the demo and generated registers.
namespace DemoData {

// A full name in three upper-case parts; the generator writes it as a workstation owner's OWNFAM,
// OWNNAM and OWNFAT.
struct Person
{
    const char *surname;
    const char *name;
    const char *patronymic;
};

// Both lists have fourteen entries. The generator first chooses a list on a coin toss, then an
// entry from it.
inline constexpr Person men[] = {
    {"ИВАНОВ", "ИВАН", "ИВАНОВИЧ"},          {"ПЕТРОВ", "ПЕТР", "СЕРГЕЕВИЧ"},
    {"СИДОРОВ", "АЛЕКСЕЙ", "НИКОЛАЕВИЧ"},    {"КУЗНЕЦОВ", "ДМИТРИЙ", "ПАВЛОВИЧ"},
    {"СМИРНОВ", "АНДРЕЙ", "ВИКТОРОВИЧ"},     {"ВОЛКОВ", "СЕРГЕЙ", "АЛЕКСАНДРОВИЧ"},
    {"МОРОЗОВ", "НИКОЛАЙ", "ЮРЬЕВИЧ"},       {"ЛЕБЕДЕВ", "МИХАИЛ", "ОЛЕГОВИЧ"},
    {"СОКОЛОВ", "ВЛАДИМИР", "ИГОРЕВИЧ"},     {"ЕГОРОВ", "ЮРИЙ", "ПЕТРОВИЧ"},
    {"ФЁДОРОВ", "КОНСТАНТИН", "ЕВГЕНЬЕВИЧ"}, {"ПАВЛОВ", "ОЛЕГ", "ДМИТРИЕВИЧ"},
    {"СЕМЁНОВ", "АРТЁМ", "ВАЛЕРЬЕВИЧ"},      {"ГОЛУБЕВ", "ИЛЬЯ", "АНАТОЛЬЕВИЧ"},
};

inline constexpr Person women[] = {
    {"ИВАНОВА", "МАРИЯ", "ИВАНОВНА"},        {"ПЕТРОВА", "ОЛЬГА", "СЕРГЕЕВНА"},
    {"СИДОРОВА", "ЕЛЕНА", "НИКОЛАЕВНА"},     {"КУЗНЕЦОВА", "НАТАЛЬЯ", "ПАВЛОВНА"},
    {"СМИРНОВА", "ТАТЬЯНА", "ВИКТОРОВНА"},   {"ВОЛКОВА", "СВЕТЛАНА", "АЛЕКСАНДРОВНА"},
    {"МОРОЗОВА", "ИРИНА", "ЮРЬЕВНА"},        {"ЛЕБЕДЕВА", "АННА", "ОЛЕГОВНА"},
    {"СОКОЛОВА", "ЮЛИЯ", "ИГОРЕВНА"},        {"ЕГОРОВА", "ГАЛИНА", "ПЕТРОВНА"},
    {"ФЁДОРОВА", "ЛЮДМИЛА", "ЕВГЕНЬЕВНА"},   {"ПАВЛОВА", "ВАЛЕНТИНА", "ДМИТРИЕВНА"},
    {"СЕМЁНОВА", "ЕКАТЕРИНА", "ВАЛЕРЬЕВНА"}, {"ГОЛУБЕВА", "НАДЕЖДА", "АНАТОЛЬЕВНА"},
};

// cpu, ram and hdd are written unchanged to the configuration table's CPU, RAM and HDD columns.
struct Configuration
{
    const char *name;
    int cpu;
    int ram;
    int hdd;
};

inline constexpr Configuration configurations[] = {
    {"OFFICE-2010", 2800, 2048, 250},   {"OFFICE-2012", 3100, 4096, 500},
    {"OFFICE-2013", 3300, 4096, 500},   {"БУХГАЛТЕРИЯ-2011", 3000, 4096, 320},
    {"ГРАФИКА-2013", 3400, 8192, 1000}, {"ТЕРМИНАЛ-2010", 1800, 1024, 80},
};

// Written as MODEL for devices of type 2; printers serve type 3, and upsUnits serves any other
// type that is not a system unit.
inline constexpr const char *monitors[] = {"SAMSUNG SYNCMASTER 943N",
                                           "LG FLATRON W1943S",
                                           "PHILIPS 196V3L",
                                           "ACER V193HQ",
                                           "DELL P2213",
                                           "BENQ G925HDA"};
inline constexpr const char *printers[] = {"HP LASERJET P1102", "HP LASERJET 1320",
                                           "CANON LBP-2900",    "KYOCERA FS-1120D",
                                           "XEROX PHASER 3010", "SAMSUNG ML-2160"};
inline constexpr const char *upsUnits[] = {"APC BACK-UPS CS 500", "IPPON BACK POWER PRO 600",
                                           "POWERCOM RPT-800A", "APC SMART-UPS 750"};
// Each figure of an automatic configuration is drawn on its own, so combinations missing from
// configurations also appear.
inline constexpr int cpus[] = {1800, 2400, 2800, 3000, 3200};
inline constexpr int rams[] = {1024, 2048, 3072, 4096};
inline constexpr int hdds[] = {80, 160, 250, 320, 500};

} // namespace DemoData
