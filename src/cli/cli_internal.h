#pragma once
// What the sources of corvane-cli share: writing to the streams, scanning a
// command's arguments, reading input files, the JSON output and the commands
// themselves. Private to src/cli; `cli::run` (cli.h) is the only public name.

#include "core/transaction.h"
#include "document_text/pdf_text.h"
#include "ledger_choice/ledger_choice.h"
#include "purchase_invoice/purchase_invoice.h"
#include "tally_export/tally_export.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDate>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace cli {

// ---- The streams (console.cpp) ------------------------------------------------------

void write(QIODevice& device, const QString& text);
// Prompts and progress must show at once, not when the buffer fills.
void write_now(QIODevice& device, const QString& text);

// A file name as the user typed it: bytes that were not UTF-8 (kept by main()
// as lone surrogates U+DC80..U+DCFF) are shown as \xHH.
QString shown(const QString& path);
bool name_is_undecodable(const QString& path);
// The error of a file whose name name_is_undecodable().
QString undecodable_name_error();

// A reader's status messages on `err`, each a line "NAME: message", at once.
document_text::StatusCallback status_lines(QIODevice& err, const QString& name);
// Posting's status and progress on `err`, one line each.
std::function<void(const QString&)> posting_status_lines(QIODevice& err);
std::function<void(int, int, const QString&)> posting_progress_lines(QIODevice& err);

bool stdin_is_terminal();
// Reads one line from the terminal with echo off; nothing at end of input.
std::optional<QString> prompt_password(QIODevice& err, const QString& file_name);

// How a read ended when it failed: the user's message, or "Cannot read ..."
// for an unexpected failure (`unexpected`, which callers print as it is).
struct ReadError
{
    QString message;
    bool unexpected = false;
};

// Runs `read` with `password`. When the file turns out to be protected and
// no password was given, asks for one on a terminal and runs it again.
std::optional<ReadError> read_with_password(QIODevice& err, const QString& name,
                                            std::optional<QString> password,
                                            const std::function<void(const std::optional<QString>&)>& read);

// ---- Usage (usage.cpp) --------------------------------------------------------------

// The answer to -h and --help.
int write_usage(QIODevice& out);
// Says what was wrong and how the program is used; returns the exit status 2.
int usage_error(QIODevice& err, const QString& message);

