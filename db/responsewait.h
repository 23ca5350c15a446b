#pragma once

// What a session does while a statement waits for the server's answer. The
// program keeps its windows painted and asks the user whether to wait on;
// without one (the admin tool) a session gives up after the first period of
// silence.
class ResponseWait
{
public:
    virtual ~ResponseWait() = default;

    // Called now and then while an answer is awaited, on the session's thread.
    virtual void waiting() {}
    // The server has sent nothing for silentSeconds: true waits another
    // period, false gives the connection up (it counts as lost).
    virtual bool keepWaiting(int silentSeconds) = 0;
};
