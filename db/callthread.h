#pragma once

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

// One thread kept for calls that wait (a statement waiting for its server):
// each run() hands it a call and returns at once with the call's future.
// Cheaper than a thread per call; one call at a time.
class CallThread
{
public:
    CallThread() = default;
    ~CallThread();
    CallThread(const CallThread &) = delete;
    CallThread &operator=(const CallThread &) = delete;

    std::future<bool> run(std::function<bool()> call);

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<std::packaged_task<bool()>> m_task;
    bool m_stopping = false;
    std::thread m_thread; // started by the first run()
};
