#include "cli/cli.h"
#include "corvane/version.h"

#include "bank_parser/bank_parser.h"
#include "ai_bank_statement/ai_bank_statement.h"
#include "sheets/csv_reader.h"
#include "bank_parser/excel_statement.h"
#include "bank_parser/pdf.h"
#include "statement_import/statement_import.h"
#include "core/input_file.h"
#include "tally_export/tally_export.h"
#include "ledger_choice/ledger_choice.h"
#include "purchase_invoice/internal.h"
#include "document_text/internal.h"

#include <QCommandLineParser>
#include <QDir>
#include <QDate>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <tuple>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace cli {

namespace {

const char* const kUsage =
    "Usage: corvane-cli parse [--format json|csv] [--password PW] [--no-ocr] [--max-ocr-pages N] [--audit] [--ai]\n"
    "                         [ROW LEDGER OPTIONS] FILE...\n"
    "       corvane-cli tally-xml [LEDGER OPTIONS] [ROW LEDGER OPTIONS] [-o FILE] FILE...\n"
    "       corvane-cli post [LEDGER OPTIONS] [ROW LEDGER OPTIONS] [POST OPTIONS] FILE...\n"
    "       corvane-cli text [--password PW] [--ocr|--no-ocr] FILE\n"
    "       corvane-cli companies [--port PORT] [--timeout SECONDS]\n"
    "       corvane-cli ledgers [--port PORT] [--timeout SECONDS] [--company NAME]\n"
    "       corvane-cli invoice [--password PW] [--format json|csv] FILE...\n"
    "       corvane-cli invoice-xml [INVOICE OPTIONS] [-o FILE] [--masters-dir DIR] FILE...\n"
    "       corvane-cli invoice-post [INVOICE OPTIONS] [POST OPTIONS] FILE...\n"
    "       corvane-cli --version\n"
    "\n"
    "Reads bank statements and writes their transaction rows.\n"
    "\n"
    "Commands:\n"
    "  parse            read each FILE and write its rows\n"
    "  tally-xml        write the rows of every FILE as one TallyPrime voucher\n"
    "                   import document (to standard output unless -o)\n"
    "  post             post the rows of every FILE to TallyPrime on 127.0.0.1\n"
    "                   in batches of 25; progress goes to standard error and\n"
    "                   the final report to standard output\n"
    "  text             print the text that reading the statement PDF FILE\n"
    "                   starts from (its text layer, or what OCR read from\n"
    "                   its scanned pages); the method goes to standard error\n"
    "  companies        print the company open in TallyPrime\n"
    "  ledgers          print the ledger names of the open (or named) company\n"
    "  invoice          read each purchase invoice FILE and write its item rows\n"
    "  invoice-xml      write the purchase vouchers of every invoice FILE as one\n"
    "                   TallyPrime import document (to standard output unless\n"
    "                   -o); --masters-dir DIR also writes the masters requests\n"
    "                   invoice-post would send, one file per step, in order\n"
    "  invoice-post     post every invoice FILE to TallyPrime on 127.0.0.1: the\n"
    "                   units, stock group, stock items, purchase ledger and\n"
    "                   party ledgers one request each (masters TallyPrime holds\n"
    "                   already are skipped with a warning), then the vouchers\n"
    "\n"
    "Options of parse:\n"
    "  --format FORMAT  json (default) or csv\n"
    "  --password PW    opening password of every PDF named\n"
    "  --no-ocr         read PDFs from their text layer only, never by OCR\n"
    "  --max-ocr-pages N  read scans of up to N pages by offline OCR (3, or\n"
    "                   HARROWELL_MAX_OCR_PAGES); a PDF from which no row was\n"
    "                   read is that file's error, with the reason\n"
    "  --audit          add each file's extraction audit to the JSON output:\n"
    "                   \"issues\":[{\"row\":N,\"field\":\"...\",\"message\":\"...\"}]\n"
    "  --ai             when a PDF's rows fail the audit and an OpenAI key is set\n"
    "                   (OPENAI_API_KEY or the key file), re-read it from its page\n"
    "                   images; otherwise its method ends in \" review\"\n"
    "  -h, --help       show this text\n"
    "\n"
    "Options of text:\n"
    "  --password PW    opening password of FILE\n"
    "  --ocr            read FILE by OCR even when it has a text layer\n"
    "  --no-ocr         read FILE from its text layer only, never by OCR\n"
    "\n"
    "Ledger options of tally-xml and post:\n"
    "  --company NAME         the TallyPrime company\n"
    "  --bank-ledger NAME     the bank ledger of the statement\n"
    "  --counter-ledger NAME  the other side of payments and receipts (Suspense)\n"
    "  --cash-ledger NAME     the other side of contra vouchers (Cash)\n"
    "  --presets FILE         narration presets (a JSON array of texts); a row\n"
    "                         whose narration holds one becomes a Contra voucher\n"
    "\n"
    "Row ledger options of parse, tally-xml and post (a row's own counter\n"
    "ledger; a row without one posts against --counter-ledger):\n"
    "  --rules FILE           ledger rules, a JSON list tried in order, the first\n"
    "                         match wins: [{\"contains\": \"ACME\", \"ledger\":\n"
    "                         \"Acme Traders\"}, {\"pattern\": \"^ATM\\\\b\", \"side\":\n"
    "                         \"debit\", \"ledger\": \"Cash\"}]; \"field\": \"reference\"\n"
    "                         or \"either\" looks in the reference too\n"
    "  --learn-from-tally     suggest ledgers learned from the bank ledger's\n"
    "                         vouchers in TallyPrime (needs --bank-ledger); a\n"
    "                         suggestion is taken when 90% of the vote is for it,\n"
    "                         and rules win over it\n"
    "  --since YYYY-MM-DD     learn from vouchers from this date (12 months ago)\n"
    "  --port PORT, --company NAME, --bank-ledger NAME  where to learn from\n"
    "                         (with --learn-from-tally only: --since, tally-xml's\n"
    "                         --port, and parse's --port, --company, --bank-ledger)\n"
    "A row whose ledger is the cash ledger, or (when TallyPrime is asked) a\n"
    "ledger under Cash-in-Hand or Bank Accounts, becomes a Contra voucher. With\n"
    "these options parse's CSV has a Ledger column after Source; its JSON rows\n"
    "always carry \"ledger\" (empty: the counter ledger) and \"ledger_from\"\n"
    "(\"rule\", \"books\", \"user\" or \"default\").\n"
    "\n"
    "Options of post, companies and ledgers:\n"
    "  --port PORT            TallyPrime's XML server port (9000)\n"
    "  --timeout SECONDS      wait at most this long for each step (180)\n"
    "  --diagnostics DIR      post: folder of the requests, answers and summary\n"
    "                         (tally_diagnostics)\n"
    "  --batch-pause-ms MS    post: pause between batches (400)\n"
    "  --allow-duplicates     post: send every row, without first asking\n"
    "                         TallyPrime for the bank ledger's vouchers in the\n"
    "                         statement's dates and skipping the rows found there\n"
    "\n"
    "Invoice options of invoice-xml and invoice-post:\n"
    "  --company NAME          the TallyPrime company\n"
    "  --party-ledger NAME     the supplier ledger of every invoice (default: each\n"
    "                          invoice's own supplier)\n"
    "  --purchase-ledger NAME  (Purchase Accounts)\n"
    "  --cgst-ledger NAME      (Input CGST); --sgst-ledger (Input SGST) and\n"
    "                          --igst-ledger (Input IGST) likewise; an empty name\n"
    "                          leaves that tax in the stock value\n"
    "  --hsn-as-item-name      a row with an HSN code takes it as its item name\n"
    "  --password PW           opening password of every PDF named\n"
    "invoice-post takes --port, --timeout and --diagnostics as post does, and\n"
    "--allow-duplicates: send every invoice, without first asking TallyPrime\n"
    "for the suppliers' purchase vouchers and leaving out the invoices found\n"
    "there (same supplier, date and invoice number).\n"
    "invoice reads a .pdf file as the purchase invoice window does (its text\n"
    "layer, read again by OCR when doubtful) and any other file as invoice text;\n"
    "its JSON is {\"files\":[{\"file\",\"method\",\"error\",\"rows\":[...]}]}\n"
    "with every field of a row under its own name.\n"
    "\n"
    "A .pdf file is read as a statement PDF (its text layer, or OCR for scanned\n"
    "pages); a PDF that needs a password, when none was given, asks for it on a\n"
    "terminal and fails otherwise. .xlsx, .xlsm and .csv files are read as\n"
    "spreadsheet statements; any other file as statement text. Progress\n"
    "messages go to standard error. tally-xml and post take .csv files in the\n"
    "CSV export layout (Date,Narration,Reference,Debit,Credit,Balance,Source,\n"
    "and Ledger when a row has its own) as they stand. JSON output is one object {\"files\":[...]} with, for each\n"
    "file: file, method, layout, error, rows and mismatches.\n"
    "\n"
    "tally-xml and post refuse rows that fail the extraction audit on their\n"
    "date, amounts or running balance.\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when any file failed,\n"
    "2 for a usage error. post exits with 1 when the posting stopped or\n"
    "TallyPrime reported import errors; companies and ledgers when TallyPrime\n"
    "could not be read. Rows post skips because TallyPrime holds them already\n"
    "(\"N already in TallyPrime, skipped\"), and vouchers TallyPrime refuses\n"
    "because it holds their GUID (\"already posted\"), are no errors.\n";

struct FileResult
{
    QString file;
    QString method;  // null when the file failed
    QString layout;  // null when no text parser's rows were taken
    QString error;   // null when the file was read
    bank_parser::Transactions rows;
    bank_parser::SkippedRows skipped; // rows the reader saw but could not read
};

// A file name as the user typed it: bytes that were not UTF-8 (kept by main()
// as lone surrogates U+DC80..U+DCFF) are shown as \xHH.
QString shown(const QString& path)
{
    QString out;
    out.reserve(path.size());
    for (const QChar c : path) {
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            out += QStringLiteral("\\x") + QString::number(c.unicode() - 0xDC00, 16).toUpper();
        else
            out += c;
    }
    return out;
}

bool name_is_undecodable(const QString& path)
{
    for (const QChar c : path) {
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            return true;
    }
    return false;
}

// The AI review of a statement PDF, as the desktop import runs it: when the
// audit finds issues and the rows are not reliable, the rows are re-read from
// the page images if a key is configured; otherwise, or when that fails, the
// parsed rows stay and the method says they need review.

void write(QIODevice& device, const QString& text)
{
    device.write(text.toUtf8());
}

// How PDFs are read: the same for every PDF named on the command line.
struct PdfOptions
{
    std::optional<QString> password;
    bool use_ocr = true;
    bool ai_review = false; // repair unreliable rows through the AI review when a key is set
};

// Prompts and progress must show at once, not when the buffer fills.
void write_now(QIODevice& device, const QString& text)
{
    write(device, text);
    if (auto* file = qobject_cast<QFileDevice*>(&device))
        file->flush();
}

bool stdin_is_terminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

// Reads one line from the terminal with echo off; nothing at end of input.
std::optional<QString> prompt_password(QIODevice& err, const QString& file_name)
{
    write_now(err, QStringLiteral("Password for %1: ").arg(file_name));
#ifdef Q_OS_WIN
    HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool restore = GetConsoleMode(console, &mode);
    if (restore)
        SetConsoleMode(console, mode & ~DWORD(ENABLE_ECHO_INPUT));
#else
    termios saved{};
    const bool restore = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
#endif
    QByteArray line;
    bool got_line = false;
    for (int c = std::fgetc(stdin); c != EOF; c = std::fgetc(stdin)) {
        got_line = true;
        if (c == '\n')
            break;
        line.append(char(c));
    }
#ifdef Q_OS_WIN
    if (restore)
        SetConsoleMode(console, mode);
#else
    if (restore)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
#endif
    write(err, QStringLiteral("\n"));
    if (!got_line)
        return std::nullopt;
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

// How a read ended when it failed: the user's message, or "Cannot read ..."
// for an unexpected failure (`unexpected`, which callers print as it is).
struct ReadError
{
    QString message;
    bool unexpected = false;
};

// Runs `read` with `password`. When the file turns out to be protected and
// no password was given, asks for one on a terminal and runs it again.
std::optional<ReadError> read_with_password(QIODevice& err, const QString& name, std::optional<QString> password,
                                            const std::function<void(const std::optional<QString>&)>& read)
{
    for (;;) {
        try {
            read(password);
            return std::nullopt;
        } catch (const bank_parser::PdfPasswordRequired& error) {
            if (!password && stdin_is_terminal()) {
                password = prompt_password(err, name);
                if (password)
                    continue;
            }
            return ReadError{error.message()};
        } catch (const bank_parser::UserError& error) {
            return ReadError{error.message()};
        } catch (const std::exception& error) {
            return ReadError{QStringLiteral("Cannot read %1: %2").arg(name, QString::fromLocal8Bit(error.what())), true};
        }
    }
}

QString no_rows_read_reason(const QString& method)
{
    // A statement PDF that gave no row is never an empty success: the user
    // would post nothing and think the month was done.
    const int limit = bank_parser::_max_tesseract_ocr_pages();
    if (statement_import::stopped_by_ocr_page_limit(method))
        return QStringLiteral("No row was read: the scan has more than %1 pages, the offline OCR limit. Read it with "
                              "--max-ocr-pages N (or HARROWELL_MAX_OCR_PAGES=N), N at least its page count.")
            .arg(limit);
    if (method.endsWith(QLatin1String(" unreadable")) || method.endsWith(QLatin1String(" unreliable")))
        return QStringLiteral("No row was read: the pages could not be read reliably (%1).").arg(method);
    return QStringLiteral("No transaction row could be read from this PDF (%1).")
        .arg(method.isEmpty() ? QStringLiteral("no text") : method);
}

FileResult read_pdf(const QString& path, const PdfOptions& options, QIODevice& err)
{
    FileResult result;
    result.file = path;
    const QString name = QFileInfo(path).fileName();
    const bank_parser::StatusCallback status = [&err, &name](const QString& message) {
        write_now(err, QStringLiteral("%1: %2\n").arg(name, message));
    };
    statement_import::PdfImportOptions import_options;
    import_options.use_ocr = options.use_ocr;
    import_options.password = options.password;
    import_options.ai_review = options.ai_review;
    statement_import::PdfImportCallbacks callbacks;
    callbacks.status = status;
    // Asked on a terminal only, and only when no password was given.
    if (!options.password && stdin_is_terminal())
        callbacks.ask_password = [&err](const QString& file_name) { return prompt_password(err, file_name); };
    const statement_import::PdfImport read = statement_import::import_pdf(path, import_options, callbacks);
    result.rows = read.statement.rows;
    result.method = read.statement.method;
    if (!read.statement.layout.isEmpty())
        result.layout = read.statement.layout;
    if (read.unexpected_error)
        result.error = QStringLiteral("Cannot read %1: %2").arg(name, read.error);
    else if (!read.error.isEmpty())
        result.error = read.error;
    else if (result.rows.empty())
        result.error = no_rows_read_reason(result.method);
    return result;
}

// The text of a file read as text (statement or invoice); nothing, with
// `error` set, when it cannot be read or passes the size limit.
std::optional<QString> read_text_file(const QString& path, const QString& what, QString& error)
{
    try {
        bank_parser::check_input_file(path, bank_parser::TEXT_INPUT_LIMIT);
    } catch (const bank_parser::UserError& problem) {
        error = problem.message();
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open %1: %2").arg(shown(path), file.errorString());
        return std::nullopt;
    }
    // Invalid UTF-8 turns into replacement characters; it never stops the read.
    // The bound holds even if the file grows while it is read.
    const QByteArray bytes = file.read(bank_parser::TEXT_INPUT_LIMIT + 1);
    if (bytes.size() > bank_parser::TEXT_INPUT_LIMIT) {
        error = QStringLiteral("The file is too large to read as %1: more than %2 MB.")
                    .arg(what)
                    .arg(bank_parser::TEXT_INPUT_LIMIT / (1024 * 1024));
        return std::nullopt;
    }
    // One line of many megabytes is no statement or invoice: refusing it here
    // keeps the parsers' copies of the text from growing to gigabytes.
    qsizetype line = 1;
    qsizetype line_start = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf('\n', line_start);
        const qsizetype length = (end < 0 ? bytes.size() : end) - line_start;
        if (length > bank_parser::TEXT_LINE_LIMIT) {
            error = QStringLiteral("Line %1 is longer than %2 MB: the file is not readable as %3.")
                        .arg(line)
                        .arg(bank_parser::TEXT_LINE_LIMIT / (1024 * 1024))
                        .arg(what);
            return std::nullopt;
        }
        if (end < 0)
            break;
        line_start = end + 1;
        ++line;
    }
    return QString::fromUtf8(bytes);
}

FileResult read_file(const QString& path, const PdfOptions& pdf_options, QIODevice& err)
{
    FileResult result;
    result.file = path;
    if (name_is_undecodable(path)) {
        // Such a name cannot be handed to the file system through Qt intact.
        result.error = QStringLiteral("The file name is not valid UTF-8; rename the file and try again.");
        return result;
    }
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return read_pdf(path, pdf_options, err);
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm") || suffix == QLatin1String("csv")) {
        // One file's failure is that file's error; the other files still run.
        try {
            auto [rows, method] = bank_parser::parse_excel_statement(path, &result.skipped);
            result.rows = std::move(rows);
            result.method = method;
            if (result.rows.empty() && !result.skipped.empty()) {
                // Every row was unreadable: that is a failure, not an empty statement.
                const bank_parser::SkippedRow& first = result.skipped.front();
                result.error = QStringLiteral("No transaction row could be read (%1 row(s) not read; %2: %3).")
                                   .arg(result.skipped.size())
                                   .arg(first.where, first.reason);
                result.method = QString();
            }
        } catch (const bank_parser::UserError& error) {
            result.error = error.message();
        } catch (const std::bad_alloc&) {
            result.error = QStringLiteral("Not enough memory to read the file.");
        }
        return result;
    }
    const std::optional<QString> text = read_text_file(path, QStringLiteral("a statement"), result.error);
    if (!text)
        return result;
    QString layout;
    result.rows = bank_parser::parse_statement_text(*text, info.fileName(), &layout);
    result.method = QStringLiteral("Statement text");
    if (!layout.isEmpty())
        result.layout = layout;
    return result;
}

