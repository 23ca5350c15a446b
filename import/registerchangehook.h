#pragma once

#include <QString>

#include <functional>

class TOraSession;

// Called on the session before an import action changes the register
// wholesale (the load before its wipe, the installation dates before their
// updates), with the action's name ("load" or "dates"), so that a copy of
// the register can be kept first. Returns the name the copy is known by, for
// the user to find the way back. Throwing stops the action before anything
// has changed.
using RegisterChangeHook = std::function<QString(TOraSession &session, const QString &action)>;
