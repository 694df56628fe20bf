// The purchase invoice commands: invoice (item rows), invoice-xml (the
// vouchers, and the masters requests) and invoice-post.
#include "cli_internal.h"

#include <QDir>
#include <QFileInfo>

namespace cli {

namespace {

// A purchase invoice file: a PDF as the purchase window reads it (asking for
// a password on a terminal when one is needed and none was given), any other
// file as invoice text.
InvoiceFileResult read_invoice_file(const QString& path, const std::optional<QString>& given_password,
                                    const std::optional<document_text::OcrSettings>& ocr_settings,
                                    QIODevice& err)
{
    InvoiceFileResult result;
    result.file = path;
    if (name_is_undecodable(path)) {
        result.error = undecodable_name_error();
        return result;
    }
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (info.suffix().toLower() == QLatin1String("pdf")) {
        const document_text::StatusCallback status = status_lines(err, name);
        const auto failure =
            read_with_password(err, name, given_password, [&](const std::optional<QString>& password) {
                auto reading =
                    ocr_settings ? purchase_invoice::parse_purchase_invoice_items_pdf(*ocr_settings, path,
                                                                                      password, status)
                                 : purchase_invoice::parse_purchase_invoice_items_pdf(path, password, status);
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

// The rows of every invoice file, as the window holds them after an import;
// the first file that cannot be read fails the whole command, as it fails
// the window's import.
purchase_invoice::PurchaseInvoices read_invoice_rows(const TallyOptions& options, QIODevice& err)
{
    purchase_invoice::PurchaseInvoices rows;
    const std::optional<document_text::OcrSettings> ocr_settings = ocr_settings_for(options.files);
    for (const QString& path : options.files) {
        const InvoiceFileResult result = read_invoice_file(path, options.password, ocr_settings, err);
        if (!result.error.isNull())
            throw core::UserError(QStringLiteral("%1: %2").arg(shown(path), result.error));
        write(err, QStringLiteral("%1: %2 row(s) using %3\n")
                       .arg(shown(path))
                       .arg(result.rows.size())
                       .arg(result.method));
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
    static const QStringList names = {"company",     "party-ledger", "purchase-ledger",  "cgst-ledger",
                                      "sgst-ledger", "igst-ledger",  "hsn-as-item-name", "password"};
    return names;
}

} // namespace

int run_invoice(const QStringList& arguments, QIODevice& out, QIODevice& err)
{
    QCommandLineParser parser;
    ReaderArguments read;
    if (const std::optional<int> status = scan_reader_arguments(parser, arguments, {}, out, err, read))
        return *status;
    if (read.files.isEmpty())
        return usage_error(err, QStringLiteral("invoice needs at least one FILE"));

    std::vector<InvoiceFileResult> results;
    bool any_failed = false;
    const std::optional<document_text::OcrSettings> ocr_settings = ocr_settings_for(read.files);
    for (const QString& path : read.files) {
        results.push_back(read_invoice_file(path, read.password, ocr_settings, err));
        if (!results.back().error.isNull()) {
            any_failed = true;
            write(err, QStringLiteral("%1: %2\n").arg(shown(path), results.back().error));
        }
        for (const purchase_invoice::InvoiceProblem& problem :
             purchase_invoice::invoice_problems(results.back().rows))
            write(err, QStringLiteral("%1: %2 (no voucher is written for it)\n")
                           .arg(shown(path), problem.describe()));
        for (const QString& warning : purchase_invoice::invoice_warnings(results.back().rows))
            write(err, QStringLiteral("%1: %2\n").arg(shown(path), warning));
    }
    if (read.format == QLatin1String("csv")) {
        purchase_invoice::PurchaseInvoices all;
        for (const InvoiceFileResult& result : results)
            all += result.rows;
        out.write(purchase_invoice::purchase_invoices_csv(all));
    } else {
        QStringList objects;
        for (const InvoiceFileResult& result : results)
            objects.append(invoice_json(result));
        write(out, files_json(objects));
    }
    return any_failed ? 1 : 0;
}

int run_invoice_xml(const QStringList& arguments, QIODevice& out, QIODevice& err)
{
    const TallyOptions options =
        parse_tally_options(arguments, invoice_option_names() + QStringList{"o", "masters-dir"}, true);
    const purchase_invoice::PurchaseInvoices rows = read_invoice_rows(options, err);
    const purchase_invoice::PurchasePostingSettings settings = invoice_settings(options);
    // As the window's export: the names as typed, trimmed; no purchase ledger is "Purchase Accounts".
    const QString purchase_ledger = settings.purchase_ledger.trimmed().isEmpty()
                                        ? QStringLiteral("Purchase Accounts")
                                        : settings.purchase_ledger.trimmed();
    const QByteArray document = purchase_invoice::purchase_invoice_xml(
                                    rows, settings.company, settings.party_ledger.trimmed(), purchase_ledger,
                                    settings.cgst_ledger.trimmed(), settings.sgst_ledger.trimmed(),
                                    settings.igst_ledger.trimmed(), settings.round_off_ledger.trimmed())
                                    .toUtf8();
    if (!options.masters_dir.isEmpty()) {
        if (!QDir().mkpath(options.masters_dir)) {
            write(err, QStringLiteral("Cannot create %1\n").arg(options.masters_dir));
            return 1;
        }
        const QList<purchase_invoice::PurchaseMasterRequest> requests =
            purchase_invoice::purchase_master_requests(rows, settings);
        for (const purchase_invoice::PurchaseMasterRequest& request : requests) {
            if (!write_file(QDir(options.masters_dir).filePath(request.file_name), request.xml.toUtf8(), err))
                return 1;
        }
        write(err, QStringLiteral("Saved %1 masters request(s) in %2\n")
                       .arg(requests.size())
                       .arg(options.masters_dir));
    }
    return write_document(options.output, document, QStringLiteral("purchase invoice TallyPrime XML"), out,
                          err);
}

int run_invoice_post(const QStringList& arguments, QIODevice& out, QIODevice& err)
{
    const TallyOptions options = parse_tally_options(
        arguments, invoice_option_names() + QStringList{"port", "timeout", "diagnostics", "allow-duplicates"},
        true);
    const purchase_invoice::PurchaseInvoices rows = read_invoice_rows(options, err);
    if (rows.isEmpty()) {
        write(err, QStringLiteral("Nothing to export: Import or add at least one purchase invoice.\n"));
        return 1;
    }
    purchase_invoice::PurchasePostingCallbacks callbacks;
    callbacks.status = posting_status_lines(err);
    callbacks.progress = posting_progress_lines(err);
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

} // namespace cli
