// The header readers, the item line grammar and the invoice rows built from text.
#include "purchase_invoice/internal.h"
#include "purchase_invoice/invoice_texts.h"

#include <QTest>

using namespace purchase_invoice;

// Feeds short invoice texts to the purchase invoice readers and compares what comes back, from
// single amounts and header fields up to finished rows. Texts go straight to one reader, such as
// _find_total or _parse_item_line, or through parse_purchase_invoice_text and
// parse_purchase_invoice_items_text, which show the readers working together. A table of cases is
// built in a slot ending in _data and read row by row with QFETCH in the slot of the same name, so
// column names must agree in both. The slots share no state, and none depends on another having
// run.
class TestInvoiceReaders : public QObject
{
    Q_OBJECT

  private slots:
    // Qt Test runs the private slots in the order declared here. A slot ending in _data is not a
    // test itself: it is called first to fill the table for the slot whose name it extends.
    // Renaming one of a pair without the other leaves QFETCH with no data.
    void amounts();
    void amountNearLabelSkipsTheRate();
    void invoiceNumber_data();
    void invoiceNumber();
    void supplier_data();
    void supplier();
    void date_data();
    void date();
    void gstinIsUpperCase();
    void gstinCheckDigit();
    void firstHsn_data();
    void firstHsn();
    void total_data();
    void total();
    void taxes_data();
    void taxes();
    void amountInWords_data();
    void amountInWords();
    void amountInWordsOnTheInvoice_data();
    void amountInWordsOnTheInvoice();
    void invoiceLevelRecord_data();
    void invoiceLevelRecord();
    void ocrLettersInAQuantity();
    void itemLine_data();
    void itemLine();
    void notItemLines_data();
    void notItemLines();
    void units_data();
    void units();
    void fiveItemInvoiceMatchesTheBill();
    void fallbackRow();
    void fallbackRowWithoutAmount();
    void fallbackItemName();
    void score();
    void itemTableByColumns();
    void itemTableShapes_data();
    void itemTableShapes();
};

void TestInvoiceReaders::amounts()
{
    // The point of "Rs." must not become part of the number, and the commas go whatever their
    // grouping: 1,00,000.50 is 100000.5.
    QCOMPARE(_amount("Rs. 1,00,000.50"), 100000.5);
    QCOMPARE(_amount("-12.5"), -12.5);
    // Text without a number gives 0.0, so a caller cannot tell it from a printed zero.
    QCOMPARE(_amount("abc"), 0.0);
    // Runs of no-break spaces and tabs shrink to one blank, but the line break stays, because
    // other readers work line by line.
    QCOMPARE(_clean_text(QStringLiteral("a\u00a0\u00a0b\t\tc\n d")), QStringLiteral("a b c\n d"));
    auto it = AMOUNT_RE.globalMatch("18% of Rs.500 and 1,00,000 x9");
    QStringList found;
    while (it.hasNext())
        found << it.next().captured(1);
    // A number may touch a percent sign or follow the point of "Rs.", but the 9 of "x9" is refused
    // because it is glued to a letter.
    QCOMPARE(found, (QStringList{"18", "500", "1,00,000"}));
}

void TestInvoiceReaders::amountNearLabelSkipsTheRate()
{
    const QList<QRegularExpression> cgst = {_label_amount_pattern(u"\\bcgst\\b")};
    // The 9 before the percent sign is a rate, so the amount is the 90.00 after it.
    QCOMPARE(_last_amount_near("CGST @ 9% 90.00", cgst), 90.0);
    // The same holds when a blank parts the rate from its percent sign.
    QCOMPARE(_last_amount_near("CGST 2.5 % 653.25", cgst), 653.25);
    // With the label printed twice the later amount wins. The SGST line between them does not
    // match the pattern and adds nothing.
    QCOMPARE(_last_amount_near("CGST 45.00\nSGST 45.00\nCGST 50.00", cgst), 50.0);
    // A printed 0.00 is left out of the list, so a zero tax looks the same as no tax.
    QCOMPARE(_amounts_near("CGST 0.00", cgst), QList<double>{});
}

void TestInvoiceReaders::invoiceNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("number");
    QTest::newRow("same line") << "Invoice No. : INV/25-26/118"
                               << "INV/25-26/118";
    // Nothing follows the label on its own line, so the search goes down. The dated line holds
    // digits but is skipped, and A-17 is taken.
    QTest::newRow("next line, dated line passed over") << "Bill No\nDated 12-01-2025\nA-17"
                                                       << "A-17";
    QTest::newRow("one character") << "Bill No: 9"
                                   << "9";
    // Read across the line break, the heading and the address look like "INVOICE No. 45". The door
    // number must lose to the labelled number below.
    QTest::newRow("heading does not take the door number")
        << "TAX INVOICE\nNo. 45, Gandhi Road\nInvoice No: INV-7"
        << "INV-7";
    // "Bill to" must not pass for "Bill No". The result is an empty string, not 625001.
    QTest::newRow("bill to does not take the PIN code") << "Bill to\nM/s Ram & Co, Madurai 625001"
                                                        << "";
    // A GSTIN mixes letters and digits much as an invoice number does. It is stepped over and the
    // search goes on along the same line to X-12.
    QTest::newRow("GSTIN is passed over") << "Invoice No\nGSTIN 33ABCDE1234F1Z5 X-12"
                                          << "X-12";
    QTest::newRow("fallback with a colon") << "Sales Invoice: SI-2201"
                                           << "SI-2201";
    QTest::newRow("nothing") << "Thank you"
                             << "";
    // Both labels share a line, so the number has to come from behind its own label and not from
    // the first "Number" on the line.
    QTest::newRow("order number on the same line is not the invoice's")
        << "Order Number: 403-5567121-2291534 Invoice Number : HYD8-3462731"
        << "HYD8-3462731";
    // The same pair the other way round: taking the last number on the line would fail here.
    QTest::newRow("invoice number before an order number")
        << "Invoice No: KA/778 Order No: 403-1234567-7654321"
        << "KA/778";
    QTest::newRow("serial label") << "Invoice Serial #: ZB-2425-00981"
                                  << "ZB-2425-00981";
    QTest::newRow("bare number label") << "TAX INVOICE\nNumber : 1102/24-25\nDate : 03/05/2024"
                                       << "1102/24-25";
    // Z030 has the shape of an invoice number, so the payment terms line must be recognised by its
    // words and skipped.
    QTest::newRow("payment terms under the label are passed over")
        << "Invoice No.\nPayment Terms Z030\nINV-88"
        << "INV-88";
    // Here the date stands on the label's own line. It is refused and INV-55 is found on the next
    // line.
    QTest::newRow("a date after the label is not the number") << "Invoice No. Dated 12-01-2025\nINV-55"
                                                              << "INV-55";
}

