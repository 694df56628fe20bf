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
    QList<QList<qsizetype>> members;
    QList<double> sums;
    QList<double> printed;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const InvoiceGroupKey key = _invoice_group_key(rows[i], party_ledger);
        qsizetype at = keys.indexOf(key);
        if (at < 0) {
            at = keys.size();
            keys.append(key);
            first_rows.append(i);
            members.append(QList<qsizetype>());
            sums.append(0.0);
            printed.append(0.0);
        }
        members[at].append(i);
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
        problem.rows = members[g];
        problem.adds_to = adds_to;
        problem.printed = printed[g];
        problem.message = QStringLiteral("items and taxes add to %1; the invoice says %2")
                              .arg(core::_indian_amount(adds_to), core::_indian_amount(printed[g]));
        problems.append(problem);
    }
    return problems;
}

bool gstin_check_digit_ok(const QString& gstin)
{
    // The fifteenth character checks the first fourteen: each character's
    // value in base 36, every second one doubled, the product's base-36
    // digits added up; the check character makes the sum a multiple of 36.
    static const QString digits = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const QString upper = gstin.trimmed().toUpper();
    if (upper.size() != 15)
        return false;
    int sum = 0;
    for (qsizetype i = 0; i < 14; ++i) {
        const qsizetype value = digits.indexOf(upper[i]);
        if (value < 0)
            return false;
        const int product = int(value) * (i % 2 == 0 ? 1 : 2);
        sum += product / 36 + product % 36;
    }
    return upper[14] == digits[(36 - sum % 36) % 36];
}

QStringList invoice_warnings(const PurchaseInvoices& rows)
{
    QStringList warnings;
    QStringList seen;
    for (const PurchaseInvoice& row : rows) {
        const QString gstin = row.gstin.trimmed().toUpper();
        if (gstin.isEmpty() || seen.contains(gstin))
            continue;
        seen.append(gstin);
        // Kept as read: a misread character or a wrong GSTIN on the bill is
        // for the accountant to see, not for the reader to drop.
        if (!gstin_check_digit_ok(gstin))
            warnings.append(
                QStringLiteral("GSTIN %1 (%2) fails its check digit: compare it with the invoice.")
                    .arg(gstin, row.source.isEmpty() ? row.supplier : row.source));
    }
    return warnings;
}

} // namespace purchase_invoice
