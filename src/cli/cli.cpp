#include "cli/cli.h"

#include "bank_parser/bank_parser.h"
#include "bank_parser/pdf.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <optional>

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
    "Usage: corvane-cli parse [--format json|csv] [--password PW] [--no-ocr] FILE...\n"
    "\n"
    "Reads bank statements and writes their transaction rows.\n"
    "\n"
    "Commands:\n"
    "  parse            read each FILE and write its rows\n"
    "\n"
    "Options of parse:\n"
    "  --format FORMAT  json (default) or csv\n"
    "  --password PW    opening password of every PDF named\n"
    "  --no-ocr         read PDFs from their text layer only, never by OCR\n"
    "  -h, --help       show this text\n"
    "\n"
    "A .pdf file is read as a statement PDF (its text layer, or OCR for scanned\n"
    "pages); a PDF that needs a password, when none was given, asks for it on a\n"
    "terminal and fails otherwise. Other files are read as statement text,\n"
    "except .xlsx, .xlsm and .csv. Progress messages go to standard error.\n"
    "JSON output is one object {\"files\":[...]} with, for each file: file,\n"
    "method, layout, error, rows and mismatches.\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when any file failed,\n"
    "2 for a usage error.\n";

struct FileResult
{
    QString file;
    QString method;  // null when the file failed
    QString layout;  // null when no text parser's rows were taken
    QString error;   // null when the file was read
    bank_parser::Transactions rows;
};

void write(QIODevice& device, const QString& text)
{
    device.write(text.toUtf8());
}

// How PDFs are read: the same for every PDF named on the command line.
struct PdfOptions
{
    std::optional<QString> password;
    bool use_ocr = true;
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

FileResult read_pdf(const QString& path, const PdfOptions& options, QIODevice& err)
{
    FileResult result;
    result.file = path;
    const QString name = QFileInfo(path).fileName();
    const bank_parser::StatusCallback status = [&err, &name](const QString& message) {
        write_now(err, QStringLiteral("%1: %2\n").arg(name, message));
    };
    std::optional<QString> password = options.password;
    for (;;) {
        try {
            const bank_parser::PdfStatement statement = bank_parser::parse_pdf(path, options.use_ocr, password, status);
            result.rows = statement.rows;
            result.method = statement.method;
            if (!statement.layout.isEmpty())
                result.layout = statement.layout;
            return result;
        } catch (const bank_parser::PdfPasswordRequired& error) {
            if (!password && stdin_is_terminal()) {
                password = prompt_password(err, name);
                if (password)
                    continue;
            }
            result.error = error.message();
        } catch (const bank_parser::UserError& error) {
            result.error = error.message();
        } catch (const std::exception& error) {
            result.error = QStringLiteral("Cannot read %1: %2").arg(name, QString::fromLocal8Bit(error.what()));
        }
        return result;
    }
}

FileResult read_file(const QString& path, const PdfOptions& pdf_options, QIODevice& err)
{
    FileResult result;
    result.file = path;
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return read_pdf(path, pdf_options, err);
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm") || suffix == QLatin1String("csv")) {
        result.error = QStringLiteral("Reading .%1 files is not supported yet.").arg(suffix);
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
        return result;
    }
    // Invalid UTF-8 turns into replacement characters; it never stops the read.
    const QString text = QString::fromUtf8(file.readAll());
    QString layout;
    result.rows = bank_parser::parse_statement_text(text, info.fileName(), &layout);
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

QString to_json(const FileResult& result)
{
    QStringList rows;
    for (const bank_parser::Transaction& row : result.rows) {
        rows.append(QStringLiteral("{\"date\":%1,\"narration\":%2,\"reference\":%3,\"debit\":%4,\"credit\":%5,"
                                   "\"balance\":%6,\"source\":%7}")
                        .arg(json_string(row.date), json_string(row.narration), json_string(row.reference),
                             json_number(row.debit), json_number(row.credit), json_number(row.balance),
                             json_string(row.source)));
    }
    QStringList mismatches;
    for (const bank_parser::BalanceMismatch& mismatch : bank_parser::balance_mismatches(result.rows))
        mismatches.append(QString::number(mismatch.row_index));
    return QStringLiteral("{\"file\":%1,\"method\":%2,\"layout\":%3,\"error\":%4,\"rows\":[%5],\"mismatches\":[%6]}")
        .arg(json_string(result.file), json_text_or_null(result.method), json_text_or_null(result.layout),
             json_text_or_null(result.error), rows.join(QLatin1Char(',')), mismatches.join(QLatin1Char(',')));
}

int usage_error(QIODevice& err, const QString& message)
{
    write(err, QStringLiteral("corvane-cli: %1\n\n").arg(message));
    write(err, QString::fromLatin1(kUsage));
    return 2;
}

int run_parse(const QStringList& arguments, QIODevice& out, QIODevice& err)
{
    QString format = QStringLiteral("json");
    PdfOptions pdf_options;
    QStringList files;
    bool options_done = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (!options_done && (arg == QLatin1String("-h") || arg == QLatin1String("--help"))) {
            write(out, QString::fromLatin1(kUsage));
            return 0;
        }
        if (!options_done && arg == QLatin1String("--")) {
            options_done = true;
        } else if (!options_done && (arg == QLatin1String("--format") || arg.startsWith(QLatin1String("--format=")))) {
            if (arg.contains(QLatin1Char('='))) {
                format = arg.section(QLatin1Char('='), 1);
            } else if (i + 1 < arguments.size()) {
                format = arguments[++i];
            } else {
                return usage_error(err, QStringLiteral("--format needs a value (json or csv)"));
            }
            if (format != QLatin1String("json") && format != QLatin1String("csv"))
                return usage_error(err, QStringLiteral("unknown format '%1' (json or csv)").arg(format));
        } else if (!options_done && (arg == QLatin1String("--password") || arg.startsWith(QLatin1String("--password=")))) {
            if (arg.contains(QLatin1Char('='))) {
                pdf_options.password = arg.section(QLatin1Char('='), 1);
            } else if (i + 1 < arguments.size()) {
                pdf_options.password = arguments[++i];
            } else {
                return usage_error(err, QStringLiteral("--password needs a value"));
            }
        } else if (!options_done && arg == QLatin1String("--no-ocr")) {
            pdf_options.use_ocr = false;
        } else if (!options_done && arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            return usage_error(err, QStringLiteral("unknown option '%1'").arg(arg));
        } else {
            files.append(arg);
        }
    }
    if (files.isEmpty())
        return usage_error(err, QStringLiteral("parse needs at least one FILE"));

    std::vector<FileResult> results;
    bool any_failed = false;
    for (const QString& path : files) {
        results.push_back(read_file(path, pdf_options, err));
        if (!results.back().error.isNull()) {
            any_failed = true;
            write(err, QStringLiteral("%1: %2\n").arg(path, results.back().error));
        }
    }

    if (format == QLatin1String("csv")) {
        bank_parser::Transactions all;
        for (const FileResult& result : results)
            all.insert(all.end(), result.rows.begin(), result.rows.end());
        out.write(bank_parser::transactions_csv(all));
    } else {
        QStringList files_json;
        for (const FileResult& result : results)
            files_json.append(to_json(result));
        write(out, QStringLiteral("{\"files\":[%1]}\n").arg(files_json.join(QLatin1Char(','))));
    }
    return any_failed ? 1 : 0;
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
    if (command == QLatin1String("parse"))
        return run_parse(arguments.mid(1), out, err);
    return usage_error(err, QStringLiteral("unknown command '%1'").arg(command));
}

} // namespace cli