void TestInvoiceReaders::invoiceNumber()
{
    QFETCH(QString, text);
    QFETCH(QString, number);
    QCOMPARE(_find_invoice_no(text), number);
}

void TestInvoiceReaders::supplier_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("supplier");
    // The GSTIN beside the name is cut off, as is the "M/s." in front of it.
    QTest::newRow("M/s with GSTIN") << "M/s. Sri Lakshmi Traders   33ABCDE1234F1Z5\nInvoice No 4"
                                    << "Sri Lakshmi Traders";
    // Headings and the invoice date come first and are skipped. The name line is returned whole,
    // and the town under it is not added.
    QTest::newRow("business word under headings")
        << "TAX INVOICE\nOriginal for buyer\nInvoice Date 12-01-2026\nAnnai Super Mart\nSalem"
        << "Annai Super Mart";
    // "M/s." normally marks a business name, but after "To" it names the buyer, so the first line
    // wins.
    QTest::newRow("buyer's M/s is not the supplier")
        << "Velan Agencies\n12 Bazaar Street\nTo M/s. Ganesh Stores\nInvoice No 5"
        << "Velan Agencies";
    // The buyer mark may also stand on the line above, so the name under "Bill To:" is refused.
    // The supplier line is returned whole, with its town.
    QTest::newRow("M/s under a bill-to heading") << "Bill To:\nM/s. Ganesh Stores\nKumar Traders, Erode"
                                                 << "Kumar Traders, Erode";
    // With no name to be found the answer is the word "Supplier", not an empty string.
    // _find_fallback_item_name knows that word and leaves it out of the item name.
    QTest::newRow("nothing usable") << "TAX INVOICE\n12\nDate 1-1-2026"
                                    << "Supplier";
    // Two columns lie side by side in the text. The name is on the line under "Sold By" and ends
    // at the wide gap, or the buyer's name would be joined to it.
    QTest::newRow("sold by, the buyer's column beside it")
        << "Tax Invoice/Bill of Supply/Cash Memo\nSold By :                          Billing Address :\n"
           "Appario Retail Private Ltd          Om Patra\nBuilding No. 5, Hyderabad      Bhubaneswar"
        << "Appario Retail Private Ltd";
    QTest::newRow("sold by with the name on its line")
        << "Sold By : Cloudtail India Private Limited\nPAN No: AAQCS4259Q"
        << "Cloudtail India Private Limited";
    // Three lines look like business names before the real one: a bare logo word, a numbered
    // footnote with "Services" in it, and a signature line.
    QTest::newRow("no footnote, signature or logo")
        << "HOTEL .\n3. Misc. Services :- laundry and telephone\nDigitally Signed by DS CLOUDTAIL INDIA\n"
           "Residency Towers Private Limited\nGSTIN 36AABCR1234F1Z5"
        << "Residency Towers Private Limited";
}

void TestInvoiceReaders::supplier()
{
    QFETCH(QString, text);
    QFETCH(QString, supplier);
    QCOMPARE(_find_supplier(text), supplier);
}

void TestInvoiceReaders::date_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("date");
    // The manufacturing date comes first in the text, so the label has to decide and not the
    // position.
    QTest::newRow("invoice date beats mfg") << "Mfg 01/01/2026\nBatch 7\nItem list\nInvoice Date 15/01/2026"
                                            << "20260115";
    QTest::newRow("manufacturing date and expiry lose") << invoice_texts::dated_batch_invoice() << "20260310";
    // Both dates have the same label, so nothing but their order can part them, and the first is
    // kept.
    QTest::newRow("equal scores: earlier line") << "Date 02-03-2026\n\n\nDate 05-03-2026"
                                                << "20260302";
    // Eight digits without separators are read as day, month, year: 15 01 2026.
    QTest::newRow("eight digits") << "Invoice Date 15012026"
                                  << "20260115";
    QTest::newRow("month name") << "Dated 5 Jan 2026"
                                << "20260105";
    // 31 February does not exist. That candidate is dropped without ending the search, and the
    // next date on the line is used.
    QTest::newRow("unreadable token dropped") << "Date 31-02-2026 and 01-03-2026"
                                              << "20260301";
    // The year counts for more than the label here: 2019 is far from the 2026 that the test passes
    // in, so the unlabelled date of 2026 wins.
    QTest::newRow("old year loses") << "Date 01-01-2019\n\n\n01-02-2026"
                                    << "20260201";
    QTest::newRow("none") << "no dates here"
                          << "";
    QTest::newRow("month first with a comma") << "Invoice Date: May 03, 2024"
                                              << "20240503";
    // A two-digit year is read as 20xx: 24 becomes 2024.
    QTest::newRow("short month and year") << "Dated 03-May-24"
                                          << "20240503";
    QTest::newRow("points") << "Invoice Date 03.05.2024"
                            << "20240503";
    // Both dates share a line, so a label must count for the date right behind it and not for the
    // whole line.
    QTest::newRow("the invoice date beats the order date on its line")
        << "Order Date: 28.04.2024 Invoice Date: 03.05.2024"
        << "20240503";
}