// A mistake in a command's arguments, found where the command cannot return
// an exit status at once; the command's runner turns it into usage_error().
class UsageError : public std::runtime_error
{
  public:
    explicit UsageError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// ---- Scanning arguments (arguments.cpp) ---------------------------------------------

// What scanning a command's arguments gave.
struct Scan
{
    bool help = false; // -h or --help came before any mistake
    QString error;     // a usage error in our words; empty when none
};

// Reads `arguments` with `options` (and -h/--help) into `parser`. Options may
// stand anywhere before "--", written "--name value" or "--name=value"; "-"
// is a file. On a mistake, the arguments are walked in order so that the
// message names the first wrong argument as typed, and a help option before
// it still wins, as users of the command line have always seen it.
Scan scan_arguments(QCommandLineParser& parser, const QStringList& arguments,
                    const QList<QCommandLineOption>& options,
                    const QHash<QString, QString>& value_hints = {});

QCommandLineOption value_option(const char* name);
QCommandLineOption flag_option(const char* name);

// What parse and invoice, the commands that read files and write their rows,
// both take: --format json|csv and --password.
struct ReaderArguments
{
    QString format;
    std::optional<QString> password;
    QStringList files;
};

// Scans a reader command's arguments: `options` besides --format and
// --password. Answers -h and a usage mistake (an unknown --format too) and
// returns the exit status then; nothing when the command goes on.
std::optional<int> scan_reader_arguments(QCommandLineParser& parser, const QStringList& arguments,
                                         const QList<QCommandLineOption>& options, QIODevice& out,
                                         QIODevice& err, ReaderArguments& read);

// ---- Each row's own counter ledger (row_ledgers.cpp) ---------------------------------

// --rules, --learn-from-tally and where to learn from.
struct RowLedgerOptions
{
    QString rules_file;
    bool learn = false;
    QDate since;
    int port = 9000;
    QString company;
    QString bank_ledger;
    int timeout = tally_export::TALLY_POST_TIMEOUT_SECONDS;
    bool asked() const { return !rules_file.isEmpty() || learn; }
};

// Reads the row ledger options through `given` and `value` (option name
// without dashes). `learning_only` are the options the command takes only
// to say where to learn from (--since always). Throws UsageError.
RowLedgerOptions row_ledger_options(const std::function<bool(const char*)>& given,
                                    const std::function<QString(const char*)>& value,
                                    const QList<const char*>& learning_only = {});

// The rules and what was learned from the books, read once for every file.
struct RowLedgers
{
    ledger_choice::RuleMatcher rules;
    std::optional<ledger_choice::LedgerLearner> learner;
    // The ledgers TallyPrime lists under Cash-in-Hand or Bank Accounts, when
    // it was asked.
    QStringList contra_ledgers;
};

// Reads the rules file and learns from TallyPrime, saying what it learned on
// `err`. Throws UserError (a rules file that is missing or cannot be used)
// and TallyError.
RowLedgers prepare_row_ledgers(const RowLedgerOptions& options, QIODevice& err);

// Sets the ledger of every row not set by hand and says how many came from where.
void choose_row_ledgers(core::Transactions& rows, const RowLedgers& ledgers, QIODevice& err,
                        const QString& prefix = QString());

// ---- Options of the TallyPrime and invoice commands (arguments.cpp) ----------------

// Options shared by tally-xml, post, companies, ledgers, invoice-xml and invoice-post.
struct TallyOptions
{
    QString company;
    QString bank_ledger;
    QString counter_ledger = QStringLiteral("Suspense");
    QString cash_ledger = QStringLiteral("Cash");
    QString presets_file;
    RowLedgerOptions row_ledgers;
    QString output;
    int port = 9000;
    int timeout = tally_export::TALLY_POST_TIMEOUT_SECONDS;
    int batch_pause_ms = static_cast<int>(tally_export::TALLY_POST_BATCH_PAUSE_SECONDS * 1000);
    QString diagnostics = QStringLiteral("tally_diagnostics");
    bool allow_duplicates = false;
    // Purchase invoices.
    QString party_ledger;
    QString purchase_ledger = QStringLiteral("Purchase Accounts");
    QString cgst_ledger = QStringLiteral("Input CGST");
    QString sgst_ledger = QStringLiteral("Input SGST");
    QString igst_ledger = QStringLiteral("Input IGST");
    QString masters_dir;
    std::optional<QString> password;
    bool hsn_as_item_name = false;
    QStringList files;
};

// Reads the options `allowed` (long names without dashes; "o" for -o).
// Throws UsageError.
TallyOptions parse_tally_options(const QStringList& arguments, const QStringList& allowed, bool wants_files);

// ---- Input and output files (files.cpp) ---------------------------------------------

// The text of a file read as text (statement or invoice); nothing, with
// `error` set, when it cannot be read or passes the size limit.
std::optional<QString> read_text_file(const QString& path, const QString& what, QString& error);

// Rows of a file in the CSV export layout (the layout `parse --format csv`
// and the desktop application's CSV export write): reviewed rows, taken as
// they stand, a ledger in the Ledger column as the user's. Nothing when the
// file is not in that layout; throws UserError naming the file when a
// record of it cannot be read.
std::optional<core::Transactions> read_export_csv(const QString& path);

// The OCR settings of one command over `files`, read from the environment
// once when the command starts; nothing when none of the files is a PDF (the
// key store is not asked for a spreadsheet).
std::optional<document_text::OcrSettings> ocr_settings_for(const QStringList& files);

// Writes `bytes` to `path` whole or not at all; says why on `err` when it cannot.
bool write_file(const QString& path, const QByteArray& bytes, QIODevice& err);

// A document to standard output (`output` empty or "-") or to the file
// `output`, said on `err` as "Saved <what>: <file>". Returns the exit status.
int write_document(const QString& output, const QByteArray& document, const QString& what, QIODevice& out,
                   QIODevice& err);

// ---- Statements (statement_commands.cpp) --------------------------------------------

struct FileResult
{
    QString file;
    QString method; // null when the file failed
    QString layout; // null when no text parser's rows were taken
    QString error;  // null when the file was read
    core::Transactions rows;
    core::SkippedRows skipped; // rows the reader saw but could not read
};

// How PDFs are read: the same for every PDF named on the command line.
struct PdfOptions
{
    std::optional<QString> password;
    bool use_ocr = true;
    bool ai_review = false; // repair unreliable rows through the AI review when a key is set
    // The command's OCR settings (ocr_settings_for); nothing: read for each file.
    std::optional<document_text::OcrSettings> ocr_settings;
};

// A statement file as parse reads it: PDF, spreadsheet or text.
FileResult read_file(const QString& path, const PdfOptions& pdf_options, QIODevice& err);

// ---- Purchase invoices (invoice_commands.cpp) ----------------------------------------

struct InvoiceFileResult
{
    QString file;
    QString method; // null when the file failed
    QString error;  // null when the file was read
    purchase_invoice::PurchaseInvoices rows;
};

// ---- JSON output (json_output.cpp) --------------------------------------------------

// One file's object in parse's output; its audit issues with `with_issues`.
QString to_json(const FileResult& result, bool with_issues);
// One file's object in invoice's output.
QString invoice_json(const InvoiceFileResult& result);
// The whole output of a reader command: {"files":[...]} and a line break.
QString files_json(const QStringList& files);

// ---- The commands -------------------------------------------------------------------

int run_parse(const QStringList& arguments, QIODevice& out, QIODevice& err);
int run_text(const QStringList& arguments, QIODevice& out, QIODevice& err);
// These throw UsageError and report other failures by exception; run through
// run_tally_command (cli.cpp).
int run_tally_xml(const QStringList& arguments, QIODevice& out, QIODevice& err);
int run_post(const QStringList& arguments, QIODevice& out, QIODevice& err);
int run_companies(const QStringList& arguments, QIODevice& out, QIODevice& err);
int run_ledgers(const QStringList& arguments, QIODevice& out, QIODevice& err);
int run_invoice(const QStringList& arguments, QIODevice& out, QIODevice& err);
int run_invoice_xml(const QStringList& arguments, QIODevice& out, QIODevice& err);
int run_invoice_post(const QStringList& arguments, QIODevice& out, QIODevice& err);

} // namespace cli
