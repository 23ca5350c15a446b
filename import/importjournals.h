#pragma once

#include <QString>

// The three journals of the import: the check's, the load's and the load's
// errors. Every entry carries the date and time in front; a run that starts
// anew empties its journal first. Failures are IoError naming the file.
class ImportJournals
{
public:
    enum class Journal { Check, Good, Error };

    // The journals in folder; an empty folder means defaultFolder().
    explicit ImportJournals(const QString &folder = {});

    // Beside the program when its folder is writable and not the installed
    // programs' folder, otherwise the program's data folder
    // (~/.local/share/zivede), made when missing.
    static QString defaultFolder();
    static QString fileName(Journal journal);

    QString folder() const { return m_folder; }
    QString path(Journal journal) const;

    // Creates the journal or empties it; the folder is made when missing
    // (IoError saying why it cannot be).
    void clear(Journal journal) const;
    // Appends one entry, time-stamped "dd.mm.yyyy, hh:nn:ss. ".
    void write(Journal journal, const QString &text) const;
    // The journal's text as the viewer shows it.
    QString read(Journal journal) const;

private:
    void makeFolder() const;

    QString m_folder;
};