void TestInvoiceReaders::date()
{
    QFETCH(QString, text);
    QFETCH(QString, date);
    // The year is passed in as a fixed 2026, so the row with the old year gives the same answer
    // whenever the test is run.
    QCOMPARE(_find_date(text, 2026), date);
}

void TestInvoiceReaders::gstinCheckDigit()
{
    // A real GSTIN's check character, and the same with one slip.
    QVERIFY(gstin_check_digit_ok(QStringLiteral("27AAPFU0939F1ZV")));
    // The last character is the check character. V fits the fourteen before it and W does not.
    QVERIFY(!gstin_check_digit_ok(QStringLiteral("27AAPFU0939F1ZW")));
    // A GSTIN has fifteen characters. This one lacks the last and is refused.
    QVERIFY(!gstin_check_digit_ok(QStringLiteral("27AAPFU0939F1Z")));
    // Kept as read, and flagged.
    const PurchaseInvoices rows = parse_purchase_invoice_items_text(
        QStringLiteral(
            "Kumar Traders\nGSTIN: 27AAPFU0939F1ZW\nInvoice No: 5 Date: 03-02-2026\nGrand Total 100.00\n"),
        QStringLiteral("k.pdf"));
    // The wrong character goes through to the row unchanged: nothing tries to correct it.
    QCOMPARE(rows.first().gstin, QStringLiteral("27AAPFU0939F1ZW"));
    // Comparing the whole list also shows that this invoice raises no second warning. The text
    // names both the number and the source file, so the user can find the paper.
    QCOMPARE(invoice_warnings(rows),
             QStringList{QStringLiteral(
                 "GSTIN 27AAPFU0939F1ZW (k.pdf) fails its check digit: compare it with the invoice.")});
}

void TestInvoiceReaders::gstinIsUpperCase()
{
    QCOMPARE(_find_gstin("gstin: 33abcde1234f1z5"), QStringLiteral("33ABCDE1234F1Z5"));
    // Qt's == treats a null and an empty QString as equal, so this accepts either.
    QCOMPARE(_find_gstin("no gstin"), QString());
}

void TestInvoiceReaders::firstHsn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hsn");
    // 2025 and 20250112 have four and eight digits, as HSN codes may, but they begin like a year.
    // The code comes from the item line below.
    QTest::newRow("years passed over") << "2025 20250112\n1604 Tuna Chunks 25 Kg"
                                       << "1604";
    // The cost of passing over years: without an HSN heading, 2008 is taken for a year and the
    // answer is empty.
    QTest::newRow("code beginning 20 passed over") << "2008 Nuts"
                                                   << "";
    // Six digits can be an HSN code too, so a PIN code has to be known by its label or by the town
    // and dash before it. The code found keeps its leading zero, since it is text.
    QTest::newRow("PIN code passed over") << "Chennai - 600001\nPIN: 625001\n0910 Turmeric"
                                          << "0910";
    // With an HSN heading in the text, the phone and door numbers above it are not considered and
    // 3004 is found below.
    QTest::newRow("after the HSN heading") << "Mobile 98765 43210 Door 12345\nHSN/SAC Qty\n3004 5"
                                           << "3004";
}

void TestInvoiceReaders::firstHsn()
{
    QFETCH(QString, text);
    QFETCH(QString, hsn);
    QCOMPARE(_find_first_hsn(text), hsn);
}

void TestInvoiceReaders::total_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("total");
    // "Grand Total" contains "Total", so the plain label above must not settle the matter at
    // 100.00.
    QTest::newRow("grand total") << "Total 100.00\nGrand Total 1,180.00" << 1180.0;
    // Without a label the largest amount is taken. 600001 would be the largest here, so a PIN code
    // must not count as an amount.
    QTest::newRow("largest amount without label") << "Rice 500.00\nOil 1,250.50\nPIN 600001" << 1250.5;
    QTest::newRow("phone number is no total") << "Phone 9876543210\nRice 500.00" << 500.0;
    // The first amount on the line belongs to the round-off. The total is the one behind its own
    // label.
    QTest::newRow("round off then total") << "Round Off 0.40 Total 1,000.00" << 1000.0;
    QTest::newRow("none") << "nothing" << 0.0;
    // A marketplace invoice whose signature's time stamp stands by the total
    // label: the words say which figure is the total.
    QTest::newRow("the words pick the printed total")
        << "TOTAL: 116.54 764.00\nAmount in Words:\nSeven Hundred Sixty-four only\n"
           "Digitally Signed by DS CLOUDTAIL INDIA PRIVATE LIMITED\nTotal Date: 2019.10.05 21:46:58 UTC"
        << 764.0;
    // Ten matches no figure on the invoice, so the words are set aside and the labelled 1,180.00
    // stands.
    QTest::newRow("words no printed figure matches") << "Grand Total 1,180.00\nRupees Ten Only" << 1180.0;
    // The fused cell could yield a figure far larger than the real total. The amount beside the
    // label must win over the largest one.
    QTest::newRow("an OCR-fused cell is no total beside its label")
        << "14.00.26348.421188203.10\nNet Invoice Value 365,125.00" << 365125.0;
    // These words state the tax, 180, so they must not replace the labelled total.
    QTest::newRow("tax in words is not the total")
        << "Grand Total 1,180.00\nTax Amount (in words) : INR One Hundred Eighty Only" << 1180.0;
}

