// Tally integration: TallyPrime dates, the voucher import document, the HTTP
// client of TallyPrime's XML server, the company and ledger queries, and the
// batch posting engine shared by the desktop window and the command line.
#pragma once

#include "core/transaction.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace tally_export {

using core::Transaction;
using core::Transactions;

// ---- Dates and the voucher import document ----------------------------------------

// A date text that no accepted form reads.
class InvalidDateError : public core::UserError
{
  public:
    using core::UserError::UserError;
};

// The TallyPrime form (YYYYMMDD) of a statement date written in any of the
// accepted forms. Throws InvalidDateError.
QString tally_date(const QString& value);

// Rewrites every row's date to YYYY-MM-DD; a row whose date does not read
// borrows the nearest readable neighbour's date. Returns one warning per
// repaired row. Never throws.
QStringList normalize_transaction_dates(Transactions& rows);

// The voucher import document (one line of text) for the rows that carry an
// amount. Rewrites the rows' dates (it normalises them first). A row with a
// ledger of its own posts against it, and becomes a Contra voucher when that
// ledger is `cash_ledger` or one of `contra_ledgers` (the ledgers TallyPrime
// lists under Cash-in-Hand or Bank Accounts). A row without one posts against
// `counter_ledger`, or becomes a Contra voucher with `cash_ledger` when its
// narration holds one of `contra_narration_items`. Throws InvalidDateError
// when no row has a readable date, and UserError for an amount that is not a
// number or reaches AMOUNT_LIMIT.
QString tally_xml(Transactions& transactions, const QString& company, const QString& bank_ledger,
                  const QString& counter_ledger, const QStringList& contra_narration_items = {},
                  const QString& cash_ledger = QStringLiteral("Cash"),
                  const QStringList& contra_ledgers = {});

// ---- HTTP client of TallyPrime's XML server ------------------------------------------

// One of the client's own messages: no connection, no answer in time, or an
// empty answer.
class TallyError : public core::UserError
{
  public:
    using core::UserError::UserError;
};

// The largest answer the client reads: a ledger list of a large company is a
// few megabytes; a server that never ends its answer must not fill memory.
inline constexpr qsizetype TALLY_ANSWER_LIMIT = 64 * 1024 * 1024;

// Nothing listened at the address: the request never left this PC.
class TallyConnectError : public TallyError
{
  public:
    using TallyError::TallyError;
};

// The connection broke after the request was sent and before a complete
// answer; carries the transport's own message.
class TallyTransportError : public core::UserError
{
  public:
    using core::UserError::UserError;
};

// Posts `xml` (UTF-8) to http://{host}:{port}/ on a connection of its own and
// returns the answer body (never empty). `timeout` (seconds) bounds the whole
// request, from connecting to the last byte of the answer; an answer over
// TALLY_ANSWER_LIMIT bytes is refused. Throws TallyConnectError when nothing
// listens, TallyError or TallyTransportError.
QString send_to_tally(const QString& xml, const QString& host = QStringLiteral("localhost"), int port = 9000,
                      int timeout = 30);
// The same with the time-out per wait in milliseconds; the messages give it
// in seconds (0.25 seconds when it is not whole).
QString send_to_tally(const QString& xml, const QString& host, int port, std::chrono::milliseconds timeout);

// True when the answer reports an error; a null or empty answer counts as one.
bool tally_response_has_error(const QString& response);

// The export request for the company open in TallyPrime.
QString current_company_xml();
// The export request for the ledger names (and parents) of `company`; an empty
// company names none, so TallyPrime answers for its current company.
QString ledger_list_xml(const QString& company = QString());

// Names in an answer, without duplicates, in order of first appearance. An
// answer that is not well-formed XML is scanned as raw text.
QStringList parse_company_names(const QString& response);
QStringList parse_ledger_names(const QString& response);

// A ledger as TallyPrime lists it, with the group it stands under.
struct TallyLedger
{
    QString name;
    QString parent;
};
// The ledgers of an answer to ledger_list_xml: the names parse_ledger_names
// reads, each with its group (none when the answer is not XML).
std::vector<TallyLedger> parse_ledgers(const QString& response);
// The ledgers under Cash-in-Hand or Bank Accounts: a row posted against one
// of them moves money between cash and banks, a Contra voucher.
QStringList contra_ledger_names(const std::vector<TallyLedger>& ledgers);
// The ledgers (with their groups) TallyPrime lists for `company`.
std::vector<TallyLedger> fetch_tally_ledgers(const QString& host, int port, std::chrono::milliseconds timeout,
                                             const QString& company = QString());

// The company currently open in TallyPrime, as a list of exactly one name.
// Throws TallyError (or TallyTransportError, passed on unchanged).
QStringList fetch_tally_companies(const QString& host = QStringLiteral("localhost"), int port = 9000,
                                  int timeout = 30);
QStringList fetch_tally_companies(const QString& host, int port, std::chrono::milliseconds timeout);
// The ledger names TallyPrime lists for `company` (possibly none).
QStringList fetch_tally_ledgers_xml(const QString& host = QStringLiteral("localhost"), int port = 9000,
                                    int timeout = 30, const QString& company = QString());
