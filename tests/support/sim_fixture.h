// Test fixtures that run a server in a thread of the test process, so that a
// blocking client in the test's own thread can talk to it.
#pragma once

#include "tally_sim.h"

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <memory>

namespace test_support {

// The simulator in its own thread.
class SimThread
{
  public:
    explicit SimThread(tally_sim::Options options = {})
    {
        if (options.books.ledgers.empty())
            options.books.ledgers = tally_sim::Books::default_ledgers();
        options.port = 0;
        options.quiet = true;
        m_server = new tally_sim::Server(std::move(options));
        m_server->moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            m_server, [this]() { m_started = m_server->start(); }, Qt::BlockingQueuedConnection);
        m_port = m_server->port();
    }
    ~SimThread()
    {
        QMetaObject::invokeMethod(
            m_server, [this]() { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool started() const { return m_started; }
    int port() const { return m_port; }
    // The POST requests the simulator has received.
    int posts()
    {
        int count = 0;
        QMetaObject::invokeMethod(
            m_server, [this, &count]() { count = m_server->post_count(); }, Qt::BlockingQueuedConnection);
        return count;
    }
    // A copy of the books, read in the server's thread.
    tally_sim::Books books()
    {
        tally_sim::Books copy;
        QMetaObject::invokeMethod(
            m_server, [this, &copy]() { copy = m_server->books(); }, Qt::BlockingQueuedConnection);
        return copy;
    }

  private:
    QThread m_thread;
    tally_sim::Server* m_server = nullptr;
    bool m_started = false;
    int m_port = 0;
};

// Answers every request with the same raw bytes (status line, headers and
// body as given), then closes the connection.
class CannedServer
{
  public:
    // `pieces` are written one by one, `gap_ms` apart, after the request.
    explicit CannedServer(QByteArray answer) : CannedServer(QList<QByteArray>{answer}, 0) {}
    CannedServer(QList<QByteArray> pieces, int gap_ms)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this, pieces, gap_ms]() {
                m_server = new QTcpServer;
                m_server->listen(QHostAddress::LocalHost, 0);
                m_port = m_server->serverPort();
                QObject::connect(
                    m_server, &QTcpServer::newConnection, m_server, [server = m_server, pieces, gap_ms]() {
                        while (QTcpSocket* socket = server->nextPendingConnection()) {
                            auto buffer = std::make_shared<QByteArray>();
                            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                             [socket, buffer, pieces, gap_ms]() {
                                                 *buffer += socket->readAll();
                                                 if (!buffer->contains("</ENVELOPE>"))
                                                     return;
                                                 buffer->clear();
                                                 for (qsizetype i = 0; i < pieces.size(); ++i) {
                                                     QTimer::singleShot(int(i) * gap_ms, socket,
                                                                        [socket, piece = pieces[i],
                                                                         last = i + 1 == pieces.size()]() {
                                                                            socket->write(piece);
                                                                            if (last)
                                                                                socket->disconnectFromHost();
                                                                        });
                                                 }
                                             });
                            QObject::connect(socket, &QTcpSocket::disconnected, socket,
                                             &QObject::deleteLater);
                        }
                    });
            },
            Qt::BlockingQueuedConnection);
    }
    ~CannedServer()
    {
        QMetaObject::invokeMethod(
            &m_context, [this]() { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    int port() const { return m_port; }

  private:
    QThread m_thread;
    QObject m_context;
    QTcpServer* m_server = nullptr;
    int m_port = 0;
};

// A port on which nothing listens (it was free a moment ago).
inline int closed_port()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace test_support