// JSON is written by hand so that members keep the documented order.
QString json_string(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

QString json_text_or_null(const QString& text)
{
    return text.isNull() ? QStringLiteral("null") : json_string(text);
}

QString json_number(double value)
{
    // Amounts are finite; JSON has no spelling for anything else.
    return std::isfinite(value) ? bank_parser::csv_number(value) : QStringLiteral("null");
}

// The audit's findings on the rows, then the rows the reader could not read.
std::vector<ai_bank_statement::ExtractionIssue> file_issues(const bank_parser::Transactions& rows,
                                                             const bank_parser::SkippedRows& skipped)
{
    std::vector<ai_bank_statement::ExtractionIssue> issues = ai_bank_statement::audit_transactions(rows);
    for (ai_bank_statement::ExtractionIssue& issue : ai_bank_statement::skipped_row_issues(skipped))
        issues.push_back(std::move(issue));
    return issues;
}

QString issues_json(const bank_parser::Transactions& rows, const bank_parser::SkippedRows& skipped)
{
    QStringList issues;
    for (const ai_bank_statement::ExtractionIssue& issue : file_issues(rows, skipped)) {
        issues.append(QStringLiteral("{\"row\":%1,\"field\":%2,\"message\":%3}")
                          .arg(issue.row_index)
                          .arg(json_string(issue.field), json_string(issue.message)));
    }
    return QStringLiteral("[%1]").arg(issues.join(QLatin1Char(',')));
}

QString to_json(const FileResult& result, bool with_issues)
{
    QStringList rows;
    for (const bank_parser::Transaction& row : result.rows) {
        rows.append(QStringLiteral("{\"date\":%1,\"narration\":%2,\"reference\":%3,\"debit\":%4,\"credit\":%5,"
                                   "\"balance\":%6,\"source\":%7,\"ledger\":%8,\"ledger_from\":%9}")
                        .arg(json_string(row.date), json_string(row.narration), json_string(row.reference),
                             json_number(row.debit), json_number(row.credit), json_number(row.balance),
                             json_string(row.source), json_string(row.ledger),
                             json_string(bank_parser::ledger_from_text(row.ledger_from))));
    }
    QStringList mismatches;
    for (const bank_parser::BalanceMismatch& mismatch : bank_parser::balance_mismatches(result.rows))
        mismatches.append(QString::number(mismatch.row_index));
    QString object =
        QStringLiteral("{\"file\":%1,\"method\":%2,\"layout\":%3,\"error\":%4,\"rows\":[%5],\"mismatches\":[%6]")
            .arg(json_string(shown(result.file)), json_text_or_null(result.method), json_text_or_null(result.layout),
                 json_text_or_null(result.error), rows.join(QLatin1Char(',')), mismatches.join(QLatin1Char(',')));
    if (with_issues)
        object += QStringLiteral(",\"issues\":") + issues_json(result.rows, result.skipped);
    return object + QLatin1Char('}');
}

int usage_error(QIODevice& err, const QString& message)
{
    write(err, QStringLiteral("corvane-cli: %1\n\n").arg(message));
    write(err, QString::fromLatin1(kUsage));
    return 2;
}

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
Scan scan_arguments(QCommandLineParser& parser, const QStringList& arguments, const QList<QCommandLineOption>& options,
                    const QHash<QString, QString>& value_hints = {})
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOption(help);
    parser.addOptions(options);
    Scan scan;
    if (parser.parse(QStringList{QStringLiteral("corvane-cli")} + arguments)) {
        scan.help = parser.isSet(help);
        return scan;
    }
    QSet<QString> flags{QStringLiteral("h"), QStringLiteral("help")};
    QSet<QString> with_value;
    for (const QCommandLineOption& option : options) {
        for (const QString& name : option.names())
            (option.valueName().isEmpty() ? flags : with_value).insert(name);
    }
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QLatin1String("--"))
            break;
        if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-"))
            continue;
        const QString spelled = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        const QString name = spelled.section(QLatin1Char('='), 0, 0);
        if (name == QLatin1String("h") || name == QLatin1String("help")) {
            scan.help = true;
            return scan;
        }
        if (!with_value.contains(name) && !flags.contains(name)) {
            scan.error = QStringLiteral("unknown option '%1'").arg(arg);
            return scan;
        }
        if (with_value.contains(name) && !spelled.contains(QLatin1Char('='))) {
            if (i + 1 >= arguments.size()) {
                scan.error = QStringLiteral("%1 needs a value%2").arg(arg, value_hints.value(name));
                return scan;
            }
            ++i;
        }
    }
    scan.error = parser.errorText();
    return scan;
}

