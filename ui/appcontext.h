#pragma once

#include <QString>

class IniStorage;
class TOraSession;
class UserInterface;

// What every window needs of the main window: the shared session, the
// logged-in user and the scope of departments, the list refresh, and the
// seam for messages. The main window implements it; tests give their own.
class AppContext
{
public:
    virtual ~AppContext() = default;

    virtual TOraSession &session() = 0;
    virtual UserInterface &ui() = 0;
    virtual qint64 currentUserId() const = 0;
    virtual bool isAdmin() const = 0;
    // Written right after a department-id column: " >=0", " <0" or " IN (3, 7)".
    virtual QString scopeClause() const = 0;
    // Rebuilds and reopens the workstation list; command is "", "resetfilters"
    // or "resetsorts".
    virtual void refreshArmList(const QString &command = {}) = 0;
    // The settings file in which windows keep their controls' properties.
    virtual IniStorage &iniStorage() = 0;
    // A line in the main window's status bar (where a report was saved, ...).
    virtual void showStatusText(const QString &text) = 0;
    // The register's history, read-only: of one workstation and its devices,
    // or of the whole register for armId 0. Nothing where none is installed.
    virtual void openHistory(qint64 /*armId*/) {}
};
