#pragma once

#include <QString>

class MainWindow;

// Hands the main window the windows it opens: the workstation editor and
// the windows of the menu that are part of the program. Reports shown are
// saved into reportsFolder (empty: the spreadsheet layer's default).
void installWindows(MainWindow &form, const QString &reportsFolder = {});
