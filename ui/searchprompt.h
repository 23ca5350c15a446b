#pragma once

#include <QString>

class QWidget;
class UserInterface;

// Asks for the text a grid looks for, offering the one looked for last.
// Returns false, and leaves searchText alone, when the user gives none.
bool askSearchText(UserInterface &ui, QWidget *parent, QString &searchText);
