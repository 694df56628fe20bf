// The JSON output of parse and invoice. It is written by hand so that
// members keep the documented order: scripts read it.
#include "cli_internal.h"

#include "ai_bank_statement/ai_bank_statement.h"
#include "core/json_text.h"

#include <cmath>

namespace cli {

namespace {

using core::json_string;

QString json_text_or_null(const QString& text)
{
    return text.isNull() ? QStringLiteral("null") : json_string(text);
}

QString json_number(double value)
{
    // Amounts are finite; JSON has no spelling for anything else.
    return std::isfinite(value) ? core::csv_number(value) : QStringLiteral("null");
}

// The audit's findings on the rows, then the rows the reader could not read.
std::vector<core::ExtractionIssue> file_issues(const core::Transactions& rows,
                                               const core::SkippedRows& skipped)
{
    std::vector<core::ExtractionIssue> issues = core::audit_transactions(rows);
    for (core::ExtractionIssue& issue : core::skipped_row_issues(skipped))
        issues.push_back(std::move(issue));
    return issues;
}

QString issues_json(const core::Transactions& rows, const core::SkippedRows& skipped)
{
    QStringList issues;
    for (const core::ExtractionIssue& issue : file_issues(rows, skipped)) {
        issues.append(QStringLiteral("{\"row\":%1,\"field\":%2,\"message\":%3}")
                          .arg(issue.row_index)
                          .arg(json_string(issue.field), json_string(issue.message)));
    }
    return QStringLiteral("[%1]").arg(issues.join(QLatin1Char(',')));
}

} // namespace

QString to_json(const FileResult& result, bool with_issues)
{
    QStringList rows;
    for (const core::Transaction& row : result.rows) {
        rows.append(
            QStringLiteral("{\"date\":%1,\"narration\":%2,\"reference\":%3,\"debit\":%4,\"credit\":%5,"
                           "\"balance\":%6,\"source\":%7,\"ledger\":%8,\"ledger_from\":%9}")
                .arg(json_string(row.date), json_string(row.narration), json_string(row.reference),
                     json_number(row.debit), json_number(row.credit), json_number(row.balance),
                     json_string(row.source), json_string(row.ledger),
                     json_string(core::ledger_from_text(row.ledger_from))));
    }
    QStringList mismatches;
    for (const core::BalanceMismatch& mismatch : core::balance_mismatches(result.rows))
        mismatches.append(QString::number(mismatch.row_index));
    QString object =
        QStringLiteral(
            "{\"file\":%1,\"method\":%2,\"layout\":%3,\"error\":%4,\"rows\":[%5],\"mismatches\":[%6]")
            .arg(json_string(shown(result.file)), json_text_or_null(result.method),
                 json_text_or_null(result.layout), json_text_or_null(result.error),
                 rows.join(QLatin1Char(',')), mismatches.join(QLatin1Char(',')));
    if (with_issues)
        object += QStringLiteral(",\"issues\":") + issues_json(result.rows, result.skipped);
    return object + QLatin1Char('}');
}

QString invoice_json(const InvoiceFileResult& result)
{
    QStringList rows;
    for (const purchase_invoice::PurchaseInvoice& row : result.rows) {
        rows.append(
            QStringLiteral("{\"date\":%1,\"invoice_no\":%2,\"supplier\":%3,\"gstin\":%4,\"item_name\":%5,"
                           "\"hsn\":%6,\"unit\":%7,")
                .arg(json_string(row.date), json_string(row.invoice_no), json_string(row.supplier),
                     json_string(row.gstin), json_string(row.item_name), json_string(row.hsn),
                     json_string(row.unit)) +
            QStringLiteral("\"qty\":%1,\"rate\":%2,\"gst_percent\":%3,\"gst_amount\":%4,\"taxable\":%5,"
                           "\"cgst\":%6,\"sgst\":%7,\"igst\":%8,\"total\":%9,")
                .arg(json_number(row.qty), json_number(row.rate), json_number(row.gst_percent),
                     json_number(row.gst_amount), json_number(row.taxable), json_number(row.cgst),
                     json_number(row.sgst), json_number(row.igst), json_number(row.total)) +
            QStringLiteral("\"narration\":%1,\"source\":%2,\"printed_total\":%3,\"from_totals\":%4}")
                .arg(json_string(row.narration), json_string(row.source), json_number(row.printed_total),
                     row.from_totals ? QStringLiteral("true") : QStringLiteral("false")));
    }
    // Invoices whose rows do not bill the total they print: no voucher is
    // written for them.
    QStringList problems;
    for (const purchase_invoice::InvoiceProblem& problem : purchase_invoice::invoice_problems(result.rows))
        problems.append(json_string(problem.describe()));
    QStringList warnings;
    for (const QString& warning : purchase_invoice::invoice_warnings(result.rows))
        warnings.append(json_string(warning));
    return QStringLiteral(
               "{\"file\":%1,\"method\":%2,\"error\":%3,\"rows\":[%4],\"problems\":[%5],\"warnings\":[%6]}")
        .arg(json_string(shown(result.file)), json_text_or_null(result.method),
             json_text_or_null(result.error), rows.join(QLatin1Char(',')), problems.join(QLatin1Char(',')),
             warnings.join(QLatin1Char(',')));
}

QString files_json(const QStringList& files)
{
    return QStringLiteral("{\"files\":[%1]}\n").arg(files.join(QLatin1Char(',')));
}

} // namespace cli
