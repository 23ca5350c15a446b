/*
 * Prefills the prompt with the last search; a cancelled or empty answer leaves searchText
 * untouched.
 */
#include "searchprompt.h"

#include "userinterface.h"

bool askSearchText(UserInterface &ui, QWidget *parent, QString &searchText)
{
    const std::optional<QString> text =
        ui.inputText(parent, QStringLiteral("Поиск"), QStringLiteral("Найти:"), searchText);
    if (!text || text->isEmpty())
        return false;
    searchText = *text;
    return true;
}
