// Rows as the purchase window shows and exports them.
#include "purchase_invoice/internal.h"

#include "core/internal.h"

namespace purchase_invoice {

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
    static const QStringList fields = {"Date", "Invoice No", "Supplier", "Item Name", "HSN",  "Unit",
                                       "Qty",  "Rate",       "GST %",    "GST Amount", "Taxable", "CGST",
                                       "SGST", "IGST",       "Total",    "Source"};
    return fields;
}

QByteArray purchase_invoices_csv(const PurchaseInvoices& rows)
{
    using bank_parser::_csv_field;
    using bank_parser::csv_number;
    QString out = purchase_export_fields().join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const PurchaseInvoice& row : rows) {
        const QStringList fields = {_csv_field(row.date),       _csv_field(row.invoice_no), _csv_field(row.supplier),
                                    _csv_field(row.item_name),  _csv_field(row.hsn),        _csv_field(row.unit),
                                    csv_number(row.qty),        csv_number(row.rate),       csv_number(row.gst_percent),
                                    csv_number(row.gst_amount), csv_number(row.taxable),    csv_number(row.cgst),
                                    csv_number(row.sgst),       csv_number(row.igst),       csv_number(row.total),
                                    _csv_field(row.source)};
        out += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

} // namespace purchase_invoice