QCommandLineOption value_option(const char* name)
{
    return QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value"));
}

QCommandLineOption flag_option(const char* name)
{
    return QCommandLineOption(QString::fromLatin1(name));
}

// --format as given, "json" when it is not.
QString output_format(const QCommandLineParser& parser)
{
    return parser.isSet(QStringLiteral("format")) ? parser.value(QStringLiteral("format")) : QStringLiteral("json");
}

class UsageError : public std::runtime_error
{
public:
    explicit UsageError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// ---- Each row's own counter ledger -------------------------------------------------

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
                                    const QList<const char*>& learning_only = {})
{
    RowLedgerOptions options;
    if (!given("learn-from-tally")) {
        for (const char* name : learning_only + QList<const char*>{"since"}) {
            if (given(name))
                throw UsageError(QStringLiteral("--%1 is only for --learn-from-tally").arg(QLatin1String(name)));
        }
    }
    if (given("rules"))
        options.rules_file = value("rules");
    options.learn = given("learn-from-tally");
    if (given("since")) {
        const std::optional<QDate> since = bank_parser::read_iso_date(value("since").trimmed());
        if (!since)
            throw UsageError(QStringLiteral("--since needs a date YYYY-MM-DD"));
        options.since = *since;
    }
    if (given("port")) {
        bool ok = false;
        options.port = value("port").trimmed().toInt(&ok);
        if (!ok || options.port < 1 || options.port > 65535)
            throw UsageError(QStringLiteral("Tally port must be a number."));
    }
    if (given("company"))
        options.company = value("company");
    if (given("bank-ledger"))
        options.bank_ledger = value("bank-ledger");
    if (options.learn && options.bank_ledger.trimmed().isEmpty())
        throw UsageError(QStringLiteral("--learn-from-tally needs --bank-ledger NAME"));
    return options;
}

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
RowLedgers prepare_row_ledgers(const RowLedgerOptions& options, QIODevice& err)
{
    RowLedgers ledgers;
    if (!options.rules_file.isEmpty()) {
        if (!QFileInfo(options.rules_file).isFile())
            throw bank_parser::UserError(QStringLiteral("The ledger rules %1 do not exist.").arg(options.rules_file));
        ledgers.rules = ledger_choice::RuleMatcher(ledger_choice::read_ledger_rules(options.rules_file));
    }
    if (options.learn) {
        const QDate today = QDate::currentDate();
        const QDate from = options.since.isValid() ? options.since : ledger_choice::default_learning_start(today);
        const QString bank_ledger = options.bank_ledger.trimmed();
        const QString company = options.company.trimmed();
        const auto timeout = std::chrono::seconds(options.timeout);
        ledgers.learner.emplace();
        const int learned = ledger_choice::learn_from_tally(*ledgers.learner, QStringLiteral("127.0.0.1"), options.port,
                                                            timeout, company, bank_ledger, from, today);
        ledgers.contra_ledgers = tally_export::contra_ledger_names(
            tally_export::fetch_tally_ledgers(QStringLiteral("127.0.0.1"), options.port, timeout, company));
        write(err, QStringLiteral("Learned from %1 vouchers of %2 in TallyPrime, %3 to %4\n")
                       .arg(learned)
                       .arg(bank_ledger, from.toString(Qt::ISODate), today.toString(Qt::ISODate)));
    }
    return ledgers;
}

