// The simulator's HTTP/1.1 side: one request per connection, answered and
// closed, as TallyPrime's XML server does; faults are injected here.
#include "tally_sim.h"

#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <sys/socket.h>

namespace tally_sim {

namespace {

QByteArray reason_phrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    default: return "Internal Server Error";
    }
}

struct Request
{
    QByteArray method;
    QByteArray path;
    QByteArray body;
};

// A complete request from the bytes received, or nothing yet. `bad` is set
// for a request that cannot be framed.
std::optional<Request> take_request(const QByteArray& data, bool& bad)
{
    const qsizetype header_end = data.indexOf("\r\n\r\n");
    if (header_end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = data.left(header_end).split('\n');
    const QList<QByteArray> request_line = lines.value(0).trimmed().split(' ');
    Request request;
    request.method = request_line.value(0).toUpper();
    request.path = request_line.value(1);
    qint64 length = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            length = line.mid(colon + 1).trimmed().toLongLong();
    }
    if (length < 0) {
        if (request.method == "POST") {
            bad = true;
            return std::nullopt;
        }
        length = 0;
    }
    if (data.size() - header_end - 4 < length)
        return std::nullopt;
    request.body = data.mid(header_end + 4, length);
    return request;
}

} // namespace

Server::Server(Options options, QObject* parent) : QObject(parent), m_options(std::move(options)) {}

Server::~Server() = default;

bool Server::start(QString* error)
{
    if (!m_options.state_file.isEmpty() && QFile::exists(m_options.state_file)) {
        QFile file(m_options.state_file);
        QString problem;
        if (!file.open(QIODevice::ReadOnly)) {
            problem = file.errorString();
        } else {
            QJsonParseError parse_error;
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse_error);
            if (!document.isObject()) {
                problem = parse_error.errorString();
            } else if (auto books = Books::from_json(document.object(), &problem)) {
                m_options.books = std::move(*books);
            }
        }
        if (!problem.isEmpty()) {
            if (error)
                *error = QStringLiteral("cannot load state %1: %2").arg(m_options.state_file, problem);
            return false;
        }
    }
    m_server = new QTcpServer(this);
    // TallyPrime's server is reached on this PC only; so is this one.
    if (!m_server->listen(QHostAddress::LocalHost, m_options.port)) {
        if (error)
            *error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                         .arg(m_options.port)
                         .arg(m_server->errorString());
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, &Server::on_connection);
    m_port = m_server->serverPort();
    refuse_from(1);
    return true;
}

void Server::refuse_from(int next_request)
{
    for (const Fault& fault : m_options.faults) {
        if (fault.kind == Fault::Kind::Refuse && fault.request == next_request) {
            log(QStringLiteral("refusing connections from POST #%1 on").arg(next_request));
            m_server->close();
        }
    }
}

quint16 Server::port() const
{
    return m_port;
}

void Server::log(const QString& line) const
{
    if (!m_options.quiet)
        qInfo("%s", qPrintable(line));
}

void Server::on_connection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { on_ready_read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void Server::on_ready_read(QTcpSocket* socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end()) {
        // Already answered; anything more on this connection is ignored.
        socket->readAll();
        return;
    }
    it.value() += socket->readAll();
    bool bad = false;
    const std::optional<Request> request = take_request(it.value(), bad);
    if (bad) {
        m_buffers.erase(it);
        respond(socket, 411, "text/plain", "A POST needs a Content-Length.\n");
        return;
    }
    if (!request)
        return;
    m_buffers.erase(it);

    if (request->method == "GET" && request->path == "/state") {
        respond(socket, 200, "application/json",
                QJsonDocument(m_options.books.to_json()).toJson(QJsonDocument::Indented));
        return;
    }
    if (request->method != "POST") {
        respond(socket, request->method == "GET" ? 404 : 405, "text/plain", "Only POST / and GET /state.\n");
        return;
    }
    handle_post(socket, request->body);
}

void Server::handle_post(QTcpSocket* socket, const QByteArray& body)
{
    const int number = ++m_posts;
    const Fault* fault = nullptr;
    for (const Fault& candidate : m_options.faults) {
        if (candidate.request == number)
            fault = &candidate;
    }
    if (fault) {
        switch (fault->kind) {
        case Fault::Kind::Hang:
            log(QStringLiteral("POST #%1: fault hang (no answer)").arg(number));
            return; // the connection stays open until the client gives up
        case Fault::Kind::Reset: {
            log(QStringLiteral("POST #%1: fault reset").arg(number));
            // A zero linger turns the close into a reset (RST), not a FIN.
            const linger hard{1, 0};
            ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            socket->abort();
            return;
        }
        case Fault::Kind::Empty:
            log(QStringLiteral("POST #%1: fault empty body").arg(number));
            respond(socket, 200, "text/xml; charset=utf-8", QByteArray());
            return;
        case Fault::Kind::Http500:
            log(QStringLiteral("POST #%1: fault HTTP 500").arg(number));
            respond(socket, 500, "text/plain", "Internal Server Error\n");
            return;
        case Fault::Kind::NotXml:
            log(QStringLiteral("POST #%1: fault body that is not XML").arg(number));
            respond(socket, 200, "text/xml; charset=utf-8", "TallyPrime is busy <<< not xml\n");
            return;
        case Fault::Kind::Refuse:
            break; // handled by closing the listener
        case Fault::Kind::Delay: {
            log(QStringLiteral("POST #%1: fault delay %2 ms").arg(number).arg(fault->delay_ms));
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(fault->delay_ms, this, [this, guard, body, number]() {
                if (!guard)
                    return;
                const Outcome outcome = handle_request(m_options.books, QString::fromUtf8(body),
                                                       m_options.strict_masters);
                log(QStringLiteral("POST #%1: %2").arg(number).arg(outcome.summary));
                if (outcome.changed)
                    save_state();
                respond(guard, 200, "text/xml; charset=utf-8", outcome.answer.toUtf8());
                refuse_from(number + 1);
            });
            return;
        }
        }
    }
    const Outcome outcome = handle_request(m_options.books, QString::fromUtf8(body), m_options.strict_masters);
    log(QStringLiteral("POST #%1: %2").arg(number).arg(outcome.summary));
    if (outcome.changed)
        save_state();
    respond(socket, 200, "text/xml; charset=utf-8", outcome.answer.toUtf8());
    refuse_from(number + 1);
}

void Server::respond(QTcpSocket* socket, int status, const QByteArray& content_type, const QByteArray& body)
{
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason_phrase(status) +
                        "\r\nContent-Type: " + content_type + "\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    answer += body;
    socket->write(answer);
    socket->disconnectFromHost();
}

void Server::save_state()
{
    if (m_options.state_file.isEmpty())
        return;
    QSaveFile file(m_options.state_file);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(m_options.books.to_json()).toJson(QJsonDocument::Indented)) < 0 || !file.commit())
        qWarning("corvane-tally-sim: cannot save state %s: %s", qPrintable(m_options.state_file),
                 qPrintable(file.errorString()));
}

} // namespace tally_sim
