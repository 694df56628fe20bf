// The commands that speak to TallyPrime about bank statements: tally-xml
// (the voucher import document), post, and the companies and ledgers it holds.
#include "cli_internal.h"

#include "ai_bank_statement/ai_bank_statement.h"
#include "core/audit.h"
#include "statement_import/statement_file.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <tuple>

namespace cli {

namespace {

bool is_csv(const QString& path)
{
    try {
        return statement_import::statement_file_kind(path).kind == statement_import::StatementKind::Csv;
    } catch (const core::UserError&) {
        return false; // read_file says what is wrong with the file
    }
}

// The rows of all files, in order: a CSV in the export layout as it stands,
// any other file as `parse` reads it. Rows a reader could not read go to
// `skipped`, placed in the combined list. Throws UserError naming the file
// that failed.
core::Transactions read_rows(const QStringList& files, QIODevice& err, core::SkippedRows& skipped)
{
    core::Transactions rows;
    PdfOptions pdf_options;
    pdf_options.ocr_settings = ocr_settings_for(files);
    for (const QString& path : files) {
        if (!name_is_undecodable(path) && is_csv(path)) {
            if (auto exported = read_export_csv(path)) {
                rows.insert(rows.end(), exported->begin(), exported->end());
                continue;
            }
        }
        const FileResult result = read_file(path, pdf_options, err);
        if (!result.error.isNull())
            throw core::UserError(QStringLiteral("%1: %2").arg(shown(path), result.error));
        for (core::SkippedRow row : result.skipped) {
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
        throw core::UserError(QStringLiteral("Cannot open presets %1: %2").arg(path, file.errorString()));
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
bool postable_rows(const TallyOptions& options, QIODevice& err, core::Transactions& postable)
{
    core::SkippedRows unread;
    const core::Transactions rows = read_rows(options.files, err, unread);
    if (rows.empty()) {
        write(err, QStringLiteral(
                       "Nothing to export: Import or add at least one transaction before exporting.\n"));
        return false;
    }
    // The same check as the desktop window's, so that neither road sends rows
    // the audit refuses; rows the reader could not read at all go with them.
    std::vector<core::ExtractionIssue> issues = core::posting_safety_issues(rows);
    for (core::ExtractionIssue issue : core::skipped_row_issues(unread)) {
        issue.row_index = -1; // never read, so no row number: its message says where it is
        issues.push_back(std::move(issue));
    }
    if (!issues.empty()) {
        write(err, QStringLiteral("Unsafe extraction blocked\n") +
                       core::unsafe_extraction_text(issues,
                                                    QStringLiteral("Fix the listed rows before posting.")) +
                       QLatin1Char('\n'));
        return false;
    }
    QList<int> skipped;
    std::tie(postable, skipped) = tally_export::postable_transactions(rows);
    if (!skipped.isEmpty()) {
        QStringList positions;
        for (int position : skipped)
            positions.append(QString::number(position));
        write(
            err,
            QStringLiteral("Skipped rows without an amount: %1\n").arg(positions.join(QStringLiteral(", "))));
    }
    return true;
}

// Refuses rows whose own ledger is the bank ledger; false after writing the
// refusal. The audit has already refused rows without an amount, so the
// rows are numbered as in the input.
bool bank_ledger_stays_apart(const core::Transactions& rows, const QString& bank_ledger, QIODevice& err)
{
    const std::vector<core::ExtractionIssue> issues = core::bank_ledger_issues(rows, bank_ledger);
    if (issues.empty())
        return true;
    write(err, QStringLiteral("Bank ledger on both sides\n") +
                   core::bank_ledger_refusal_text(
                       issues,
                       QStringLiteral("Give these rows another ledger, or change the rule that gave it.")) +
                   QLatin1Char('\n'));
    return false;
}

} // namespace

int run_tally_xml(const QStringList& arguments, QIODevice& out, QIODevice& err)
{
    const TallyOptions options =
        parse_tally_options(arguments,
                            {"company", "bank-ledger", "counter-ledger", "cash-ledger", "presets", "o",
                             "rules", "learn-from-tally", "since", "port"},
                            true);
    const QStringList presets = read_presets(options.presets_file);
    std::optional<RowLedgers> ledgers;
    if (options.row_ledgers.asked())
        ledgers = prepare_row_ledgers(options.row_ledgers, err);
    core::Transactions rows;
    if (!postable_rows(options, err, rows))
        return 1;
    if (ledgers)
        choose_row_ledgers(rows, *ledgers, err);
    if (!bank_ledger_stays_apart(rows, options.bank_ledger, err))
        return 1;
    // Like the desktop export, the names go into the document as typed.
    const QByteArray document =
        tally_export::tally_xml(rows, options.company, options.bank_ledger, options.counter_ledger, presets,
                                options.cash_ledger, ledgers ? ledgers->contra_ledgers : QStringList())
            .toUtf8();
    return write_document(options.output, document, QStringLiteral("TallyPrime XML"), out, err);
}

int run_post(const QStringList& arguments, QIODevice& out, QIODevice& err)
{
    const TallyOptions options = parse_tally_options(
        arguments,
        {"company", "bank-ledger", "counter-ledger", "cash-ledger", "presets", "port", "timeout",
         "diagnostics", "batch-pause-ms", "allow-duplicates", "rules", "learn-from-tally", "since"},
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
    core::Transactions rows;
    if (!postable_rows(options, err, rows))
        return 1;
    if (ledgers)
        choose_row_ledgers(rows, *ledgers, err);
    if (!bank_ledger_stays_apart(rows, options.bank_ledger, err))
        return 1;
    if (ledgers) {
        // Rows on ledgers of their own: which of those are cash or banks is
        // TallyPrime's to say, and posting talks to it anyway.
        settings.contra_ledgers =
            options.row_ledgers.learn
                ? ledgers->contra_ledgers
                : tally_export::contra_ledger_names(tally_export::fetch_tally_ledgers(
                      settings.host, settings.port, settings.timeout, settings.company.trimmed()));
    }

    tally_export::PostingCallbacks callbacks;
    callbacks.status = posting_status_lines(err);
    callbacks.progress = posting_progress_lines(err);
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
    for (const QString& name :
         tally_export::fetch_tally_companies(QStringLiteral("127.0.0.1"), options.port, options.timeout))
        write(out, name + QLatin1Char('\n'));
    return 0;
}

int run_ledgers(const QStringList& arguments, QIODevice& out, QIODevice&)
{
    const TallyOptions options = parse_tally_options(arguments, {"port", "timeout", "company"}, false);
    for (const QString& name : tally_export::fetch_tally_ledgers_xml(
             QStringLiteral("127.0.0.1"), options.port, options.timeout, options.company))
        write(out, name + QLatin1Char('\n'));
    return 0;
}

} // namespace cli
