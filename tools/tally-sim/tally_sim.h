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
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace tally_sim {

// The largest amount held, in paise: what a signed 64-bit count holds, kept
// symmetric so that every amount can be negated.
constexpr qint64 MAX_PAISE = std::numeric_limits<qint64>::max();

// An amount text read as paise.
struct AmountReading
{
    enum Status { Read, NotANumber, OutOfRange };
    qint64 paise = 0;
    Status status = Read;
};

// Reads an amount text ("-1250.50", also "1e3"); out of range beyond +/-MAX_PAISE.
AmountReading read_amount(const QString& text);
// The amount text of paise, as TallyPrime writes it ("-1250.50").
QString money(qint64 paise);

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

    // What an import may change, taken before it so that an import that
    // cannot be saved is undone: vouchers are only ever added, masters are
    // also altered (and are few), so they are copied.
    struct Checkpoint
    {
        std::size_t vouchers = 0;
        qint64 last_voucher_id = 0;
        qint64 last_master_id = 0;
        std::vector<Ledger> ledgers;
        std::vector<Master> groups;
        std::vector<Master> units;
        std::vector<Master> stock_groups;
        std::vector<Master> stock_items;
    };
    Checkpoint checkpoint() const;
    void restore(Checkpoint checkpoint);

    // The ledgers a new company starts with here, with their usual groups.
    static std::vector<Ledger> default_ledgers();
    // TallyPrime's predefined groups.
    static const QStringList& predefined_groups();

    bool has_group(const QString& name) const;
    const Ledger* find_ledger(const QString& name) const;

    QJsonObject to_json() const;
    // Everything but the vouchers and the last voucher id.
    QJsonObject masters_to_json() const;
    static QJsonObject voucher_to_json(const Voucher& voucher, const QString& company);
    // Refuses (nullopt, `error` saying where) a state of the wrong shape: a
    // field of the wrong type, an unreadable amount, a voucher id beyond the
    // last voucher id.
    static std::optional<Books> from_json(const QJsonObject& json, QString* error = nullptr);
};

// What an import did, as its answer counts it.
struct ImportCounts
{
    int created = 0;
    int altered = 0;
    int ignored = 0;
    int errors = 0;
    QStringList line_errors;
};

// What one request did to the books.
struct Outcome
{
    QString answer;           // the XML answer body
    bool changed = false;     // something was created or altered
    QString summary;          // one line for the server's log
    ImportCounts counts = {}; // imports only
};

// Answers one XML request (import or export) as TallyPrime would.
// `strict_masters`: an existing master is refused instead of altered.
Outcome handle_request(Books& books, const QString& xml, bool strict_masters = false);

// The answer to an import whose changes could not be saved and were undone
// (`books` as restored): nothing created or altered, every object it had
// created or altered counted as an error, with a line error saying why.
QString unsaved_import_answer(const Books& books, const ImportCounts& counts, const QString& reason);

// The books on disk. The file is one JSON object, the books as GET /state
// shows them, laid out one voucher (or one import's vouchers) per line
// between a first line holding everything else and a closing line holding
// the last voucher id:
//   {"companies":...,"ledgers":...,"masters":...,"vouchers":[
//   {voucher 1}
//   ,{voucher 2},{voucher 3}
//   ],"last_voucher_id":3}
// An import that only adds vouchers overwrites the closing line with one
// line of its vouchers and a new closing line, in time proportional to what
// it added; any other change (masters) rewrites the file atomically. A crash
// in the middle of an append leaves a damaged last line, which loading drops
// with the import it belonged to (never confirmed, since the answer follows
// the write), keeping every earlier voucher.
class StateFile
{
  public:
    // The books of a test or a demo stay far below this. A larger file is
    // refused before it is read: loading JSON takes several times its size.
    static constexpr qint64 STATE_FILE_LIMIT = 512LL * 1024 * 1024;

    explicit StateFile(QString path) : m_path(std::move(path)) {}

    const QString& path() const { return m_path; }
    // The books in the file: nullopt when there is no file (`error` empty) or
    // when it cannot be read or is of the wrong shape (`error` says why; the
    // file is left as it is). `repaired` tells that a damaged last line was
    // dropped (the caller saves the books again).
    std::optional<Books> load(QString* error, bool* repaired = nullptr);
    // Saves what changed since `before`; false with `error` when it could not
    // be saved, in which case the caller undoes the change.
    bool save(const Books& books, const Books::Checkpoint& before, QString* error);
    // Rewrites the whole file atomically.
    bool save_all(const Books& books, QString* error);

  private:
    std::optional<Books> load_within_memory(QString* error, bool* repaired);
    bool append(const Books& books, std::size_t first_new, QString* error);

    QString m_path;
    qint64 m_tail = -1; // where the closing line starts; -1: rewrite the file at the next save
    qint64 m_size = -1; // the file's size as last written
    bool m_has_voucher_line =
        false; // a voucher line precedes the closing line (the next one starts with a comma)
};

// A fault injected on the Nth POST request (1-based).
struct Fault
{
    enum class Kind { Hang, Reset, Empty, Http500, NotXml, Cut, Delay, Refuse };
    int request = 0;
    Kind kind = Kind::Hang;
    int delay_ms = 0;
};

// "N:hang", "N:reset", "N:empty", "N:http500", "N:notxml", "N:delay:MS",
// "N:cut" (the request is carried out, but its answer is cut off halfway, so
// the client cannot read whether it was), and
// "N:refuse" (the server stops listening once request N-1 is answered, so the
// Nth and every later connection is refused, as when TallyPrime is closed).
std::optional<Fault> parse_fault(const QString& fault_text, QString* error = nullptr);

struct Options
{
    quint16 port = 9000; // 0 picks a free port
    Books books;
    QString state_file; // loaded at start when it exists, saved before every import that changed the books is
                        // answered
    bool strict_masters = false;
    std::vector<Fault> faults;
    bool quiet = false;
    // Limits that keep the server up and answering whatever a client sends.
    qint64 max_request_bytes = 64LL * 1024 * 1024; // larger bodies get HTTP 413
    qint64 max_header_bytes = 64 * 1024;           // longer request heads get HTTP 431
    int idle_timeout_ms = 30000;                   // a request must keep arriving this often
    int request_deadline_ms = 30000;               // and all of it within this long of the connection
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
        QTimer* deadline = nullptr;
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
    // Runs one request on the books and saves what it changed; an import
    // that cannot be saved is undone and answered as failed.
    QByteArray answer_request(int number, const QByteArray& body);
    // Closes the listener when the next request is to be refused.
    void refuse_from(int next_request);
    void log(const QString& line) const;

    Options m_options;
    QTcpServer* m_server = nullptr;
    std::unique_ptr<StateFile> m_state;
    QHash<QTcpSocket*, Connection> m_connections;
    QElapsedTimer m_clock;
    int m_posts = 0;
    quint16 m_port = 0;
};

} // namespace tally_sim
