#pragma once

#include <QObject>
#include <QString>

// The window's control of that object name; a test cannot go on without it.
template<typename T>
T *findControl(const QObject *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}