// Sets the ledger of every row not set by hand and says how many came from where.
void choose_row_ledgers(bank_parser::Transactions& rows, const RowLedgers& ledgers, QIODevice& err,
                        const QString& prefix = QString())
{
    const ledger_choice::LedgerChoiceCounts counts =
        ledger_choice::choose_ledgers(rows, ledgers.rules, ledgers.learner ? &*ledgers.learner : nullptr);
    write(err, QStringLiteral("%1Ledgers: %2 by rule, %3 from the books, %4 set by hand, %5 on the default ledger\n")
                   .arg(prefix)
                   .arg(counts.by_rule)
                   .arg(counts.from_books)
                   .arg(counts.by_user)
                   .arg(counts.on_default));
}

int run_parse(const QStringList& arguments, QIODevice& out, QIODevice& err)
{
    QCommandLineParser parser;
    const Scan scan = scan_arguments(
        parser, arguments,
        {value_option("format"), value_option("password"), flag_option("no-ocr"), value_option("max-ocr-pages"),
         flag_option("audit"), flag_option("ai"), value_option("rules"), flag_option("learn-from-tally"),
         value_option("since"), value_option("port"), value_option("company"), value_option("bank-ledger")},
        {{QStringLiteral("format"), QStringLiteral(" (json or csv)")}});
    if (scan.help) {
        write(out, QString::fromLatin1(kUsage));
        return 0;
    }
    if (!scan.error.isEmpty())
        return usage_error(err, scan.error);
    const QString format = output_format(parser);
    if (format != QLatin1String("json") && format != QLatin1String("csv"))
        return usage_error(err, QStringLiteral("unknown format '%1' (json or csv)").arg(format));
    PdfOptions pdf_options;
    if (parser.isSet(QStringLiteral("password")))
        pdf_options.password = parser.value(QStringLiteral("password"));
    pdf_options.use_ocr = !parser.isSet(QStringLiteral("no-ocr"));
    pdf_options.ai_review = parser.isSet(QStringLiteral("ai"));
    if (parser.isSet(QStringLiteral("max-ocr-pages"))) {
        bool ok = false;
        const int pages = parser.value(QStringLiteral("max-ocr-pages")).toInt(&ok);
        if (!ok || pages < 0)
            return usage_error(err, QStringLiteral("--max-ocr-pages takes a whole number of pages"));
        bank_parser::_set_max_tesseract_ocr_pages(pages);
    }
    const bool audit = parser.isSet(QStringLiteral("audit"));
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        return usage_error(err, QStringLiteral("parse needs at least one FILE"));
    RowLedgerOptions ledgers;
    try {
        ledgers = row_ledger_options(
            [&parser](const char* name) { return parser.isSet(QString::fromLatin1(name)); },
            [&parser](const char* name) { return parser.value(QString::fromLatin1(name)); },
            {"port", "company", "bank-ledger"});
    } catch (const UsageError& error) {
        return usage_error(err, QStringLiteral("parse: %1").arg(QString::fromStdString(error.what())));
    }
    // Rules and the books are read before any file, so that a broken rules
    // file or an unreachable TallyPrime costs no OCR time.
    std::optional<RowLedgers> chooser;
    if (ledgers.asked()) {
        try {
            chooser = prepare_row_ledgers(ledgers, err);
        } catch (const std::exception& error) {
            write(err, QString::fromStdString(error.what()) + QLatin1Char('\n'));
            return 1;
        }
    }

    std::vector<FileResult> results;
    bool any_failed = false;
    for (const QString& path : files) {
        results.push_back(read_file(path, pdf_options, err));
        if (!results.back().error.isNull()) {
            any_failed = true;
            write(err, QStringLiteral("%1: %2\n").arg(shown(path), results.back().error));
        }
        for (const bank_parser::SkippedRow& row : results.back().skipped)
            write(err, QStringLiteral("%1: %2 not read: %3\n").arg(shown(path), row.where, row.reason));
        if (chooser)
            choose_row_ledgers(results.back().rows, *chooser, err, shown(path) + QStringLiteral(": "));
    }

    if (format == QLatin1String("csv")) {
        bank_parser::Transactions all;
        for (const FileResult& result : results)
            all.insert(all.end(), result.rows.begin(), result.rows.end());
        out.write(bank_parser::transactions_csv(all, ledgers.asked()));
    } else {
        QStringList files_json;
        for (const FileResult& result : results)
            files_json.append(to_json(result, audit));
        write(out, QStringLiteral("{\"files\":[%1]}\n").arg(files_json.join(QLatin1Char(','))));
    }
    return any_failed ? 1 : 0;
}