void TestInvoiceReaders::taxes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("cgst");
    QTest::addColumn<double>("sgst");
    QTest::addColumn<double>("igst");
    // The rate appears twice, once glued to the name and once in brackets. Neither 9 may be taken
    // for the tax.
    QTest::newRow("rate glued to the name")
        << "CGST9 (9%) 4,50,000.00\nSGST9 (9%) 4,50,000.00" << 450000.0 << 450000.0 << 0.0;
    // The figure after the rate is the taxable base and the tax is the last one: 12% of
    // 1,39,416.00 is 16,729.92.
    QTest::newRow("base and tax after the rate")
        << "Output IGST@12% 1,39,416.00 16,729.92" << 0.0 << 0.0 << 16729.92;
    // With no percent sign the 9 looks like an amount. The 90.00 after it is the tax.
    QTest::newRow("rate without a percent sign") << "CGST 9 90.00\nSGST 9 90.00" << 90.0 << 90.0 << 0.0;
    QTest::newRow("rate, then on base, then tax") << "IGST @ 18% on 1,000.00 : 180.00" << 0.0 << 0.0 << 180.0;
    // Each name must find its own 25.00 although both stand on one line, and neither may stop at
    // the 2.5 of its rate.
    QTest::newRow("two taxes on one line") << "CGST 2.5% 25.00 SGST 2.5% 25.00" << 25.0 << 25.0 << 0.0;
    // SGST appears in the heading alone. Its tax stays 0.0 and must not pick up the 60.00 from the
    // line below.
    QTest::newRow("a column heading is no tax")
        << "Taxable CGST SGST Amount\nCGST @ 6% 60.00" << 60.0 << 0.0 << 0.0;
}

void TestInvoiceReaders::taxes()
{
    QFETCH(QString, text);
    QFETCH(double, cgst);
    QFETCH(double, sgst);
    QFETCH(double, igst);
    const InvoiceTaxes taxes = _find_taxes(text);
    // QCOMPARE forgives tiny rounding between doubles, but against 0.0 it needs an exact zero. The
    // rows expecting 0.0 therefore show that an absent tax is left untouched.
    QCOMPARE(taxes.cgst, cgst);
    QCOMPARE(taxes.sgst, sgst);
    QCOMPARE(taxes.igst, igst);
}

void TestInvoiceReaders::total()
{
    QFETCH(QString, text);
    QFETCH(double, total);
    QCOMPARE(_find_total(text), total);
}

void TestInvoiceReaders::invoiceLevelRecord_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("taxable");
    QTest::addColumn<double>("cgst");
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("narration");
    // With no taxable label the value is worked back from the total: 1,180 less CGST 90 and SGST
    // 90 leaves 1,000.
    QTest::newRow("taxes, no taxable label") << invoice_texts::totals_only_invoice() << 1000.0 << 90.0
                                             << 1180.0 << "Purchase Invoice GM-55 - Ganesh Medical Stores";
    // Without taxes the taxable value is the total itself. The narration leaves the number out
    // when none was found.
    QTest::newRow("no taxes") << "Ram Stores\nGrand Total 500.00" << 500.0 << 0.0 << 500.0
                              << "Purchase Invoice - Ram Stores";
    // A printed taxable value is used as it stands, and it agrees with the rest: 400 plus IGST 72
    // is 472.
    QTest::newRow("taxable label") << "Ram Stores\nTaxable Value 400.00\nIGST 72.00\nGrand Total 472.00"
                                   << 400.0 << 0.0 << 472.0 << "Purchase Invoice - Ram Stores";
}

void TestInvoiceReaders::invoiceLevelRecord()
{
    QFETCH(QString, text);
    QFETCH(double, taxable);
    QFETCH(double, cgst);
    QFETCH(double, total);
    QFETCH(QString, narration);
    const PurchaseInvoice invoice = parse_purchase_invoice_text(text, "a.pdf");
    QCOMPARE(invoice.taxable, taxable);
    QCOMPARE(invoice.cgst, cgst);
    QCOMPARE(invoice.total, total);
    QCOMPARE(invoice.narration, narration);
    QCOMPARE(invoice.source, QStringLiteral("a.pdf"));
    // This record stands for the whole invoice, so it names no item, unlike the rows from
    // parse_purchase_invoice_items_text.
    QVERIFY(invoice.item_name.isEmpty());
}

