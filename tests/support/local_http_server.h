// A tiny HTTP/1.1 server on 127.0.0.1 for tests of clients of outside
// services. It runs in the test's thread: the client under test must run a
// nested event loop (as ours do), which also serves this server's sockets.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

struct HttpRequest
{
    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return QByteArray();
    }
};

struct HttpResponse
{
    int status = 200;
    QByteArray reason = "OK";
    QByteArray content_type = "application/json";
    QByteArray body;
    bool never_answer = false;      // hold the connection open without answering
    bool no_content_length = false; // end the body by closing the connection
};

class LocalHttpServer : public QObject
{
  public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit LocalHttpServer(Handler handler) : m_handler(std::move(handler))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { on_ready(socket); });
            }
        });
    }

    QString base_url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    const QList<HttpRequest>& requests() const { return m_requests; }

  private:
    void on_ready(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype header_end = buffer.indexOf("\r\n\r\n");
        if (header_end < 0)
            return;
        HttpRequest request;
        const QList<QByteArray> lines = buffer.left(header_end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray key = lines[i].left(colon).trimmed();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.headers.append({key, value});
            if (key.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        if (buffer.size() < header_end + 4 + length)
            return;
        request.body = buffer.mid(header_end + 4, length);
        m_buffers.remove(socket);
        m_requests.append(request);
        const HttpResponse response = m_handler(request);
        if (response.never_answer)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
        out += "Content-Type: " + response.content_type + "\r\n";
        if (!response.no_content_length)
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        out += "Connection: close\r\n\r\n";
        out += response.body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    Handler m_handler;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<HttpRequest> m_requests;
};