// Prints what parsing a statement PDF starts from, so that a user can see
// what OCR read from a scan; the method label goes to standard error.
int run_text(const QStringList& arguments, QIODevice& out, QIODevice& err)
{
    QCommandLineParser parser;
    const Scan scan = scan_arguments(parser, arguments,
                                     {value_option("password"), flag_option("ocr"), flag_option("no-ocr")});
    if (scan.help) {
        write(out, QString::fromLatin1(kUsage));
        return 0;
    }
    if (!scan.error.isEmpty())
        return usage_error(err, scan.error);
    const bool force_ocr = parser.isSet(QStringLiteral("ocr"));
    const bool use_ocr = !parser.isSet(QStringLiteral("no-ocr"));
    if (force_ocr && !use_ocr)
        return usage_error(err, QStringLiteral("text takes --ocr or --no-ocr, not both"));
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return usage_error(err, QStringLiteral("text needs exactly one FILE"));
    const QString& path = files.first();
    if (name_is_undecodable(path)) {
        write(err, QStringLiteral("%1: The file name is not valid UTF-8; rename the file and try again.\n")
                       .arg(shown(path)));
        return 1;
    }
    if (QFileInfo(path).suffix().toLower() != QLatin1String("pdf")) {
        write(err, QStringLiteral("%1: text reads statement PDFs (.pdf) only.\n").arg(shown(path)));
        return 1;
    }
    const QString name = QFileInfo(path).fileName();
    const bank_parser::StatusCallback status = [&err, &name](const QString& message) {
        write_now(err, QStringLiteral("%1: %2\n").arg(name, message));
    };
    std::optional<QString> password;
    if (parser.isSet(QStringLiteral("password")))
        password = parser.value(QStringLiteral("password"));
    const auto failure = read_with_password(err, name, password, [&](const std::optional<QString>& given) {
        const bank_parser::PdfText text = bank_parser::statement_pdf_text(path, use_ocr, given, force_ocr, status);
        write(out, text.text.endsWith(QLatin1Char('\n')) || text.text.isEmpty() ? text.text
                                                                                : text.text + QLatin1Char('\n'));
        write(err, QStringLiteral("%1: method: %2\n").arg(shown(path), text.method));
    });
    if (!failure)
        return 0;
    write(err, failure->unexpected ? failure->message + QLatin1Char('\n')
                                   : QStringLiteral("%1: %2\n").arg(shown(path), failure->message));
    return 1;
}

// ---- TallyPrime commands -----------------------------------------------------------

// Options shared by tally-xml, post, companies and ledgers.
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
TallyOptions parse_tally_options(const QStringList& arguments, const QStringList& allowed, bool wants_files)
{
    static const QStringList flags = {QStringLiteral("allow-duplicates"), QStringLiteral("hsn-as-item-name"),
                                      QStringLiteral("learn-from-tally")};
    QList<QCommandLineOption> options;
    for (const QString& name : allowed)
        options.append(flags.contains(name) ? QCommandLineOption(name)
                                            : QCommandLineOption(name, QString(), QStringLiteral("value")));
    QCommandLineParser parser;
    const Scan scan = scan_arguments(parser, arguments, options);
    // (Help was answered before: see run_tally_command.)
    if (!scan.error.isEmpty())
        throw UsageError(scan.error);

    TallyOptions result;
    result.files = parser.positionalArguments();
    if (!wants_files && !result.files.isEmpty())
        throw UsageError(QStringLiteral("unexpected argument '%1'").arg(result.files.first()));
    // Only the command's own options are asked for (the others are unknown to the parser).
    const auto given = [&parser, &allowed](const char* name) {
        return allowed.contains(QLatin1String(name)) && parser.isSet(QString::fromLatin1(name));
    };
    const auto text = [&parser, &given](const char* name, QString& field) {
        if (given(name))
            field = parser.value(QString::fromLatin1(name));
    };
    const auto number = [&parser, &given](const char* name, int minimum, int maximum, const QString& message,
                                          int& field) {
        if (!given(name))
            return;
        bool ok = false;
        const int parsed = parser.value(QString::fromLatin1(name)).trimmed().toInt(&ok);
        if (!ok || parsed < minimum || parsed > maximum)
            throw UsageError(message);
        field = parsed;
    };
    text("company", result.company);
    text("bank-ledger", result.bank_ledger);
    text("counter-ledger", result.counter_ledger);
    text("cash-ledger", result.cash_ledger);
    text("presets", result.presets_file);
    text("o", result.output);
    text("diagnostics", result.diagnostics);
    text("party-ledger", result.party_ledger);
    text("purchase-ledger", result.purchase_ledger);
    text("cgst-ledger", result.cgst_ledger);
    text("sgst-ledger", result.sgst_ledger);
    text("igst-ledger", result.igst_ledger);
    text("masters-dir", result.masters_dir);
    if (given("password"))
        result.password = parser.value(QStringLiteral("password"));
    result.hsn_as_item_name = given("hsn-as-item-name");
    number("port", 1, 65535, QStringLiteral("Tally port must be a number."), result.port);
    number("timeout", 1, 86400, QStringLiteral("--timeout needs a whole number of seconds"), result.timeout);
    number("batch-pause-ms", 0, 600000, QStringLiteral("--batch-pause-ms needs a whole number"), result.batch_pause_ms);
    result.allow_duplicates = given("allow-duplicates");
    // tally-xml talks to TallyPrime only to learn from it.
    const bool writes_document = !allowed.contains(QLatin1String("timeout"));
    result.row_ledgers = row_ledger_options(
        given, [&parser](const char* name) { return parser.value(QString::fromLatin1(name)); },
        writes_document ? QList<const char*>{"port"} : QList<const char*>{});
    result.row_ledgers.timeout = result.timeout;
    if (wants_files && result.files.isEmpty())
        throw UsageError(QStringLiteral("needs at least one FILE"));
    return result;
}

