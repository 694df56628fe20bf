// The simulator's HTTP/1.1 side: one request per connection, answered and
// closed, as TallyPrime's XML server does; faults are injected here.
#include "tally_sim.h"

#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <limits>
#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace tally_sim {

namespace {

QByteArray reason_phrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Internal Server Error";
    }
}

// The end of the request head: a blank line, written CR LF CR LF by most
// clients and LF LF by some (both are answered). -1 while incomplete; `size`
// receives the length of the blank line's marker.
qsizetype head_end(const QByteArray& data, qsizetype& size)
{
    const qsizetype crlf = data.indexOf("\r\n\r\n");
    const qsizetype lf = data.indexOf("\n\n");
    if (lf >= 0 && (crlf < 0 || lf < crlf)) {
        size = 2;
        return lf;
    }
    size = 4;
    return crlf;
}

} // namespace

Server::Server(Options options, QObject* parent) : QObject(parent), m_options(std::move(options)) {}

Server::~Server() = default;

bool Server::start(QString* error)
{
    if (!m_options.state_file.isEmpty()) {
        m_state = std::make_unique<StateFile>(m_options.state_file);
        QString problem;
        bool repaired = false;
        std::optional<Books> books = m_state->load(&problem, &repaired);
        if (!problem.isEmpty()) {
            if (error)
                *error = QStringLiteral("cannot load state %1: %2. The file is left as it is.")
                             .arg(m_options.state_file, problem);
            return false;
        }
        if (books) {
            m_options.books = std::move(*books);
            if (repaired) {
                qWarning("corvane-tally-sim: state %s ended in a line cut off while it was being written (an "
                         "import never answered); it was dropped, %zu vouchers kept",
                         qPrintable(m_options.state_file), m_options.books.vouchers.size());
                if (!m_state->save_all(m_options.books, &problem))
                    qWarning("corvane-tally-sim: cannot save state %s: %s", qPrintable(m_options.state_file),
                             qPrintable(problem));
            }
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
    m_server->setMaxPendingConnections(m_options.max_connections);
    connect(m_server, &QTcpServer::newConnection, this, &Server::on_connection);
    m_clock.start();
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
        if (m_connections.size() >= m_options.max_connections) {
            // Room for the newcomer: the connection that has been quiet the
            // longest goes, so idle or half-sent requests never lock out a
            // client that wants an answer now.
            QTcpSocket* oldest = nullptr;
            qint64 oldest_activity = std::numeric_limits<qint64>::max();
            for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
                if (it.value().last_activity < oldest_activity) {
                    oldest_activity = it.value().last_activity;
                    oldest = it.key();
                }
            }
            if (oldest)
                close_connection(oldest);
        }
        // The socket holds at most this much unread; beyond it TCP makes the
        // client wait instead of our memory filling.
        socket->setReadBufferSize(1 << 20);
        Connection connection;
        connection.last_activity = m_clock.elapsed();
        connection.idle = new QTimer(socket);
        connection.idle->setSingleShot(true);
        connection.idle->setInterval(m_options.idle_timeout_ms);
        connect(connection.idle, &QTimer::timeout, socket, [this, socket]() {
            auto it = m_connections.find(socket);
            if (it == m_connections.end() || it.value().answered)
                return;
            it.value().answered = true;
            it.value().deadline->stop();
            respond(socket, 408, "text/plain", "The request did not arrive in time.\n");
        });
        connection.idle->start();
        // The whole request must arrive by this deadline, however steadily it
        // trickles in: a client sending a byte a second never tires the idle
        // timer, yet holds a connection for ever.
        connection.deadline = new QTimer(socket);
        connection.deadline->setSingleShot(true);
        connection.deadline->setInterval(m_options.request_deadline_ms);
        connect(connection.deadline, &QTimer::timeout, socket, [this, socket]() {
            auto it = m_connections.find(socket);
            if (it == m_connections.end() || it.value().answered)
                return;
            it.value().answered = true;
            it.value().idle->stop();
            it.value().buffer = QByteArray();
            respond(socket, 408, "text/plain", "The whole request did not arrive in time.\n");
        });
        connection.deadline->start();
        m_connections.insert(socket, connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { on_ready_read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            m_connections.remove(socket);
            socket->deleteLater();
        });
    }
}

