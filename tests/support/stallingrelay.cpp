/*
 * The constructor starts a thread, moves a RelayWorker onto it, and blocks until the worker
 * listens on a local port. Each accepted client is paired with a new socket to the target server.
 * Client bytes go straight through, but server bytes gather in the pair's held buffer and leave
 * only through pump. pump runs whenever the server sends and also every 10 ms on a timer. The
 * relay's atomic flags, set from the test's thread, decide whether held bytes wait, go at once, or
 * go in timed pieces.
 */
#include "stallingrelay.h"

#include <QDateTime>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

// Lives on the relay's thread: accepts clients and pairs each with a
// connection to the server.
class RelayWorker : public QObject
{
public:
    RelayWorker(StallingRelay &relay, const QString &host, quint16 hostPort)
        : m_relay(relay)
        , m_host(host)
        , m_hostPort(hostPort)
    {
    }

    quint16 listen()
    {
        m_server = new QTcpServer(this);
        m_server->listen(QHostAddress::LocalHost);
        connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
        // Held bytes go on once the relay resumes.
        auto *pump = new QTimer(this);
        connect(pump, &QTimer::timeout, this, [this] { pumpAll(); });
        // Without this timer, bytes held during a stall or between trickle pieces would wait until
        // the server sent more, since readyRead is the only other caller of pump.
        pump->start(10);
        return m_server->serverPort();
    }

private:
    struct Pair
    {
        QTcpSocket *client;
        QTcpSocket *server;
        QByteArray held; // from the server, not yet passed on
        qint64 lastPiece = 0;
    };

    void accept()
    {
        // One newConnection signal may stand for several clients, so all pending ones are taken.
        while (QTcpSocket *client = m_server->nextPendingConnection()) {
            auto *server = new QTcpSocket(this);
            // With the worker as parent, both sockets of a pair are deleted together with the
            // worker.
            client->setParent(this);
            // The pair is shared, so both lambdas and m_pairs see the same held buffer.
            auto pair = std::make_shared<Pair>(Pair{client, server, {}, 0});
            m_pairs.push_back(pair);
            connect(client, &QTcpSocket::readyRead, this, [this, pair] {
                const QByteArray bytes = pair->client->readAll();
                // The stall is set before the statement goes to the server, so the server's answer
                // to it is held from its first byte.
                if (!m_relay.m_marker.isEmpty() && bytes.contains(m_relay.m_marker))
                    m_relay.m_stalled = true;
                pair->server->write(bytes);
            });
            connect(server, &QTcpSocket::readyRead, this, [this, pair] {
                pair->held += pair->server->readAll();
                pump(*pair);
            });
            connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
            connect(server, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            server->connectToHost(m_host, m_hostPort);
            // This blocks the relay's thread, for up to 5 seconds, while the server side connects.
            server->waitForConnected(5000);
            // What the client sent before the server's side was up.
            if (client->bytesAvailable() > 0)
                server->write(client->readAll());
        }
    }

    void pump(Pair &pair)
    {
        if (m_relay.m_stalled || pair.held.isEmpty())
            return;
        // Take trickle(100, 50) with 250 bytes held: one call sends 100, calls within the next 50
        // ms return, then 100 more go, and then the last 50.
        const int piece = m_relay.m_trickleBytes;
        if (piece <= 0) {
            pair.client->write(pair.held);
            pair.held.clear();
            return;
        }
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now - pair.lastPiece < m_relay.m_trickleMs)
            return;
        pair.lastPiece = now;
        pair.client->write(pair.held.left(piece));
        pair.held.remove(0, piece);
    }

    void pumpAll()
    {
        for (const auto &pair : m_pairs)
            pump(*pair);
    }

    StallingRelay &m_relay;
    QString m_host;
    quint16 m_hostPort;
    QTcpServer *m_server = nullptr;
    std::vector<std::shared_ptr<Pair>> m_pairs;
};

StallingRelay::StallingRelay(const QString &host, quint16 hostPort)
{
    m_thread = new QThread;
    auto *worker = new RelayWorker(*this, host, hostPort);
    worker->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, worker, &QObject::deleteLater);
    m_thread->start();
    // Waiting here makes port() valid once the constructor returns. The lambda captures locals by
    // reference, which is sound only because the constructor waits.
    QSemaphore listening;
    QMetaObject::invokeMethod(worker, [&] {
        m_port = worker->listen();
        listening.release();
    });
    listening.acquire();
}

StallingRelay::~StallingRelay()
{
    // quit ends the worker thread's event loop. finished then schedules the worker's deletion, and
    // wait returns only after the thread has stopped.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void StallingRelay::stallOn(const QByteArray &marker)
{
    m_marker = marker;
}

QString StallingRelay::relayedUrl(const QString &url) const
{
    QUrl relayed(url);
    // Only the host and port change; the scheme, user, password and path of the given URL stay.
    relayed.setHost(QStringLiteral("127.0.0.1"));
    relayed.setPort(m_port);
    return relayed.toString();
}