// Rows of a file in the CSV export layout (the layout `parse --format csv`
// and the desktop application's CSV export write): reviewed rows, taken as
// they stand. Returns nothing when the file is not in that layout.
std::optional<bank_parser::Transactions> read_export_csv(const QString& path)
{
    static const QStringList expected = {"Date", "Narration", "Reference", "Debit", "Credit", "Balance", "Source"};
    static const QStringList with_ledger = expected + QStringList{QStringLiteral("Ledger")};
    bank_parser::SheetRows records;
    try {
        records = bank_parser::read_csv_rows(path);
    } catch (const bank_parser::UserError& error) {
        throw bank_parser::UserError(QStringLiteral("%1: %2").arg(shown(path), error.message()));
    }
    if (records.empty())
        return std::nullopt;
    QStringList header;
    for (const bank_parser::SheetCell& cell : records.front())
        header.append(cell.text.trimmed());
    if (header != expected && header != with_ledger)
        return std::nullopt;
    const qsizetype fields = header.size();
    bank_parser::Transactions rows;
    for (size_t line = 1; line < records.size(); ++line) {
        const bank_parser::SheetRow& record = records[line];
        if (record.empty() || (record.size() == 1 && record.front().text.trimmed().isEmpty()))
            continue;
        if (record.size() != size_t(fields))
            throw bank_parser::UserError(QStringLiteral("%1: record %2 has %3 fields, not %4")
                                             .arg(shown(path))
                                             .arg(line + 1)
                                             .arg(record.size())
                                             .arg(fields));
        const auto amount = [&](int column) {
            const QString value = record[size_t(column)].text.trimmed();
            if (value.isEmpty())
                return 0.0;
            bool ok = false;
            const double parsed = value.toDouble(&ok);
            if (!ok || !std::isfinite(parsed))
                throw bank_parser::UserError(QStringLiteral("%1: record %2: %3 '%4' is not a number")
                                                 .arg(shown(path))
                                                 .arg(line + 1)
                                                 .arg(expected[column], value));
            return parsed;
        };
        bank_parser::Transaction row;
        row.date = record[0].text;
        row.narration = record[1].text;
        row.reference = record[2].text;
        row.debit = amount(3);
        row.credit = amount(4);
        row.balance = amount(5);
        row.source = record[6].text;
        if (fields > 7 && !record[7].text.trimmed().isEmpty()) {
            // A ledger in a reviewed export is the user's: no rule or
            // suggestion replaces it.
            row.ledger = record[7].text.trimmed();
            row.ledger_from = bank_parser::LedgerFrom::User;
        }
        rows.push_back(row);
    }
    return rows;
}

// The rows of all files, in order: a CSV in the export layout as it stands,
// any other file as `parse` reads it. Rows a reader could not read go to
// `skipped`, placed in the combined list. Throws UserError naming the file
// that failed.
bank_parser::Transactions read_rows(const QStringList& files, QIODevice& err, bank_parser::SkippedRows& skipped)
{
    bank_parser::Transactions rows;
    for (const QString& path : files) {
        if (!name_is_undecodable(path) && QFileInfo(path).suffix().toLower() == QLatin1String("csv")) {
            if (auto exported = read_export_csv(path)) {
                rows.insert(rows.end(), exported->begin(), exported->end());
                continue;
            }
        }
        const FileResult result = read_file(path, PdfOptions{}, err);
        if (!result.error.isNull())
            throw bank_parser::UserError(QStringLiteral("%1: %2").arg(shown(path), result.error));
        for (bank_parser::SkippedRow row : result.skipped) {
            row.row_index += static_cast<int>(rows.size());
            row.where = QStringLiteral("%1, %2").arg(shown(path), row.where);
            skipped.push_back(std::move(row));
        }
        rows.insert(rows.end(), result.rows.begin(), result.rows.end());
    }
    return rows;
}

// Narration presets: a JSON array of texts; entries that are not texts, blank
// texts and repeats are dropped. A file that is not such an array gives none.
QStringList read_presets(const QString& path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw bank_parser::UserError(QStringLiteral("Cannot open presets %1: %2").arg(path, file.errorString()));
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    QStringList presets;
    for (const QJsonValue& value : document.array()) {
        const QString item = value.toString().trimmed();
        if (value.isString() && !item.isEmpty() && !presets.contains(item))
            presets.append(item);
    }
    return presets;
}

// Reads, checks and selects the rows to send; writes the refusal and returns
// false when they cannot go.
bool postable_rows(const TallyOptions& options, QIODevice& err, bank_parser::Transactions& postable)
{
    bank_parser::SkippedRows unread;
    const bank_parser::Transactions rows = read_rows(options.files, err, unread);
    if (rows.empty()) {
        write(err, QStringLiteral("Nothing to export: Import or add at least one transaction before exporting.\n"));
        return false;
    }
    // The same check as the desktop window's, so that neither road sends rows
    // the audit refuses; rows the reader could not read at all go with them.
    std::vector<ai_bank_statement::ExtractionIssue> issues = ai_bank_statement::posting_safety_issues(rows);
    for (ai_bank_statement::ExtractionIssue issue : ai_bank_statement::skipped_row_issues(unread)) {
        issue.row_index = -1; // never read, so no row number: its message says where it is
        issues.push_back(std::move(issue));
    }
    if (!issues.empty()) {
        write(err, QStringLiteral("Unsafe extraction blocked\n") +
                       ai_bank_statement::unsafe_extraction_text(issues, QStringLiteral("Fix the listed rows before posting.")) +
                       QLatin1Char('\n'));
        return false;
    }
    QList<int> skipped;
    std::tie(postable, skipped) = tally_export::postable_transactions(rows);
    if (!skipped.isEmpty()) {
        QStringList positions;
        for (int position : skipped)
            positions.append(QString::number(position));
        write(err, QStringLiteral("Skipped rows without an amount: %1\n").arg(positions.join(QStringLiteral(", "))));
    }
    return true;
}

int run_tally_xml(const QStringList& arguments, QIODevice& out, QIODevice& err)
{
    const TallyOptions options = parse_tally_options(
        arguments,
        {"company", "bank-ledger", "counter-ledger", "cash-ledger", "presets", "o", "rules", "learn-from-tally", "since",
         "port"},
        true);
    const QStringList presets = read_presets(options.presets_file);
    std::optional<RowLedgers> ledgers;
    if (options.row_ledgers.asked())
        ledgers = prepare_row_ledgers(options.row_ledgers, err);
    bank_parser::Transactions rows;
    if (!postable_rows(options, err, rows))
        return 1;
    if (ledgers)
        choose_row_ledgers(rows, *ledgers, err);
    // Like the desktop export, the names go into the document as typed.
    const QByteArray document =
        tally_export::tally_xml(rows, options.company, options.bank_ledger, options.counter_ledger, presets,
                                options.cash_ledger, ledgers ? ledgers->contra_ledgers : QStringList())
            .toUtf8();
    if (options.output.isEmpty() || options.output == QLatin1String("-")) {
        out.write(document);
        return 0;
    }
    QSaveFile file(options.output);
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() || !file.commit()) {
        write(err, QStringLiteral("Cannot write %1: %2\n").arg(options.output, file.errorString()));
        return 1;
    }
    write(err, QStringLiteral("Saved TallyPrime XML: %1\n").arg(options.output));
    return 0;
}