QStringList fetch_tally_ledgers_xml(const QString& host, int port, std::chrono::milliseconds timeout,
                                    const QString& company = QString());

// ---- Posting engine -------------------------------------------------------------------

inline constexpr int TALLY_POST_BATCH_SIZE = 25;
inline constexpr int TALLY_POST_TIMEOUT_SECONDS = 180;
inline constexpr double TALLY_POST_BATCH_PAUSE_SECONDS = 0.4;

// Everything a posting needs, fixed when the user confirms. The ledger and
// company texts are trimmed by post_to_tally; an empty counter ledger becomes
// "Suspense" and an empty cash ledger "Cash".
struct PostingSettings
{
    QString host = QStringLiteral("127.0.0.1");
    int port = 9000;
    // Per wait on the connection (see send_to_tally).
    std::chrono::milliseconds timeout = std::chrono::seconds(TALLY_POST_TIMEOUT_SECONDS);
    QString company;
    QString bank_ledger;
    QString counter_ledger = QStringLiteral("Suspense");
    QString cash_ledger = QStringLiteral("Cash");
    QStringList contra_narration_items;
    // The ledgers TallyPrime lists under Cash-in-Hand or Bank Accounts: a
    // row set on one of them posts as a Contra (see tally_xml).
    QStringList contra_ledgers;
    // Where the requests, answers and summary of the posting are written.
    QString diagnostic_dir;
    // Pause between batches; tests shorten it.
    int batch_pause_ms = static_cast<int>(TALLY_POST_BATCH_PAUSE_SECONDS * 1000);
    // Ask TallyPrime first for the bank ledger's vouchers in the statement's
    // date range and skip the rows already there (same date, amount and side,
    // and the same reference where both have one). Off: every row is sent,
    // and only the GUIDs keep TallyPrime from taking a row twice.
    bool skip_rows_in_tally = true;
};

// Called from the posting thread: (posted, total, label) with the labels
// "Preparing", "Sending", "Posted", "Waiting" and "Stopped"; and the status
// line texts ("Sending batch 1: rows 1-25 of 60...").
struct PostingCallbacks
{
    std::function<void(int posted, int total, const QString& label)> progress;
    std::function<void(const QString& status)> status;
};

struct PostingResult
{
    // True when a batch got no answer or the posting could not start; `error`
    // then holds the text of the "Tally transfer failed" box.
    bool failed = false;
    QString error;
    int total = 0;   // postable rows
    int posted = 0;  // vouchers TallyPrime confirmed as created
    int batches = 0; // batches answered or failed
    int batch_size = TALLY_POST_BATCH_SIZE;
    QString combined_response;
    QString request_path;  // tally_last_request.xml
    QString response_path; // tally_last_response.xml
    QString summary_path;  // tally_last_posting_summary.txt
    QString diagnostic_dir;
    QStringList warnings;
    // True when any answer reported import errors (refusals of vouchers that
    // TallyPrime already holds are not errors: see already_posted).
    bool tally_errors = false;
    // Rows found in TallyPrime before posting and not sent, one line each
    // ("Row 3: 2025-04-03, debit 120.50, ref R3").
    QStringList skipped_rows;
    // Vouchers TallyPrime refused because it holds their GUID already.
    int already_posted = 0;
    // Whether the three closing files were written (a report names a file as
    // saved only when it was).
    bool summary_saved = false;
    bool request_saved = false;
    bool response_saved = false;
};

// Posts `rows` (the postable rows, copied by the caller) in batches of
// TALLY_POST_BATCH_SIZE and writes the diagnostics files. A batch counts only
// when TallyPrime confirms it: an answer that is not XML, or that accounts for
// fewer vouchers than were sent (created, altered or refused with a line
// error), stops the posting like a lost connection. Blocks; run it on a
// worker thread. Never throws: every failure ends in `failed` and `error`.
PostingResult post_to_tally(const Transactions& rows, const PostingSettings& settings,
                            const PostingCallbacks& callbacks = {});

// The final report of a posting as the window shows it.
struct PostingReport
{
    enum class Kind { Complete, ImportErrors, Failed };
    Kind kind = Kind::Complete;
    QString title;  // "Tally transfer complete", "Tally response", "Tally transfer failed"
    QString text;   // the box's text
    QString status; // the status line after the box is closed
    // A full "Posted" bar of created/created when created > 0 (complete only).
    int created = 0;
};
PostingReport posting_report(const PostingResult& result);

// The progress text shown under the bar: "{label}: {posted}/{total} vouchers",
// "{posted}/{total} vouchers" without a label, empty when the total is 0.
// `percent` receives the bar value.
QString post_progress_text(int posted, int total, const QString& label = QString(),
                           double* percent = nullptr);

// The rows that carry a debit or a credit, and the 1-based positions of the
// rows that do not.
std::pair<Transactions, QList<int>> postable_transactions(const Transactions& rows);

} // namespace tally_export
