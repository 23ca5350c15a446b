#pragma once

#include <QString>

#include <functional>

class TOraSession;

// Called on the session before an import action changes the register
// wholesale (the load before its wipe, the installation dates before their
// updates), with the action's name ("load" or "dates"), so that a copy of
// the register can be kept first. Throwing stops the action before anything has changed.
using RegisterChangeHook = std::function<void(TOraSession &session, const QString &action)>;
