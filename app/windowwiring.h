#pragma once

class MainWindow;

// Hands the main window the windows it opens: the workstation editor and
// the windows of the menu that are part of the program.
void installWindows(MainWindow &form);