void TestInvoiceReaders::itemLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hsn");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("qty");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("total");
    // The order is serial, name, HSN code, quantity with unit, rate, total. "25 Kg" stands before
    // the code and so belongs to the name; the quantity is the 10 after it.
    QTest::newRow("quantity with unit") << "1 Tuna Chunks 25 Kg 1604 10 Kgs 62.00 620.00"
                                        << "Tuna Chunks 25 Kg"
                                        << "1604"
                                        << "Kgs" << 10.0 << 62.0 << 620.0;
    // The 0 after the code is another column and is passed over, so the quantity is 50: 50 × 42.00
    // = 2,100.00. With no unit anywhere, "Nos" is used.
    QTest::newRow("zero first column") << "2. Sugar 1600 0 50 42.00 2,100.00"
                                       << "Sugar"
                                       << "1600"
                                       << "Nos" << 50.0 << 42.0 << 2100.0;
    // "1,234 50" is joined to 1,234.50. The printed total is kept even though 2 × 3 is not that
    // sum.
    QTest::newRow("decimal point read as blank") << "3) Dal 0713 2 3 1,234 50"
                                                 << "Dal"
                                                 << "0713"
                                                 << "Nos" << 2.0 << 3.0 << 1234.5;
    // A quantity of zero is replaced by 1, and the one amount present serves as both rate and
    // total.
    QTest::newRow("no money value, zero quantity") << "4 Nails 7317 0 0 90"
                                                   << "Nails"
                                                   << "7317"
                                                   << "Nos" << 1.0 << 90.0 << 90.0;
    // Letters broke the last cell, leaving 50.00 as the readable part. The total is 1 × 1150 and
    // not 50.
    QTest::newRow("misread thousands") << "5 Cement 2523 1 1150 l,I 50.00"
                                       << "Cement"
                                       << "2523"
                                       << "Nos" << 1.0 << 1150.0 << 1150.0;
    // 100 could pass for a three-digit code, but a unit follows it and a four-digit code comes
    // later. The printed "Pcs" also wins over the "Gm" in the name.
    QTest::newRow("pack size is no HSN") << "6 Turmeric Powder 100 Gm 0910 100 Pcs 35.00 3,500.00"
                                         << "Turmeric Powder 100 Gm"
                                         << "0910"
                                         << "Pcs" << 100.0 << 35.0 << 3500.0;
    // 650 has no unit behind it to mark it as a size, so the longer code after it has to win.
    QTest::newRow("strength is no HSN") << "7 Dolo 650 3004 10 Nos 30.00 300.00"
                                        << "Dolo 650"
                                        << "3004"
                                        << "Nos" << 10.0 << 30.0 << 300.0;
    // With no longer code on the line, three digits are accepted as the HSN code.
    QTest::newRow("three-digit code") << "8 Widget 847 4 12.50 50.00"
                                      << "Widget"
                                      << "847"
                                      << "Nos" << 4.0 << 12.5 << 50.0;
    // No unit follows the quantity, so "1 L" in the name supplies it.
    QTest::newRow("unit from the name") << "9 Milk 1 L 0401 6 60.00 360.00"
                                        << "Milk 1 L"
                                        << "0401"
                                        << "Ltr" << 6.0 << 60.0 << 360.0;
}

void TestInvoiceReaders::ocrLettersInAQuantity()
{
    // "SO PCS": OCR read 50 as letters; the item is kept with its quantity.
    const auto item = _parse_item_line(QStringLiteral("1 Hand Wash 200 ml 3401 SO PCS 539.29 26,964.50"));
    QVERIFY(item);
    QCOMPARE(item->qty, 50.0);
    QCOMPARE(item->unit, QStringLiteral("Pcs"));
    // The repaired quantity fits the line: 50 × 539.29 = 26,964.50.
    QCOMPARE(item->rate, 539.29);
    // The "So" of "Soap" must stay as it is, and a quantity already in digits is not changed.
    QCOMPARE(_ocr_quantity_repaired(QStringLiteral("Soap 10 Pcs")), QStringLiteral("Soap 10 Pcs"));
    QCOMPARE(_ocr_quantity_repaired(QStringLiteral("l2 Nos")), QStringLiteral("12 Nos"));
}

void TestInvoiceReaders::itemLine()
{
    QFETCH(QString, line);
    const auto item = _parse_item_line(line);
    // A failed QVERIFY leaves the function, so an empty optional is not dereferenced below.
    QVERIFY(item.has_value());
    // QTEST compares with the column of that name in the current row.
    QTEST(item->item_name, "name");
    QTEST(item->hsn, "hsn");
    QTEST(item->unit, "unit");
    QTEST(item->qty, "qty");
    QTEST(item->rate, "rate");
    QTEST(item->total, "total");
    // A single line says nothing about tax, so its total counts as the taxable value and the GST
    // stays zero. Invoice rows gain their tax later, as the five-item test shows.
    QCOMPARE(item->taxable, item->total);
    QCOMPARE(item->gst_amount, 0.0);
}

void TestInvoiceReaders::notItemLines_data()
{
    QTest::addColumn<QString>("line");
    // The name has no letters, so the line is more likely an account or phone number than goods.
    QTest::newRow("digits for a name") << "1 12345 67 1604 10 62.00 620.00";
    // From here to the cash row the figures would make a valid item. The word in the name is what
    // rules the line out.
    QTest::newRow("total") << "1 Total 1604 10 62.00 620.00";
    QTest::newRow("cgst") << "2 CGST 9% 1604 10 62.00 620.00";
    QTest::newRow("ifsc") << "3 IFSC code 1234 10 62.00 620.00";
    QTest::newRow("cash") << "4 Cash 1234 10 62.00 620.00";
    // After the code there is a single figure, too few for quantity, rate and total.
    QTest::newRow("too few numbers") << "5 Rice 1006 620.00";
    // The serial number at the start is required, even when the rest of the line reads well.
    QTest::newRow("no serial") << "Rice 1006 10 62.00 620.00";
    // A zero quantity can be mended, as in the Nails row, but without an amount there is nothing
    // to book.
    QTest::newRow("no amount") << "6 Rice 1006 0 0 0";
}

