#pragma once

#include <QString>

// The folder the running program was started from. A program run from its
// build folder or from a copied folder keeps its settings and journals
// beside itself when it may write there; an installed one (in /usr/bin)
// never does, whoever runs it: those files then go to the user's folders.
class ProgramFolder
{
public:
    static QString path();
    // Whether the running program is the installed one.
    static bool isInstalled();
    // Whether folder is installedFolder, through links and spellings.
    static bool isInstalled(const QString &folder, const QString &installedFolder);
};