void Server::close_connection(QTcpSocket* socket)
{
    m_connections.remove(socket);
    socket->abort();
    socket->deleteLater();
}

void Server::on_ready_read(QTcpSocket* socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end() || it.value().answered) {
        // Already answered; anything more on this connection is ignored.
        socket->readAll();
        return;
    }
    Connection& connection = it.value();
    connection.last_activity = m_clock.elapsed();
    connection.idle->start();
    // Read no more than the request may hold, so a client streaming a
    // gigabyte never gets it into memory.
    const qint64 room = connection.header_end < 0
                            ? m_options.max_header_bytes + 4 - connection.buffer.size()
                            : connection.header_end + connection.body_length - connection.buffer.size();
    connection.buffer += socket->read(qMax<qint64>(room, 0) + 1);
    const auto refuse = [&](int status, const QByteArray& text) {
        connection.answered = true;
        connection.idle->stop();
        connection.deadline->stop();
        connection.buffer = QByteArray();
        respond(socket, status, "text/plain", text, true);
    };

    if (connection.header_end < 0) {
        qsizetype marker = 0;
        const qsizetype end = head_end(connection.buffer, marker);
        if (end < 0) {
            if (connection.buffer.size() > m_options.max_header_bytes)
                refuse(431, "The request head is too large.\n");
            return;
        }
        const QList<QByteArray> lines = connection.buffer.left(end).split('\n');
        const QList<QByteArray> request_line = lines.value(0).trimmed().split(' ');
        connection.method = request_line.value(0).toUpper();
        connection.path = request_line.value(1);
        qint64 length = -1;
        bool transfer_encoding = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = colon > 0 ? line.left(colon).trimmed().toLower() : QByteArray();
            if (name == "transfer-encoding")
                transfer_encoding = true;
            if (name == "content-length") {
                // Digits only, as HTTP writes a length: a sign ("+203",
                // "-1") is a length another reader of the same bytes may
                // read otherwise.
                const QByteArray text = line.mid(colon + 1).trimmed();
                bool ok = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(),
                                                         [](char c) { return c >= '0' && c <= '9'; });
                const qint64 value = ok ? text.toLongLong(&ok) : -1;
                if (!ok || value < 0) {
                    refuse(400, "The Content-Length is not a number.\n");
                    return;
                }
                // Two lengths leave the body's end to guesswork, and a proxy
                // may guess otherwise (request smuggling): refused, as HTTP
                // asks. The same length repeated is harmless.
                if (length >= 0 && value != length) {
                    refuse(400, "The request has two different Content-Length headers.\n");
                    return;
                }
                length = value;
            }
        }
        // Both say where the body ends, and each reader of the request may
        // believe another (request smuggling): refused, as HTTP asks of a
        // server that does not forward the request.
        if (transfer_encoding && length >= 0) {
            refuse(400, "The request has both Content-Length and Transfer-Encoding.\n");
            return;
        }
        if (length < 0) {
            if (connection.method == "POST") {
                refuse(411, "A POST needs a Content-Length.\n");
                return;
            }
            length = 0;
        }
        if (length > m_options.max_request_bytes) {
            refuse(413, "The request is larger than " + QByteArray::number(m_options.max_request_bytes) +
                            " bytes.\n");
            return;
        }
        connection.header_end = end + marker;
        connection.body_length = length;
        connection.buffer.reserve(connection.header_end + length);
        // What arrived with the head may already hold the body.
        if (socket->bytesAvailable() > 0) {
            const qint64 more = connection.header_end + length - connection.buffer.size();
            if (more > 0)
                connection.buffer += socket->read(more);
        }
    }
    if (connection.buffer.size() < connection.header_end + connection.body_length)
        return;
    connection.answered = true;
    connection.idle->stop();
    connection.deadline->stop();
    const QByteArray body = connection.buffer.mid(connection.header_end, connection.body_length);
    const QByteArray method = connection.method;
    const QByteArray path = connection.path;
    connection.buffer = QByteArray();
    socket->readAll();

    if (method == "GET" && path == "/state") {
        respond(socket, 200, "application/json",
                QJsonDocument(m_options.books.to_json()).toJson(QJsonDocument::Indented));
        return;
    }
    if (method != "POST") {
        respond(socket, method == "GET" ? 404 : 405, "text/plain", "Only POST / and GET /state.\n");
        return;
    }
    handle_post(socket, body);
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
#ifdef Q_OS_WIN
            ::setsockopt(static_cast<SOCKET>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                         reinterpret_cast<const char*>(&hard), sizeof hard);