void TestInvoiceReaders::notItemLines()
{
    QFETCH(QString, line);
    QVERIFY(!_parse_item_line(line).has_value());
}

void TestInvoiceReaders::units_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("unit");
    QTest::newRow("mtrs") << "mtrs"
                          << "Mtrs";
    // "mt" is kept apart from "mtrs": one becomes "MT", the other "Mtrs".
    QTest::newRow("mt") << "mt"
                        << "MT";
    QTest::newRow("pcs.") << "pcs."
                          << "Pcs";
    QTest::newRow("l") << "l"
                       << "Ltr";
    QTest::newRow("gms") << "Gms"
                         << "Gms";
    QTest::newRow("kg") << "KG"
                        << "Kgs";
    // A word that is not in the list of units falls back to "Nos".
    QTest::newRow("other") << "box"
                           << "Nos";
}

void TestInvoiceReaders::units()
{
    QFETCH(QString, word);
    QFETCH(QString, unit);
    QCOMPARE(_normalize_unit(word), unit);
    // This and the next line do not use the fetched row, so they are repeated with each one. They
    // show the unit found at the end and in the middle of a name.
    QCOMPARE(_unit_from_item_name(QStringLiteral("Size 5 L")), QStringLiteral("Ltr"));
    QCOMPARE(_unit_from_item_name(QStringLiteral("Rice 25 KG bag")), QStringLiteral("Kgs"));
}

void TestInvoiceReaders::fiveItemInvoiceMatchesTheBill()
{
    const PurchaseInvoices rows =
        parse_purchase_invoice_items_text(invoice_texts::five_item_invoice(), "inv.pdf");
    // Checked first, because a failure leaves the function before rows[0] and rows[4] are reached.
    QCOMPARE(rows.size(), 5);
    QStringList units;
    double taxable = 0;
    double total = 0;
    double cgst = 0;
    for (const PurchaseInvoice& row : rows) {
        // The header fields are copied to each row, so a row can be used without the others.
        QCOMPARE(row.date, QStringLiteral("20260112"));
        QCOMPARE(row.invoice_no, QStringLiteral("INV/25-26/118"));
        QCOMPARE(row.supplier, QStringLiteral("SRI LAKSHMI TRADERS"));
        QCOMPARE(row.gstin, QStringLiteral("33ABCDE1234F1Z5"));
        QCOMPARE(row.source, QStringLiteral("inv.pdf"));
        QCOMPARE(row.gst_percent, 5.0);
        units << row.unit;
        taxable += row.taxable;
        total += row.total;
        cgst += row.cgst;
    }
    QCOMPARE(units, (QStringList{"Kgs", "Nos", "Ltr", "Pcs", "Kgs"}));
    QCOMPARE(rows[0].item_name, QStringLiteral("Tuna Chunks 25 Kg"));
    QCOMPARE(rows[0].narration, QStringLiteral("Purchase Invoice INV/25-26/118 Item 1 - Tuna Chunks 25 Kg"));
    // 5% of 620.00 is 31.00. Half of it, 15.50, is the CGST, and 620 + 31 gives the row total of
    // 651.00.
    QCOMPARE(rows[0].cgst, 15.5);
    QCOMPARE(rows[0].total, 651.0);
    // Sums of doubles pick up small errors, so they are rounded to whole paise and compared as
    // integers.
    QCOMPARE(qRound64(taxable * 100), 2613000);
    QCOMPARE(qRound64(cgst * 100), 65325);
    // The round-off of the bill lands on the last row: the rows add up to the grand total.
    QCOMPARE(qRound64(total * 100), 2743600);
    // 26,130.00 plus 1,306.50 of GST is 27,436.50, but the bill says 27,436.00. The last row takes
    // the missing -0.50 and ends at 14,605.00 instead of 14,605.50.
    QCOMPARE(rows[4].total, 14605.0);

    const PurchaseInvoice whole = parse_purchase_invoice_text(invoice_texts::five_item_invoice());
    // The whole-invoice record keeps the printed total, so its taxable value and GST add up to
    // 0.50 more.
    QCOMPARE(whole.total, 27436.0);
    QCOMPARE(whole.taxable, 26130.0);
    QCOMPARE(whole.gst_amount, 1306.5);
}

void TestInvoiceReaders::fallbackRow()
{
    const PurchaseInvoices rows =
        parse_purchase_invoice_items_text(invoice_texts::totals_only_invoice(), "gm.pdf");
    // When no item can be read, a single row stands for the whole bill.
    QCOMPARE(rows.size(), 1);
    const PurchaseInvoice& row = rows.first();
    QCOMPARE(row.item_name, QStringLiteral("Purchase Item - Ganesh Medical Stores"));
    QCOMPARE(row.unit, QStringLiteral("Nos"));
    QCOMPARE(row.qty, 1.0);
    QCOMPARE(row.cgst, 90.0);
    QCOMPARE(row.sgst, 90.0);
    QCOMPARE(row.gst_amount, 180.0);
    QCOMPARE(row.taxable, 1000.0);
    // The quantity is 1, so the rate equals the taxable value, 1,180 - 180 = 1,000, and not the
    // total with tax.
    QCOMPARE(row.rate, 1000.0);
    QCOMPARE(row.total, 1180.0);
    // No "Item 1" here, unlike the rows read from real item lines.
    QCOMPARE(row.narration, QStringLiteral("Purchase Invoice GM-55 - Purchase Item - Ganesh Medical Stores"));

    const PurchaseInvoices untaxed = parse_purchase_invoice_items_text("Ram Stores\nGrand Total 500.00");
    QCOMPARE(untaxed.first().rate, 500.0);
    QCOMPARE(untaxed.first().taxable, 500.0);
    QCOMPARE(untaxed.first().total, 500.0);
}