int run_post(const QStringList& arguments, QIODevice& out, QIODevice& err)
{
    const TallyOptions options = parse_tally_options(arguments,
                                                     {"company", "bank-ledger", "counter-ledger", "cash-ledger",
                                                      "presets", "port", "timeout", "diagnostics", "batch-pause-ms",
                                                      "allow-duplicates", "rules", "learn-from-tally", "since"},
                                                     true);
    tally_export::PostingSettings settings;
    settings.port = options.port;
    settings.timeout = std::chrono::seconds(options.timeout);
    settings.company = options.company;
    settings.bank_ledger = options.bank_ledger;
    settings.counter_ledger = options.counter_ledger;
    settings.cash_ledger = options.cash_ledger;
    settings.contra_narration_items = read_presets(options.presets_file);
    settings.diagnostic_dir = options.diagnostics;
    settings.batch_pause_ms = options.batch_pause_ms;
    settings.skip_rows_in_tally = !options.allow_duplicates;
    std::optional<RowLedgers> ledgers;
    if (options.row_ledgers.asked())
        ledgers = prepare_row_ledgers(options.row_ledgers, err);
    bank_parser::Transactions rows;
    if (!postable_rows(options, err, rows))
        return 1;
    if (ledgers) {
        choose_row_ledgers(rows, *ledgers, err);
        // Rows on ledgers of their own: which of those are cash or banks is
        // TallyPrime's to say, and posting talks to it anyway.
        settings.contra_ledgers = options.row_ledgers.learn
                                      ? ledgers->contra_ledgers
                                      : tally_export::contra_ledger_names(tally_export::fetch_tally_ledgers(
                                            settings.host, settings.port, settings.timeout, settings.company.trimmed()));
    }

    tally_export::PostingCallbacks callbacks;
    callbacks.status = [&err](const QString& status) { write(err, status + QLatin1Char('\n')); };
    callbacks.progress = [&err](int posted, int total, const QString& label) {
        write(err, tally_export::post_progress_text(posted, total, label) + QLatin1Char('\n'));
    };
    const tally_export::PostingResult result = tally_export::post_to_tally(rows, settings, callbacks);
    const tally_export::PostingReport report = tally_export::posting_report(result);
    for (const QString& row : result.skipped_rows)
        write(err, QStringLiteral("Already in TallyPrime, skipped: %1\n").arg(row));
    // A diagnostics file that could not be written is said at once, not only
    // in the report's first three warnings.
    for (const QString& warning : result.warnings) {
        if (!warning.startsWith(QLatin1String("Batch ")))
            write(err, QStringLiteral("Warning: could not save %1\n").arg(warning));
    }
    write(out, report.title + QLatin1Char('\n') + report.text + QLatin1Char('\n'));
    if (result.failed)
        write(err, QStringLiteral("Failed\n"));
    write(err, report.status + QLatin1Char('\n'));
    return result.failed || result.tally_errors ? 1 : 0;
}

int run_companies(const QStringList& arguments, QIODevice& out, QIODevice&)
{
    const TallyOptions options = parse_tally_options(arguments, {"port", "timeout"}, false);
    for (const QString& name : tally_export::fetch_tally_companies(QStringLiteral("127.0.0.1"), options.port,
                                                                   options.timeout))
        write(out, name + QLatin1Char('\n'));
    return 0;
}

int run_ledgers(const QStringList& arguments, QIODevice& out, QIODevice&)
{
    const TallyOptions options = parse_tally_options(arguments, {"port", "timeout", "company"}, false);
    for (const QString& name : tally_export::fetch_tally_ledgers_xml(QStringLiteral("127.0.0.1"), options.port,
                                                                     options.timeout, options.company))
        write(out, name + QLatin1Char('\n'));
    return 0;
}

// ---- Purchase invoices ---------------------------------------------------------------

struct InvoiceFileResult
{
    QString file;
    QString method; // null when the file failed
    QString error;  // null when the file was read
    purchase_invoice::PurchaseInvoices rows;
};

// A purchase invoice file: a PDF as the purchase window reads it (asking for
// a password on a terminal when one is needed and none was given), any other
// file as invoice text.
InvoiceFileResult read_invoice_file(const QString& path, const std::optional<QString>& given_password, QIODevice& err)
{
    InvoiceFileResult result;
    result.file = path;
    if (name_is_undecodable(path)) {
        result.error = QStringLiteral("The file name is not valid UTF-8; rename the file and try again.");
        return result;
    }
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (info.suffix().toLower() == QLatin1String("pdf")) {
        const bank_parser::StatusCallback status = [&err, &name](const QString& message) {
            write_now(err, QStringLiteral("%1: %2\n").arg(name, message));
        };
        const auto failure = read_with_password(err, name, given_password, [&](const std::optional<QString>& password) {
            auto reading = purchase_invoice::parse_purchase_invoice_items_pdf(path, password, status);
            result.rows = std::move(reading.rows);
            result.method = reading.method;
        });
        if (failure)
            result.error = failure->message;
        return result;
    }
    const std::optional<QString> text = read_text_file(path, QStringLiteral("an invoice"), result.error);
    if (!text)
        return result;
    result.rows = purchase_invoice::parse_purchase_invoice_items_text(*text, name);
    result.method = QStringLiteral("Invoice text");
    return result;
}

QString invoice_json(const InvoiceFileResult& result)
{
    QStringList rows;
    for (const purchase_invoice::PurchaseInvoice& row : result.rows) {
        rows.append(QStringLiteral("{\"date\":%1,\"invoice_no\":%2,\"supplier\":%3,\"gstin\":%4,\"item_name\":%5,"
                                   "\"hsn\":%6,\"unit\":%7,")
                        .arg(json_string(row.date), json_string(row.invoice_no), json_string(row.supplier),
                             json_string(row.gstin), json_string(row.item_name), json_string(row.hsn),
                             json_string(row.unit)) +
                    QStringLiteral("\"qty\":%1,\"rate\":%2,\"gst_percent\":%3,\"gst_amount\":%4,\"taxable\":%5,"
                                   "\"cgst\":%6,\"sgst\":%7,\"igst\":%8,\"total\":%9,")
                        .arg(json_number(row.qty), json_number(row.rate), json_number(row.gst_percent),
                             json_number(row.gst_amount), json_number(row.taxable), json_number(row.cgst),
                             json_number(row.sgst), json_number(row.igst), json_number(row.total)) +
                    QStringLiteral("\"narration\":%1,\"source\":%2}").arg(json_string(row.narration), json_string(row.source)));
    }
    return QStringLiteral("{\"file\":%1,\"method\":%2,\"error\":%3,\"rows\":[%4]}")
        .arg(json_string(shown(result.file)), json_text_or_null(result.method), json_text_or_null(result.error),
             rows.join(QLatin1Char(',')));
}

int run_invoice(const QStringList& arguments, QIODevice& out, QIODevice& err)
{
    QCommandLineParser parser;
    const Scan scan = scan_arguments(parser, arguments, {value_option("format"), value_option("password")},
                                     {{QStringLiteral("format"), QStringLiteral(" (json or csv)")}});
    if (scan.help) {
        write(out, QString::fromLatin1(kUsage));
        return 0;
    }
    if (!scan.error.isEmpty())
        return usage_error(err, scan.error);
    const QString format = output_format(parser);
    if (format != QLatin1String("json") && format != QLatin1String("csv"))
        return usage_error(err, QStringLiteral("unknown format '%1' (json or csv)").arg(format));
    std::optional<QString> password;
    if (parser.isSet(QStringLiteral("password")))
        password = parser.value(QStringLiteral("password"));
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        return usage_error(err, QStringLiteral("invoice needs at least one FILE"));

    std::vector<InvoiceFileResult> results;
    bool any_failed = false;
    for (const QString& path : files) {
        results.push_back(read_invoice_file(path, password, err));
        if (!results.back().error.isNull()) {
            any_failed = true;
            write(err, QStringLiteral("%1: %2\n").arg(shown(path), results.back().error));
        }
    }
    if (format == QLatin1String("csv")) {
        purchase_invoice::PurchaseInvoices all;
        for (const InvoiceFileResult& result : results)
            all += result.rows;
        out.write(purchase_invoice::purchase_invoices_csv(all));
    } else {
        QStringList files_json;
        for (const InvoiceFileResult& result : results)
            files_json.append(invoice_json(result));
        write(out, QStringLiteral("{\"files\":[%1]}\n").arg(files_json.join(QLatin1Char(','))));
    }
    return any_failed ? 1 : 0;
}

// The rows of every invoice file, as the window holds them after an import;
// the first file that cannot be read fails the whole command, as it fails
// the window's import.
purchase_invoice::PurchaseInvoices read_invoice_rows(const TallyOptions& options, QIODevice& err)
{
    purchase_invoice::PurchaseInvoices rows;
    for (const QString& path : options.files) {
        const InvoiceFileResult result = read_invoice_file(path, options.password, err);
        if (!result.error.isNull())
            throw bank_parser::UserError(QStringLiteral("%1: %2").arg(shown(path), result.error));
        write(err, QStringLiteral("%1: %2 row(s) using %3\n").arg(shown(path)).arg(result.rows.size()).arg(result.method));
        rows += result.rows;
    }
    return purchase_invoice::effective_invoices(rows, options.hsn_as_item_name);
}

