#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// A TCP relay in front of a server, on a thread of its own: what it passes
// on can be stopped (a server that keeps the connection but answers nothing,
// as a stopped process or a paused machine does) or slowed down (a server
// that answers a long result in small pieces).
class StallingRelay
{
public:
    // Relays 127.0.0.1:port() to host:hostPort.
    StallingRelay(const QString &host, quint16 hostPort);
    ~StallingRelay();
    StallingRelay(const StallingRelay &) = delete;
    StallingRelay &operator=(const StallingRelay &) = delete;

    quint16 port() const { return m_port; }
    // The server's bytes stop reaching the client (held, not dropped).
    void stall() { m_stalled = true; }
    void resume() { m_stalled = false; }
    // Stalls once the client sends bytes holding marker (a statement's text):
    // the server then answers that statement into the void.
    void stallOn(const QByteArray &marker);
    // The server's bytes go on in pieces of at most bytes, one per interval.
    void trickle(int bytes, int intervalMs)
    {
        m_trickleBytes = bytes;
        m_trickleMs = intervalMs;
    }
    // A URL of the same server through the relay.
    QString relayedUrl(const QString &url) const;

private:
    QThread *m_thread = nullptr;
    quint16 m_port = 0;
    std::atomic<bool> m_stalled{false};
    QByteArray m_marker; // set before the client connects
    std::atomic<int> m_trickleBytes{0};
    std::atomic<int> m_trickleMs{0};

    friend class RelayWorker;
};