void TestInvoiceReaders::fallbackRowWithoutAmount()
{
    const PurchaseInvoices rows = parse_purchase_invoice_items_text("Ram Stores\nThank you");
    // A row comes back even without an amount, so the calls to first() have something to return.
    QCOMPARE(rows.size(), 1);
    // With no amount no item name is made up either, while the fallback row with an amount has
    // one.
    QVERIFY(rows.first().item_name.isEmpty());
    QCOMPARE(rows.first().total, 0.0);
    QCOMPARE(rows.first().taxable, 0.0);
}

void TestInvoiceReaders::fallbackItemName()
{
    QCOMPARE(_find_fallback_item_name("Nothing here", "Sri Lakshmi Traders"),
             QStringLiteral("Purchase Item - Sri Lakshmi Traders"));
    // "Supplier" is what _find_supplier returns when it finds no name, so adding it would tell the
    // user nothing.
    QCOMPARE(_find_fallback_item_name("Nothing here", "Supplier"), QStringLiteral("Purchase Item"));
    // Under the "Particulars" heading the total line is skipped, and the serial "1." is cut from
    // the line that is used.
    QCOMPARE(_find_fallback_item_name("Particulars\nTotal 50\n1. Steel rods assorted"),
             QStringLiteral("Steel rods assorted"));
}

void TestInvoiceReaders::score()
{
    const QString text = invoice_texts::five_item_invoice();
    // A lower score means a better parse. No rows at all costs 1000, so a poor set of rows can
    // still score better than none.
    QCOMPARE(_item_parse_score(text, {}), 1000);
    // Five named rows that add up to the bill: only the bonus.
    QCOMPARE(_item_parse_score(text, parse_purchase_invoice_items_text(text)), -15);
    PurchaseInvoice odd;
    odd.item_name = QStringLiteral("Bank account 123");
    // 100 against a bill of 27,436.00 is both far too low and a small single row. The expected
    // score is 307.
    odd.total = 100.0;
    // Far below the document total (120), one small row (150), a bank word (40), bonus -3.
    QCOMPARE(_item_parse_score(text, {odd}), 120 + 150 + 40 - 3);
}

void TestInvoiceReaders::amountInWords_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<qint64>("paise"); // -1: no amount
    QTest::newRow("hundreds") << "Rupees Seven Hundred Sixty Four Only" << qint64(76400);
    // The "and" ends the rupees: 1,20,500 rupees and 50 paise, not 550 of anything.
    QTest::newRow("lakh and paise") << "INR One Lakh Twenty Thousand Five Hundred and Fifty Paise Only"
                                    << qint64(12050050);
    QTest::newRow("hyphens, rupees after")
        << "Three Lakh Sixty-Five Thousand One Hundred Twenty-Five Rupees Only" << qint64(36512500);
    // 2,50,00,000 rupees are 2,500,000,000 paise, more than a 32-bit int can hold, hence qint64.
    QTest::newRow("crore and lakh") << "Rupees Two Crore Fifty Lakh Only" << qint64(2500000000);
    QTest::newRow("rupees and paise")
        << "Rs. Eleven Thousand Three Hundred Forty Rupees and Ninety Nine Paise Only" << qint64(1134099);
    // Without the word "Rupees" the "and" has to part the two: 764 rupees and 50 paise.
    QTest::newRow("paise with no separator") << "Seven Hundred Sixty Four and Fifty Paise" << qint64(76450);
    QTest::newRow("upper case, lakhs") << "RUPEES NINE LAKHS ONLY" << qint64(90000000);
    // "Hundred" with no number before it counts as one hundred.
    QTest::newRow("a hundred") << "Rupees Hundred Only" << qint64(10000);
    QTest::newRow("no number") << "Rupees Only" << qint64(-1);
    // One unknown word spoils the whole reading. Returning 700 would pass a half-read amount off
    // as the total.
    QTest::newRow("a word that is no number") << "Rupees Seven Hundred Banana Only" << qint64(-1);
    // Paise must stay below one hundred. The amount is refused and not carried over to eleven
    // rupees.
    QTest::newRow("paise of a hundred") << "Ten Rupees and One Hundred Paise" << qint64(-1);
}

void TestInvoiceReaders::amountInWords()
{
    QFETCH(QString, words);
    QFETCH(qint64, paise);
    const std::optional<qint64> read = _amount_in_words_paise(words);
    // An amount read is not negative, so -1 can stand for the empty optional.
    QCOMPARE(read.value_or(-1), paise);
}

void TestInvoiceReaders::amountInWordsOnTheInvoice_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("paise");
    // The words are on the line below their label, and reading must stop before the signature
    // line.
    QTest::newRow("a marketplace invoice")
        << "Total: 647.46 116.54 764.00\nAmount in Words:\nSeven Hundred Sixty-four only\n"
           "Digitally Signed by DS CLOUDTAIL\nDate: 2019.10.05 21:46:58 UTC"
        << qint64(76400);
    // Other text follows the label on its line, so the words have to be looked for one line
    // further down.
    QTest::newRow("a Tally bill")
        << "Amount Chargeable (in words) E. & O.E\nINR Three Lakh Sixty Five Thousand One "
           "Hundred Twenty Five Only\nNet Invoice Value 365,125.00"
        << qint64(36512500);
    // There is no "in words" label here; the line is recognised by its opening "Rupees".
    QTest::newRow("rupees on the line")
        << "Grand Total 1,902.56\nRupees One Thousand Nine Hundred Two and Fifty Six "
           "Paise Only"
        << qint64(190256);
    // The total in figures does not count, and a line of ordinary words is not taken for an
    // amount.
    QTest::newRow("none printed") << "Grand Total 1,902.56\nThank you for your business" << qint64(-1);
}

