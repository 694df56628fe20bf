// Invoice text as a text layer or OCR gives it: reading must never crash or
// hang, every row's figures are numbers, and an invoice that the checks let
// through bills exactly the total it prints.
#include "purchase_invoice/internal.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    purchase_invoice::_parse_item_table(purchase_invoice::_column_text(text));
    const purchase_invoice::PurchaseInvoices rows = purchase_invoice::parse_purchase_invoice_items_text(text);
    if (rows.isEmpty())
        std::abort();
    double billed = 0.0;
    for (const purchase_invoice::PurchaseInvoice& row : rows) {
        for (const double value :
             {row.qty, row.rate, row.taxable, row.cgst, row.sgst, row.igst, row.total, row.printed_total}) {
            if (!std::isfinite(value))
                std::abort();
        }
        billed += purchase_invoice::_row_amount(row);
    }
    purchase_invoice::invoice_warnings(rows);
    const double printed = rows.first().printed_total;
    if (printed > 0.0 && purchase_invoice::invoice_problems(rows).isEmpty() &&
        std::llround(billed * 100.0) != std::llround(printed * 100.0))
        std::abort();
    try {
        purchase_invoice::purchase_invoice_xml(
            rows, QStringLiteral("Co"), QString(), QStringLiteral("Purchase Accounts"),
            QStringLiteral("Input CGST"), QStringLiteral("Input SGST"), QStringLiteral("Input IGST"));
    } catch (const core::UserError&) {
        // A row without a date, a figure past the limit, or an invoice
        // that does not add up: refused with the user's message.
    }
    return 0;
}