#else
            ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard,
                         sizeof hard);
#endif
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
        case Fault::Kind::Cut: {
            log(QStringLiteral("POST #%1: fault answer cut off").arg(number));
            const QByteArray answer = answer_request(number, body);
            respond(socket, 200, "text/xml; charset=utf-8", answer.left(answer.size() / 2));
            refuse_from(number + 1);
            return;
        }
        case Fault::Kind::Refuse:
            break; // handled by closing the listener
        case Fault::Kind::Delay: {
            log(QStringLiteral("POST #%1: fault delay %2 ms").arg(number).arg(fault->delay_ms));
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(fault->delay_ms, this, [this, guard, body, number]() {
                if (!guard)
                    return;
                respond(guard, 200, "text/xml; charset=utf-8", answer_request(number, body));
                refuse_from(number + 1);
            });
            return;
        }
        }
    }
    respond(socket, 200, "text/xml; charset=utf-8", answer_request(number, body));
    refuse_from(number + 1);
}

void Server::respond(QTcpSocket* socket, int status, const QByteArray& content_type, const QByteArray& body,
                     bool drain)
{
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason_phrase(status) +
                        "\r\nContent-Type: " + content_type +
                        "\r\nContent-Length: " + QByteArray::number(body.size()) +
                        "\r\nConnection: close\r\n\r\n";
    answer += body;
    socket->write(answer);
    if (!drain) {
        socket->disconnectFromHost();
        return;
    }
    // The client may still be sending the body we refused. Closing now would
    // reset the connection and could destroy the answer before the client
    // reads it; so the rest is read and dropped (see on_ready_read) for a
    // moment first.
    QTimer::singleShot(1000, socket, [socket]() { socket->disconnectFromHost(); });
}

QByteArray Server::answer_request(int number, const QByteArray& body)
{
    Books& books = m_options.books;
    std::optional<Books::Checkpoint> before;
    if (m_state)
        before = books.checkpoint();
    const Outcome outcome = handle_request(books, QString::fromUtf8(body), m_options.strict_masters);
    QString problem;
    if (outcome.changed && m_state && !m_state->save(books, *before, &problem)) {
        // The client must not count as done what a restart would not find:
        // the import is undone and answered as failed.
        books.restore(std::move(*before));
        qWarning("corvane-tally-sim: cannot save state %s: %s; POST #%d undone and answered as failed",
                 qPrintable(m_options.state_file), qPrintable(problem), number);
        log(QStringLiteral("POST #%1: %2; not saved, undone").arg(number).arg(outcome.summary));
        return unsaved_import_answer(books, outcome.counts, problem).toUtf8();
    }
    log(QStringLiteral("POST #%1: %2").arg(number).arg(outcome.summary));
    return outcome.answer.toUtf8();
}

} // namespace tally_sim