purchase_invoice::PurchasePostingSettings invoice_settings(const TallyOptions& options)
{
    purchase_invoice::PurchasePostingSettings settings;
    settings.port = options.port;
    settings.timeout = std::chrono::seconds(options.timeout);
    settings.company = options.company;
    settings.party_ledger = options.party_ledger;
    settings.purchase_ledger = options.purchase_ledger;
    settings.cgst_ledger = options.cgst_ledger;
    settings.sgst_ledger = options.sgst_ledger;
    settings.igst_ledger = options.igst_ledger;
    settings.diagnostic_dir = options.diagnostics;
    return settings;
}

const QStringList& invoice_option_names()
{
    static const QStringList names = {"company",     "party-ledger", "purchase-ledger", "cgst-ledger",
                                      "sgst-ledger", "igst-ledger",  "hsn-as-item-name", "password"};
    return names;
}

bool write_file(const QString& path, const QByteArray& bytes, QIODevice& err)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        write(err, QStringLiteral("Cannot write %1: %2\n").arg(path, file.errorString()));
        return false;
    }
    return true;
}

int run_invoice_xml(const QStringList& arguments, QIODevice& out, QIODevice& err)
{
    const TallyOptions options =
        parse_tally_options(arguments, invoice_option_names() + QStringList{"o", "masters-dir"}, true);
    const purchase_invoice::PurchaseInvoices rows = read_invoice_rows(options, err);
    const purchase_invoice::PurchasePostingSettings settings = invoice_settings(options);
    // As the window's export: the names as typed, trimmed; no purchase ledger is "Purchase Accounts".
    const QString purchase_ledger =
        settings.purchase_ledger.trimmed().isEmpty() ? QStringLiteral("Purchase Accounts") : settings.purchase_ledger.trimmed();
    const QByteArray document =
        purchase_invoice::purchase_invoice_xml(rows, settings.company, settings.party_ledger.trimmed(), purchase_ledger,
                                               settings.cgst_ledger.trimmed(), settings.sgst_ledger.trimmed(),
                                               settings.igst_ledger.trimmed())
            .toUtf8();
    if (!options.masters_dir.isEmpty()) {
        if (!QDir().mkpath(options.masters_dir)) {
            write(err, QStringLiteral("Cannot create %1\n").arg(options.masters_dir));
            return 1;
        }
        const auto steps = purchase_invoice::_purchase_master_steps(rows, settings);
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QString name = QStringLiteral("tally_last_purchase_invoice_masters_%1_%2_request.xml")
                                     .arg(i + 1, 3, 10, QLatin1Char('0'))
                                     .arg(purchase_invoice::_safe_label(steps[i].first));
            if (!write_file(QDir(options.masters_dir).filePath(name), steps[i].second.toUtf8(), err))
                return 1;
        }
        write(err, QStringLiteral("Saved %1 masters request(s) in %2\n").arg(steps.size()).arg(options.masters_dir));
    }
    if (options.output.isEmpty() || options.output == QLatin1String("-")) {
        out.write(document);
        return 0;
    }
    if (!write_file(options.output, document, err))
        return 1;
    write(err, QStringLiteral("Saved purchase invoice TallyPrime XML: %1\n").arg(options.output));
    return 0;
}

int run_invoice_post(const QStringList& arguments, QIODevice& out, QIODevice& err)
{
    const TallyOptions options =
        parse_tally_options(arguments,
                            invoice_option_names() + QStringList{"port", "timeout", "diagnostics", "allow-duplicates"},
                            true);
    const purchase_invoice::PurchaseInvoices rows = read_invoice_rows(options, err);
    if (rows.isEmpty()) {
        write(err, QStringLiteral("Nothing to export: Import or add at least one purchase invoice.\n"));
        return 1;
    }
    purchase_invoice::PurchasePostingCallbacks callbacks;
    callbacks.status = [&err](const QString& status) { write(err, status + QLatin1Char('\n')); };
    callbacks.progress = [&err](int posted, int total, const QString& label) {
        write(err, tally_export::post_progress_text(posted, total, label) + QLatin1Char('\n'));
    };
    purchase_invoice::PurchasePostingSettings settings = invoice_settings(options);
    settings.skip_invoices_in_tally = !options.allow_duplicates;
    const auto result = purchase_invoice::post_purchase_invoices(rows, settings, callbacks);
    const auto report = purchase_invoice::purchase_posting_report(result);
    for (const QString& warning : result.warnings)
        write(err, QStringLiteral("Warning: %1\n").arg(warning));
    write(out, report.title + QLatin1Char('\n') + report.text + QLatin1Char('\n'));
    write(err, report.status + QLatin1Char('\n'));
    return result.failed || result.tally_errors ? 1 : 0;
}

// Runs one TallyPrime command; usage errors exit 2, every other failure 1.
int run_tally_command(int (*command)(const QStringList&, QIODevice&, QIODevice&), const QString& name,
                      const QStringList& arguments, QIODevice& out, QIODevice& err)
{
    for (const QString& arg : arguments) {
        if (arg == QLatin1String("--"))
            break;
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            write(out, QString::fromLatin1(kUsage));
            return 0;
        }
    }
    try {
        return command(arguments, out, err);
    } catch (const UsageError& error) {
        return usage_error(err, QStringLiteral("%1: %2").arg(name, QString::fromStdString(error.what())));
    } catch (const std::exception& error) {
        write(err, QString::fromStdString(error.what()) + QLatin1Char('\n'));
        return 1;
    }
}

} // namespace

int run(const QStringList& arguments, QIODevice& out, QIODevice& err)
{
    if (arguments.isEmpty())
        return usage_error(err, QStringLiteral("no command given"));
    const QString& command = arguments.first();
    if (command == QLatin1String("-h") || command == QLatin1String("--help") || command == QLatin1String("help")) {
        write(out, QString::fromLatin1(kUsage));
        return 0;
    }
    if (command == QLatin1String("--version") || command == QLatin1String("version")) {
        write(out, QStringLiteral("corvane-cli %1\n").arg(QLatin1String(CORVANE_VERSION)));
        return 0;
    }
    if (command == QLatin1String("parse"))
        return run_parse(arguments.mid(1), out, err);
    if (command == QLatin1String("text"))
        return run_text(arguments.mid(1), out, err);
    if (command == QLatin1String("tally-xml"))
        return run_tally_command(run_tally_xml, command, arguments.mid(1), out, err);
    if (command == QLatin1String("post"))
        return run_tally_command(run_post, command, arguments.mid(1), out, err);
    if (command == QLatin1String("companies"))
        return run_tally_command(run_companies, command, arguments.mid(1), out, err);
    if (command == QLatin1String("ledgers"))
        return run_tally_command(run_ledgers, command, arguments.mid(1), out, err);
    if (command == QLatin1String("invoice"))
        return run_invoice(arguments.mid(1), out, err);
    if (command == QLatin1String("invoice-xml"))
        return run_tally_command(run_invoice_xml, command, arguments.mid(1), out, err);
    if (command == QLatin1String("invoice-post"))
        return run_tally_command(run_invoice_post, command, arguments.mid(1), out, err);
    return usage_error(err, QStringLiteral("unknown command '%1'").arg(command));
}

} // namespace cli
