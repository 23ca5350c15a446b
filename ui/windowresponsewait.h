#pragma once

#include "responsewait.h"

#include <QString>

class UserInterface;

// The program's answer to a server that keeps silent: its windows keep
// painting while a statement waits (input waits too: the action under way
// has not ended), and after each period of silence the user says whether
// to wait on.
class WindowResponseWait : public ResponseWait
{
public:
    static const QString question; // "Сервер не отвечает %1 с. Ждать дальше?"

    explicit WindowResponseWait(UserInterface &ui)
        : m_ui(ui)
    {
    }

    void waiting() override;
    bool keepWaiting(int silentSeconds) override;

private:
    UserInterface &m_ui;
};
