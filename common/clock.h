#pragma once

#include <QDateTime>

#include <functional>

// Where the program reads the present moment: the day whose confirmation
// code a load asks for, the installation date it writes. A test hands in a
// fixed moment, so that it and the code agree on the day however long the
// run takes.
using Clock = std::function<QDateTime()>;

// The computer's clock, in local time.
inline Clock systemClock()
{
    return [] { return QDateTime::currentDateTime(); };
}

// Always the same moment.
inline Clock fixedClock(const QDateTime &moment)
{
    return [moment] { return moment; };
}
