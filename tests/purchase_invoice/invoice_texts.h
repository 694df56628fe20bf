// Synthetic purchase invoices as their text layer reads.
#pragma once

#include <QString>

namespace invoice_texts {

// A GST tax invoice with five item lines in four units, taxes printed once
// with their rates, a round-off and a grand total (26,130.00 + 5% GST).
inline QString five_item_invoice()
{
    return QStringLiteral("SRI LAKSHMI TRADERS\n"
                          "No. 45, Gandhi Road, Chennai - 600001\n"
                          "GSTIN: 33abcde1234f1z5   Phone: 9876543210\n"
                          "TAX INVOICE\n"
                          "Invoice No. : INV/25-26/118    Invoice Date: 12-01-2026\n"
                          "Bill to: M/s. Ganesh Stores, 12 Market Street, Madurai 625001\n"
                          "Sl  Description  HSN  Qty  Rate  Amount\n"
                          "1 Tuna Chunks 25 Kg 1604 10 Kgs 62.00 620.00\n"
                          "2. Jute Bags 6305 50 Nos 42.00 2,100.00\n"
                          "3 Sunflower Oil 1 L 1512 40 Ltr 150.00 6,000.00\n"
                          "4 Turmeric Powder 100 Gm 0910 100 Pcs 35.00 3,500.00\n"
                          "5 Basmati Rice 1006 100 Kgs 139.10 13,910.00\n"
                          "Sub Total 26,130.00\n"
                          "CGST @ 2.5% 653.25\n"
                          "SGST @ 2.5% 653.25\n"
                          "Round Off -0.50\n"
                          "Grand Total 27,436.00\n"
                          "Bank Details: A/c 1234567890 IFSC SBIN0001234\n");
}

// The supplier introduced by "M/s." at the top.
inline QString ms_supplier_invoice()
{
    return QStringLiteral("M/s. Kaveri Agencies   GSTIN: 29AAACK1234L1Z2\n"
                          "12, Station Road, Mysuru\n"
                          "Invoice No: KA/778  Date: 03-02-2026\n"
                          "1 Wheat Flour 1101 20 Kgs 38.00 760.00\n"
                          "Total: 760.00\n");
}

// The number printed on the line after "Bill No", below a dated line.
inline QString bill_no_next_line_invoice()
{
    return QStringLiteral("Murugan Stores\n"
                          "Bill No\n"
                          "Dated 14-02-2026\n"
                          "B-2291\n"
                          "1 Green Gram 0713 5 Kgs 110.00 550.00\n");
}

// No readable item line; grand total with CGST and SGST at 9%.
inline QString totals_only_invoice()
{
    return QStringLiteral("Ganesh Medical Stores\n"
                          "Invoice No: GM-55   Date: 05/02/2026\n"
                          "Paracetamol tablets, assorted strips\n"
                          "CGST @ 9% 90.00\n"
                          "SGST @ 9% 90.00\n"
                          "Grand Total 1,180.00\n");
}

// A manufacturing date before and an expiry date after the invoice date.
inline QString dated_batch_invoice()
{
    return QStringLiteral("Vel Pharma Distributors\n"
                          "Manufacturing Date: 02-02-2026\n"
                          "Batch B77\n"
                          "Invoice No: VP-9\n"
                          "Invoice Date: 10-03-2026\n"
                          "Terms apply\n"
                          "Expiry: 01-01-2028\n"
                          "1 Cough Syrup 100 ml 3004 10 Nos 85.00 850.00\n");
}

} // namespace invoice_texts
