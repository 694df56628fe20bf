// Rows as the purchase window shows and exports them.
#include "internal.h"

#include "core/transaction.h"

namespace purchase_invoice {

// Works on a copy, so the caller's rows keep their printed item names. A row whose HSN is blank
// after trimming keeps its own name even with the flag set, so the swap cannot empty a name.
PurchaseInvoices effective_invoices(const PurchaseInvoices& rows, bool use_hsn_as_item_name)
{
    PurchaseInvoices effective = rows;
    if (!use_hsn_as_item_name)
        return effective;
    for (PurchaseInvoice& row : effective) {
        const QString hsn = row.hsn.trimmed();
        if (!hsn.isEmpty())
            row.item_name = hsn;
    }
    return effective;
}

const QStringList& purchase_export_fields()
{
    static const QStringList fields = {"Date", "Invoice No", "Supplier", "Item Name",  "HSN",     "Unit",
                                       "Qty",  "Rate",       "GST %",    "GST Amount", "Taxable", "CGST",
                                       "SGST", "IGST",       "Total",    "Source"};
    return fields;
}

// The cells of a record stand in the order of purchase_export_fields, sixteen names to sixteen
// cells. A field added, dropped or moved here needs the same change at the same position there, or
// values land under the wrong heading.
std::vector<std::vector<core::CsvValue>> purchase_export_records(const PurchaseInvoices& rows)
{
    std::vector<std::vector<core::CsvValue>> records;
    records.reserve(rows.size());
    for (const PurchaseInvoice& row : rows)
        records.push_back({row.date, row.invoice_no, row.supplier, row.item_name, row.hsn, row.unit, row.qty,
                           row.rate, row.gst_percent, row.gst_amount, row.taxable, row.cgst, row.sgst,
                           row.igst, row.total, row.source});
    return records;
}

QByteArray purchase_invoices_csv(const PurchaseInvoices& rows)
{
    return core::records_csv(purchase_export_fields(), purchase_export_records(rows));
}

} // namespace purchase_invoice
