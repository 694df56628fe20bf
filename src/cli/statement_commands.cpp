// The commands that read bank statements: parse (rows) and text (what
// reading a statement PDF starts from).
#include "cli_internal.h"
#include "core/error_text.h"

#include "bank_parser/pdf.h"
#include "document_text/pdf_reading.h"
#include "statement_import/statement_file.h"
#include "statement_import/statement_import.h"

#include <QFileInfo>
#include <algorithm>

namespace cli {

namespace {

QString no_rows_read_reason(const core::Reading& reading, const PdfOptions& options)
{
    // A statement PDF that gave no row is never an empty success: the user
    // would post nothing and think the month was done.
    const int limit = options.ocr_settings ? document_text::_max_tesseract_ocr_pages(*options.ocr_settings)
                                           : document_text::_max_tesseract_ocr_pages();
    if (reading.stopped_by_ocr_page_limit())
        return QStringLiteral(
                   "No row was read: the scan has more than %1 pages, the offline OCR limit. Read it with "
                   "--max-ocr-pages N (or HARROWELL_MAX_OCR_PAGES=N), N at least its page count.")
            .arg(limit);
    if (reading.failed())
        return QStringLiteral("No row was read: the pages could not be read reliably (%1).")
            .arg(reading.label());
    return QStringLiteral("No transaction row could be read from this PDF (%1).").arg(reading.label());
}

} // namespace

FileResult read_file(const QString& path, const PdfOptions& options, QIODevice& err)
{
    FileResult result;
    result.file = path;
    if (name_is_undecodable(path)) {
        result.error = undecodable_name_error();
        return result;
    }
    const QString name = QFileInfo(path).fileName();
    statement_import::PdfImportOptions import_options;
    import_options.use_ocr = options.use_ocr;
    import_options.password = options.password;
    import_options.ai_review = options.ai_review;
    import_options.ocr_settings = options.ocr_settings;
    statement_import::PdfImportCallbacks callbacks;
    callbacks.status = status_lines(err, name);
    // Asked on a terminal only, and only when no password was given.
    if (!options.password && stdin_is_terminal())
        callbacks.ask_password = [&err](const QString& file_name) { return prompt_password(err, file_name); };
    // Our own export is reviewed rows: read as they stand, as post and
    // tally-xml read them, with the ledgers the user set in it.
    callbacks.read_rows = [](const QString& file, const statement_import::StatementFileKind& kind) {
        if (kind.kind == statement_import::StatementKind::Csv) {
            if (std::optional<core::Transactions> exported = read_export_csv(file)) {
                statement_import::StatementRows read;
                read.rows = std::move(*exported);
                read.reading.text = core::TextRoute::ExportCsv;
                return read;
            }
        }
        return statement_import::read_statement_rows(file, kind);
    };
    // What the file holds decides how it is read, whatever its name says.
    statement_import::FileImport read = statement_import::import_file(path, import_options, callbacks);
    result.rows = std::move(read.statement.rows);
    result.skipped = std::move(read.skipped);
    // A file that failed has no method.
    if (read.error.isEmpty())
        result.method = read.statement.method();
    if (!read.statement.layout.isEmpty())
        result.layout = read.statement.layout;
    if (read.unexpected_error)
        result.error = QStringLiteral("Cannot read %1: %2").arg(name, read.error);
    else if (!read.error.isEmpty())
        result.error = read.error;
    else if (result.rows.empty() && read.kind == statement_import::StatementKind::Pdf)
        result.error = no_rows_read_reason(read.statement.reading, options);
    return result;
}

int run_parse(const QStringList& arguments, QIODevice& out, QIODevice& err)
{
    QCommandLineParser parser;
    ReaderArguments read;
    if (const std::optional<int> status = scan_reader_arguments(
            parser, arguments,
            {flag_option("no-ocr"), value_option("max-ocr-pages"), flag_option("audit"), flag_option("ai"),
             value_option("rules"), flag_option("learn-from-tally"), value_option("since"),
             value_option("port"), value_option("company"), value_option("bank-ledger")},
            out, err, read))
        return *status;
    PdfOptions pdf_options;
    pdf_options.password = read.password;
    pdf_options.use_ocr = !parser.isSet(QStringLiteral("no-ocr"));
    pdf_options.ai_review = parser.isSet(QStringLiteral("ai"));
    std::optional<int> max_ocr_pages;
    if (parser.isSet(QStringLiteral("max-ocr-pages"))) {
        bool ok = false;
        const int pages = parser.value(QStringLiteral("max-ocr-pages")).toInt(&ok);
        if (!ok || pages < 0)
            return usage_error(err, QStringLiteral("--max-ocr-pages takes a whole number of pages"));
        max_ocr_pages = pages;
    }
    const bool audit = parser.isSet(QStringLiteral("audit"));
    if (read.files.isEmpty())
        return usage_error(err, QStringLiteral("parse needs at least one FILE"));
    RowLedgerOptions ledgers;
    try {
        ledgers = row_ledger_options(
            [&parser](const char* name) { return parser.isSet(QString::fromLatin1(name)); },
            [&parser](const char* name) { return parser.value(QString::fromLatin1(name)); },
            {"port", "company", "bank-ledger"});
    } catch (const UsageError& error) {
        return usage_error(err, QStringLiteral("parse: %1").arg(core::error_text(error)));
    }
    // Rules and the books are read before any file, so that a broken rules
    // file or an unreachable TallyPrime costs no OCR time.
    std::optional<RowLedgers> chooser;
    if (ledgers.asked()) {
        try {
            chooser = prepare_row_ledgers(ledgers, err);
        } catch (const std::exception& error) {
            write(err, core::error_text(error) + QLatin1Char('\n'));
            return 1;
        }
    }

    // Read once for every file of this run, after the rules and the books.
    pdf_options.ocr_settings = ocr_settings_for(read.files);
    if (pdf_options.ocr_settings && max_ocr_pages)
        pdf_options.ocr_settings->max_ocr_pages = *max_ocr_pages;

    std::vector<FileResult> results;
    bool any_failed = false;
    for (const QString& path : read.files) {
        results.push_back(read_file(path, pdf_options, err));
        if (!results.back().error.isNull()) {
            any_failed = true;
            write(err, QStringLiteral("%1: %2\n").arg(shown(path), results.back().error));
        }
        for (const core::SkippedRow& row : results.back().skipped)
            write(err, QStringLiteral("%1: %2 not read: %3\n").arg(shown(path), row.where, row.reason));
        if (chooser)
            choose_row_ledgers(results.back().rows, *chooser, err, shown(path) + QStringLiteral(": "));
    }

    if (read.format == QLatin1String("csv")) {
        core::Transactions all;
        for (const FileResult& result : results)
            all.insert(all.end(), result.rows.begin(), result.rows.end());
        // A Ledger column comes out when one was asked for, or came in with
        // the rows (our own export, reviewed).
        const bool with_ledgers =
            ledgers.asked() ||
            std::any_of(all.cbegin(), all.cend(), [](const auto& row) { return !row.ledger.isEmpty(); });
        out.write(core::transactions_csv(all, with_ledgers));
    } else {
        QStringList objects;
        for (const FileResult& result : results)
            objects.append(to_json(result, audit));
        write(out, files_json(objects));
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
    if (scan.help)
        return write_usage(out);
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
        write(err, QStringLiteral("%1: %2\n").arg(shown(path), undecodable_name_error()));
        return 1;
    }
    try {
        if (statement_import::statement_file_kind(path).kind != statement_import::StatementKind::Pdf) {
            write(err, QStringLiteral("%1: text reads statement PDFs (.pdf) only.\n").arg(shown(path)));
            return 1;
        }
    } catch (const core::UserError& error) {
        write(err, QStringLiteral("%1: %2\n").arg(shown(path), error.message()));
        return 1;
    }
    const QString name = QFileInfo(path).fileName();
    const document_text::StatusCallback status = status_lines(err, name);
    std::optional<QString> password;
    if (parser.isSet(QStringLiteral("password")))
        password = parser.value(QStringLiteral("password"));
    // Read once: a password asked for reads the file again with the same settings.
    const document_text::OcrSettings settings =
        use_ocr ? document_text::ocr_settings_from_environment() : document_text::OcrSettings();
    const auto failure = read_with_password(err, name, password, [&](const std::optional<QString>& given) {
        const document_text::PdfText text =
            bank_parser::statement_pdf_text(settings, path, use_ocr, given, force_ocr, status);
        write(out, text.text.endsWith(QLatin1Char('\n')) || text.text.isEmpty()
                       ? text.text
                       : text.text + QLatin1Char('\n'));
        write(err, QStringLiteral("%1: method: %2\n").arg(shown(path), text.method()));
    });
    if (!failure)
        return 0;
    write(err, failure->unexpected ? failure->message + QLatin1Char('\n')
                                   : QStringLiteral("%1: %2\n").arg(shown(path), failure->message));
    return 1;
}

} // namespace cli
