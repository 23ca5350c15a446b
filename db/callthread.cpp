/*
 * Runs each handed call on one worker thread, started by the first run(). run() wraps the call in
 * a packaged task and stores it under the mutex, then wakes loop(), which takes the task out and
 * runs it with the mutex released. The destructor sets m_stopping and joins.
 */
#include "callthread.h"

CallThread::~CallThread()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

std::future<bool> CallThread::run(std::function<bool()> call)
{
    std::packaged_task<bool()> task(std::move(call));
    std::future<bool> result = task.get_future();
    {
        const std::lock_guard lock(m_mutex);
        m_task = std::move(task);
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { loop(); });
    m_wake.notify_one();
    return result;
}

void CallThread::loop()
{
    for (;;) {
        std::packaged_task<bool()> task;
        {
            std::unique_lock lock(m_mutex);
            // Wakes for a stop or for a task. A stored task still runs before the loop returns,
            // because it returns only when no task is left.
            m_wake.wait(lock, [this] { return m_stopping || m_task; });
            if (!m_task)
                return;
            task = std::move(*m_task);
            m_task.reset();
        }
        task();
    }
}
