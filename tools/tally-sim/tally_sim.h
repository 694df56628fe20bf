// corvane-tally-sim: a TallyPrime-compatible XML server for tests, demos and
// trials on machines without TallyPrime. It holds the books of one open
// company in memory, imports vouchers and masters with TallyPrime's checks,
// answers the company and ledger collections, and can inject faults.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace tally_sim {

struct Ledger
{
    QString name;
    QString parent;
};

struct Entry
{
    QString ledger;     // ledger entries; the allocated ledger of an inventory entry
    QString stock_item; // inventory entries only
    qint64 paise = 0;   // signed as in the document: negative is a debit
    bool is_deemed_positive = false;
    bool is_party_ledger = false;
};

struct Voucher
{
    qint64 id = 0;
    QString guid;
    QString date; // YYYYMMDD
    QString type;
    QString reference;
    QString narration;
    QString party_ledger;
    std::vector<Entry> entries;
    std::vector<Entry> inventory_entries;
};

struct Master
{
    QString name;
    QString parent;
    QString base_units; // stock items
};

// The books of the one open company.
struct Books
{
    QString company = QStringLiteral("My Company");
    std::vector<Ledger> ledgers;
    std::vector<Master> groups; // groups created by import (the predefined ones are built in)
    std::vector<Master> units;
    std::vector<Master> stock_groups;
    std::vector<Master> stock_items;
    std::vector<Voucher> vouchers;
    qint64 last_voucher_id = 0;
    qint64 last_master_id = 0;

    // The ledgers a new company starts with here, with their usual groups.
    static std::vector<Ledger> default_ledgers();
    // TallyPrime's predefined groups.
    static const QStringList& predefined_groups();

    bool has_group(const QString& name) const;
    const Ledger* find_ledger(const QString& name) const;

    QJsonObject to_json() const;
    static std::optional<Books> from_json(const QJsonObject& json, QString* error = nullptr);
};

// What one request did to the books.
struct Outcome
{
    QString answer;       // the XML answer body
    bool changed = false; // something was created or altered
    QString summary;      // one line for the server's log
};

// Answers one XML request (import or export) as TallyPrime would.
// `strict_masters`: an existing master is refused instead of altered.
Outcome handle_request(Books& books, const QString& xml, bool strict_masters = false);

// A fault injected on the Nth POST request (1-based).
struct Fault
{
    enum class Kind { Hang, Reset, Empty, Http500, NotXml, Delay, Refuse };
    int request = 0;
    Kind kind = Kind::Hang;
    int delay_ms = 0;
};

// "N:hang", "N:reset", "N:empty", "N:http500", "N:notxml", "N:delay:MS", and
// "N:refuse" (the server stops listening once request N-1 is answered, so the
// Nth and every later connection is refused, as when TallyPrime is closed).
std::optional<Fault> parse_fault(const QString& fault_text, QString* error = nullptr);

struct Options
{
    quint16 port = 9000; // 0 picks a free port
    Books books;
    QString state_file; // loaded at start when it exists, saved after every import
    bool strict_masters = false;
    std::vector<Fault> faults;
    bool quiet = false;
    // Limits that keep the server up and answering whatever a client sends.
    qint64 max_request_bytes = 64LL * 1024 * 1024; // larger bodies get HTTP 413
    qint64 max_header_bytes = 64 * 1024;           // longer request heads get HTTP 431
    int idle_timeout_ms = 30000;                   // a request must keep arriving this often
    int max_connections = 256;                     // beyond it the longest-idle connection is closed
};

// The HTTP/1.1 server on 127.0.0.1. Runs in the thread that owns it.
class Server : public QObject
{
    Q_OBJECT

public:
    explicit Server(Options options, QObject* parent = nullptr);
    ~Server() override;

    // Listens on 127.0.0.1; false with `error` set when it cannot.
    bool start(QString* error = nullptr);
    quint16 port() const;
    const Books& books() const { return m_options.books; }
    int post_count() const { return m_posts; }

private:
    // One open connection: the request as received so far.
    struct Connection
    {
        QByteArray buffer;
        qsizetype header_end = -1; // where the body starts, once the head is complete
        qint64 body_length = 0;
        QByteArray method;
        QByteArray path;
        bool answered = false; // a request was taken; anything more is ignored
        QTimer* idle = nullptr;
        qint64 last_activity = 0;
    };

    void on_connection();
    void on_ready_read(QTcpSocket* socket);
    void close_connection(QTcpSocket* socket);
    // Writes the answer and closes; `drain`: after reading and dropping what
    // the client still sends for a second (answers to refused requests).
    void respond(QTcpSocket* socket, int status, const QByteArray& content_type, const QByteArray& body,
                 bool drain = false);
    void handle_post(QTcpSocket* socket, const QByteArray& body);
    void save_state();
    // Closes the listener when the next request is to be refused.
    void refuse_from(int next_request);
    void log(const QString& line) const;

    Options m_options;
    QTcpServer* m_server = nullptr;
    QHash<QTcpSocket*, Connection> m_connections;
    QElapsedTimer m_clock;
    int m_posts = 0;
    quint16 m_port = 0;
};

} // namespace tally_sim
