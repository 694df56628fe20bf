#include "cli/cli.h"

#include "bank_parser/bank_parser.h"
#include "bank_parser/excel_statement.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace cli {

namespace {

const char* const kUsage =
    "Usage: corvane-cli parse [--format json|csv] FILE...\n"
    "\n"
    "Reads bank statements and writes their transaction rows.\n"
    "\n"
    "Commands:\n"
    "  parse            read each FILE and write its rows\n"
    "\n"
    "Options of parse:\n"
    "  --format FORMAT  json (default) or csv\n"
    "  -h, --help       show this text\n"
    "\n"
    "A file is read as statement text unless its extension is .pdf, .xlsx,\n"
    ".xlsm or .csv. JSON output is one object {\"files\":[...]} with, for each\n"
    "file: file, method, layout, error, rows and mismatches.\n"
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

FileResult read_file(const QString& path)
{
    FileResult result;
    result.file = path;
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("pdf")) {
        result.error = QStringLiteral("Reading .%1 files is not supported yet.").arg(suffix);
        return result;
    }
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm") || suffix == QLatin1String("csv")) {
        // One file's failure is that file's error; the other files still run.
        try {
            auto [rows, method] = bank_parser::parse_excel_statement(path);
            result.rows = std::move(rows);
            result.method = method;
        } catch (const bank_parser::UserError& error) {
            result.error = error.message();
        } catch (const std::bad_alloc&) {
            result.error = QStringLiteral("Not enough memory to read the file.");
        }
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
        results.push_back(read_file(path));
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