void TestInvoiceReaders::amountInWordsOnTheInvoice()
{
    QFETCH(QString, text);
    QFETCH(qint64, paise);
    QCOMPARE(_find_amount_in_words(text).value_or(-1), paise);
}

// The guiless main sets up a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestInvoiceReaders)
void TestInvoiceReaders::itemTableByColumns()
{
    // A marketplace table as the text layer lays it out: headings run
    // together by narrow gaps, a tax on each line, the HSN code under the
    // description.
    const QString text = "Sl. Description                   Unit Price Qty Net Amount  Tax Rate Tax Type Tax "
                         "Amount Total Amount\n"
                         "1 USB Keyboard Slim                    7.00     2      14.00     18%  IGST         "
                         "     2.52      16.52\n"
                         "    HSN:8473\n"
                         "2 Ball Pen Blue Box                   83.50     2     167.00     18%  IGST         "
                         "   30.06      197.06\n"
                         "    HSN:9608\n"
                         "TOTAL:                                                                             "
                         "   32.58      213.58\n";
    const QList<InvoiceItem> items = _parse_item_table(text);
    // The HSN lines belong to the item above them and the TOTAL line is no item, so five lines
    // under the heading give two items.
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0].item_name, QStringLiteral("USB Keyboard Slim"));
    QCOMPARE(items[0].hsn, QStringLiteral("8473"));
    QCOMPARE(items[0].qty, 2.0);
    QCOMPARE(items[0].rate, 7.0);
    QCOMPARE(items[0].taxable, 14.0);
    // The tax type column says which tax the amount is: 18% of 14.00 is 2.52, stored as IGST, and
    // 14.00 + 2.52 makes the total of 16.52.
    QCOMPARE(items[0].igst, 2.52);
    QCOMPARE(items[0].total, 16.52);
    QCOMPARE(items[1].igst, 30.06);
    QCOMPARE(items[1].hsn, QStringLiteral("9608"));
}

void TestInvoiceReaders::itemTableShapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("qty");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("taxable");
    // Holds the sum of the three taxes, since the rows differ in which of them they print.
    QTest::addColumn<double>("taxes");
    // An airline's row whose figures wrapped onto the next line.
    QTest::newRow("a figure wrapped under its row")
        << QStringLiteral("Description            SAC       Taxable Value    IGST      Total\n"
                          "Air Travel and         996425    10,800.0         540.00    11,340.00\n"
                          "related services                 0\n"
                          "Grand Total                                                 11,340.00\n")
        << "Air Travel and related services" << 1.0 << 10800.0 << 10800.0 << 540.0;
    // A hotel's lines with their own CGST and SGST columns.
    QTest::newRow("tax columns on every line")
        << QStringLiteral(
               "Particulars        SAC       Qty   Rate       Taxable     CGST      SGST      Amount\n"
               "Room Charges       996311    2     4,500.00   9,000.00    540.00    540.00    10,080.00\n"
               "Total                                                                        10,080.00\n")
        << "Room Charges" << 2.0 << 4500.0 << 9000.0 << 1080.0;
    // OCR read 539.29 as 639.29; fifty of them make the value printed.
    QTest::newRow("one OCR slip in the rate")
        << QStringLiteral("Sl   Description of Goods     HSN       Qty       Rate        Amount\n"
                          "1    Hand Wash 200 ml         3401      50 Pcs    639.29      26,964.50\n")
        << "Hand Wash 200 ml" << 50.0 << 539.29 << 26964.5 << 0.0;
    // 50 × 110.00 is 5,500.00, and less the discount of 250.00 it is 5,250.00. The discount
    // explains the gap, so the rate must stay 110.00. In the row before, nothing explains it and
    // the rate is replaced by 26,964.50 / 50 = 539.29.
    QTest::newRow("a discount column")
        << QStringLiteral("Sl   Item            HSN     Qty       Rate      Disc      Taxable Value\n"
                          "1    Toor Dal        0713    50 Kgs    110.00    250.00    5,250.00\n")
        << "Toor Dal" << 50.0 << 110.0 << 5250.0 << 0.0;
}

void TestInvoiceReaders::itemTableShapes()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(double, qty);
    QFETCH(double, rate);
    QFETCH(double, taxable);
    QFETCH(double, taxes);
    const QList<InvoiceItem> items = _parse_item_table(text);
    // Wrapped lines and total lines must not become items of their own.
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0].item_name, name);
    // The airline's table has no quantity or rate column: the quantity becomes 1 and the rate the
    // taxable value.
    QCOMPARE(items[0].qty, qty);
    QCOMPARE(items[0].rate, rate);
    QCOMPARE(items[0].taxable, taxable);
    // For the hotel row this is 540 + 540 = 1,080. The sum does not show which tax took which
    // amount.
    QCOMPARE(items[0].cgst + items[0].sgst + items[0].igst, taxes);
}

#include "test_invoice_readers.moc"
