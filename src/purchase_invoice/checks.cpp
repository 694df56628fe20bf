// Whether the rows of each invoice bill what the invoice prints. A purchase
// voucher credits the supplier with the rows' sum: a misread figure there
// goes straight into the supplier's account and the tax credit.
#include "internal.h"

#include "core/field_readers.h"

#include <algorithm>
#include <cmath>

namespace purchase_invoice {

QString InvoiceProblem::describe() const
{
    QString invoice = invoice_no.trimmed().isEmpty() ? QStringLiteral("Invoice at row %1").arg(first_row + 1)
                                                     : QStringLiteral("Invoice %1").arg(invoice_no.trimmed());
    if (!source.trimmed().isEmpty())
        invoice += QStringLiteral(" (%1)").arg(source.trimmed());
    return QStringLiteral("%1: %2").arg(invoice, message);
}

QList<InvoiceProblem> invoice_problems(const PurchaseInvoices& rows, const QString& party_ledger)
{
    QList<InvoiceProblem> problems;
    QList<InvoiceGroupKey> keys;
    QList<qsizetype> first_rows;
    QList<double> sums;
    QList<double> printed;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const InvoiceGroupKey key = _invoice_group_key(rows[i], party_ledger);
        qsizetype at = keys.indexOf(key);
        if (at < 0) {
            at = keys.size();
            keys.append(key);
            first_rows.append(i);
            sums.append(0.0);
            printed.append(0.0);
        }
        sums[at] += _row_amount(rows[i]);
        // Every row of a read invoice carries the same printed total; a row
        // added by hand carries none and does not unset it.
        printed[at] = std::max(printed[at], rows[i].printed_total);
    }
    for (qsizetype g = 0; g < keys.size(); ++g) {
        const double adds_to = core::_round2(sums[g]);
        if (printed[g] <= 0.0 || std::llround(adds_to * 100.0) == std::llround(printed[g] * 100.0))
            continue;
        InvoiceProblem problem;
        const PurchaseInvoice& first = rows[first_rows[g]];
        problem.invoice_no = first.invoice_no;
        problem.source = first.source;
        problem.first_row = first_rows[g];
        problem.adds_to = adds_to;
        problem.printed = printed[g];
        problem.message = QStringLiteral("items and taxes add to %1; the invoice says %2")
                              .arg(core::_indian_amount(adds_to), core::_indian_amount(printed[g]));
        problems.append(problem);
    }
    return problems;
}

} // namespace purchase_invoice
