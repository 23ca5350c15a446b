#pragma once

#include <QString>

// Opens a file with the program the desktop associates with its type. A seam
// of its own, so that tests can stand in for the desktop.
class FileLauncher
{
public:
    virtual ~FileLauncher() = default;

    // Whether the desktop names a program for files of this kind.
    virtual bool hasHandler(const QString &filePath) = 0;
    // Starts that program on the file; false when it could not be started.
    virtual bool open(const QString &filePath) = 0;
};

// The freedesktop way: "xdg-mime query default" for the file's MIME type,
// then "xdg-open" detached. QDesktopServices is not used: it answers true
// even when nothing opens the file, and it would need Qt Gui.
class XdgFileLauncher : public FileLauncher
{
public:
    bool hasHandler(const QString &filePath) override;
    bool open(const QString &filePath) override;

    // The MIME type asked about for a file name (by its extension).
    static QString mimeTypeFor(const QString &filePath);
};
