// The masters and purchase vouchers documents.
#include "purchase_invoice/internal.h"
#include "purchase_invoice/invoice_texts.h"

#include "core/transaction.h"

#include <QRegularExpression>
#include <QTest>
#include <QUuid>
#include <cmath>

using namespace purchase_invoice;

namespace {

PurchaseInvoice item_row(const QString& name, const QString& unit, double qty, double rate, double total,
                         const QString& source = QStringLiteral("a.pdf"))
{
    PurchaseInvoice row;
    row.date = QStringLiteral("20250115");
    row.invoice_no = QStringLiteral("INV-1");
    row.supplier = QStringLiteral("A & B Traders");
    row.item_name = name;
    row.unit = unit;
    row.qty = qty;
    row.rate = rate;
    row.taxable = total;
    row.total = total;
    row.source = source;
    row.narration = QStringLiteral("Purchase Invoice INV-1");
    return row;
}

QString guid_of(const QStringList& parts)
{
    return QUuid::createUuidV5(QUuid(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8")),
                               parts.join(QLatin1Char('|')).toUtf8())
        .toString(QUuid::WithoutBraces);
}

int count(const QString& text, const QString& what)
{
    return static_cast<int>(text.count(what));
}

// The signed paise of every AMOUNT directly in a voucher's ledger and
// inventory entries (not in their allocations).
qint64 entry_sum(const QString& voucher)
{
    static const QRegularExpression entry(QStringLiteral(
        "<(?:ALLLEDGERENTRIES|LEDGERENTRIES|ALLINVENTORYENTRIES)\\.LIST>.*?<AMOUNT>(-?[0-9.]+)</AMOUNT>"));
    qint64 sum = 0;
    for (auto it = entry.globalMatch(voucher); it.hasNext();)
        sum += qRound64(it.next().captured(1).toDouble() * 100);
    return sum;
}

} // namespace

class TestInvoiceXml : public QObject
{
    Q_OBJECT

  private slots:
    void mastersDocument();
    void mastersFlagsAndOrder();
    void accountingVoucherDocument();
    void itemInvoiceGroupsRows();
    void groupsAndReferences();
    void identityIsTheInvoiceNotItsFile();
    void amountsThatCannotBePosted_data();
    void amountsThatCannotBePosted();
    void defaultPartyReplacesSuppliers();
    void dateMissing();
    void quantities_data();
    void quantities();
    void taxesMakeTheVoucherMatchTheBill();
    void emptySupplierGetsALedger();
    void invoicesThatDoNotAddUp_data();
    void invoicesThatDoNotAddUp();
    void aRowForTheTaxableValueIsMarked();
    void roundingGoesToItsOwnLedger_data();
    void roundingGoesToItsOwnLedger();
};

void TestInvoiceXml::mastersDocument()
{
    const QString xml = purchase_invoice_masters_xml({item_row("Rice", "Kgs", 10, 62, 620)}, "My & Co");
    const QString expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ENVELOPE><HEADER><TALLYREQUEST>Import "
        "Data</TALLYREQUEST></HEADER>"
        "<BODY><IMPORTDATA><REQUESTDESC><REPORTNAME>All Masters</REPORTNAME><STATICVARIABLES>"
        "<SVCURRENTCOMPANY>My &amp; Co</SVCURRENTCOMPANY></STATICVARIABLES></REQUESTDESC><REQUESTDATA>"
        "<TALLYMESSAGE xmlns:UDF=\"TallyUDF\"><UNIT NAME=\"Kgs\" ACTION=\"Create/Alter\"><NAME>Kgs</NAME>"
        "<FORMALNAME>Kgs</FORMALNAME><ISSIMPLEUNIT>Yes</ISSIMPLEUNIT><DECIMALPLACES>3</DECIMALPLACES></"
        "UNIT></TALLYMESSAGE>"
        "<TALLYMESSAGE xmlns:UDF=\"TallyUDF\"><STOCKGROUP NAME=\"Purchase Items\" ACTION=\"Create/Alter\">"
        "<NAME>Purchase Items</NAME><PARENT></PARENT><ISSUBLEDGER>No</ISSUBLEDGER><ISADDABLE>Yes</ISADDABLE>"
        "<GSTAPPLICABLE>Not Applicable</GSTAPPLICABLE></STOCKGROUP></TALLYMESSAGE>"
        "<TALLYMESSAGE xmlns:UDF=\"TallyUDF\"><STOCKITEM NAME=\"Rice\" "
        "ACTION=\"Create/Alter\"><NAME>Rice</NAME>"
        "<PARENT>Purchase "
        "Items</PARENT><CATEGORY></CATEGORY><BASEUNITS>Kgs</BASEUNITS><GSTAPPLICABLE>Applicable"
        "</GSTAPPLICABLE><COSTINGMETHOD>Avg. Cost</COSTINGMETHOD><VALUATIONMETHOD>Avg. "
        "Price</VALUATIONMETHOD>"
        "</STOCKITEM></TALLYMESSAGE>"
        "<TALLYMESSAGE xmlns:UDF=\"TallyUDF\"><LEDGER NAME=\"Purchase Accounts\" ACTION=\"Create/Alter\">"
        "<NAME>Purchase Accounts</NAME><PARENT>Purchase Accounts</PARENT><ISBILLWISEON>No</ISBILLWISEON>"
        "<AFFECTSSTOCK>Yes</AFFECTSSTOCK></LEDGER></TALLYMESSAGE>"
        "<TALLYMESSAGE xmlns:UDF=\"TallyUDF\"><LEDGER NAME=\"A &amp; B Traders\" ACTION=\"Create/Alter\">"
        "<NAME>A &amp; B Traders</NAME><PARENT>Sundry Creditors</PARENT><ISBILLWISEON>Yes</ISBILLWISEON>"
        "<AFFECTSSTOCK>No</AFFECTSSTOCK></LEDGER></TALLYMESSAGE>"
        "</REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>";
    QCOMPARE(xml, expected);
}

void TestInvoiceXml::mastersFlagsAndOrder()
{
    PurchaseInvoices rows = {item_row("Rice", "Kgs", 1, 1, 1), item_row("Oil", "", 1, 1, 1),
                             item_row("Rice", "Kgs", 1, 1, 1), item_row("", "Box", 1, 1, 1)};
    rows[1].supplier = QStringLiteral("Zed Agencies");
    const QString units =
        purchase_invoice_masters_xml(rows, "C", "Purchase Accounts", "", MasterKinds::only_units());
    QCOMPARE(count(units, "<TALLYMESSAGE"), 2); // Kgs and Nos; the row without an item gives none
    QVERIFY(units.indexOf("NAME=\"Kgs\"") < units.indexOf("NAME=\"Nos\""));
    QVERIFY(!units.contains("STOCKITEM") && !units.contains("LEDGER"));

    const QString all = purchase_invoice_masters_xml(rows, "C");
    const QStringList order = {"<UNIT NAME=\"Kgs\"",
                               "<UNIT NAME=\"Nos\"",
                               "<STOCKGROUP",
                               "<STOCKITEM NAME=\"Oil\"",
                               "<STOCKITEM NAME=\"Rice\"",
                               "<LEDGER NAME=\"Purchase Accounts\"",
                               "<LEDGER NAME=\"A &amp; B Traders\"",
                               "<LEDGER NAME=\"Zed Agencies\""};
    qsizetype at = -1;
    for (const QString& part : order) {
        const qsizetype next = all.indexOf(part);
        QVERIFY2(next > at, qPrintable(part));
        at = next;
    }
    QCOMPARE(count(all, "<STOCKITEM "), 2);

    const QString none = purchase_invoice_masters_xml(rows, "C", "", "", {false, false, false, false, false});
    QVERIFY(none.contains("<REQUESTDATA></REQUESTDATA>"));
    QVERIFY(!purchase_invoice_masters_xml(rows, "C", "").contains("<LEDGER NAME=\"Purchase Accounts\""));
}

void TestInvoiceXml::accountingVoucherDocument()
{
    PurchaseInvoice row;
    row.date = QStringLiteral("15-01-2025");
    row.supplier = QStringLiteral("A & B Traders");
    row.taxable = 500.0;
    row.total = 500.0;
    row.source = QStringLiteral("x.pdf");
    const QString xml =
        purchase_invoice_xml({row}, "Co", "", "Purchase Accounts", "Input CGST", "Input SGST", "Input IGST");
    // The identity is the invoice's content (supplier, date, number, total) and
    // its occurrence, never its file.
    const QString guid =
        guid_of({"corvane-purchase-invoice", "A & B Traders", "20250115", "", "500.00", "1"});
    const QString audit = "<OLDAUDITENTRYIDS.LIST "
                          "TYPE=\"Number\"><OLDAUDITENTRYIDS>-1</OLDAUDITENTRYIDS></OLDAUDITENTRYIDS.LIST>";
    const QString expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ENVELOPE><HEADER><TALLYREQUEST>Import "
        "Data</TALLYREQUEST></HEADER>"
        "<BODY><IMPORTDATA><REQUESTDESC><REPORTNAME>Vouchers</REPORTNAME><STATICVARIABLES>"
        "<SVCURRENTCOMPANY>Co</SVCURRENTCOMPANY></STATICVARIABLES></REQUESTDESC><REQUESTDATA>"
        "<TALLYMESSAGE xmlns:UDF=\"TallyUDF\"><VOUCHER VCHTYPE=\"Purchase\" ACTION=\"Create\" "
        "OBJVIEW=\"Accounting Voucher View\">" +
        audit + "<GUID>" + guid +
        "</GUID><DATE>20250115</DATE>"
        "<VOUCHERTYPENAME>Purchase</VOUCHERTYPENAME><PARTYNAME>A &amp; B Traders</PARTYNAME>"
        "<BASICBASEPARTYNAME>A &amp; B Traders</BASICBASEPARTYNAME><PARTYLEDGERNAME>A &amp; B "
        "Traders</PARTYLEDGERNAME>"
        "<REFERENCE>PINV-20250115-00001</REFERENCE><NARRATION>Purchase Invoice "
        "PINV-20250115-00001</NARRATION>"
        "<EFFECTIVEDATE>20250115</EFFECTIVEDATE><PERSISTEDVIEW>Accounting Voucher View</PERSISTEDVIEW>"
        "<ISINVOICE>No</ISINVOICE>"
        "<ALLLEDGERENTRIES.LIST>" +
        audit +
        "<LEDGERNAME>Purchase Accounts</LEDGERNAME><GSTCLASS/>"
        "<ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE><LEDGERFROMITEM>No</LEDGERFROMITEM><REMOVEZEROENTRIES>No"
        "</REMOVEZEROENTRIES><ISPARTYLEDGER>No</ISPARTYLEDGER><ISLASTDEEMEDPOSITIVE>Yes</"
        "ISLASTDEEMEDPOSITIVE>"
        "<AMOUNT>-500.00</AMOUNT><VATEXPAMOUNT>0.00</VATEXPAMOUNT><BANKALLOCATIONS.LIST></"
        "BANKALLOCATIONS.LIST>"
        "<BILLALLOCATIONS.LIST></BILLALLOCATIONS.LIST></ALLLEDGERENTRIES.LIST>"
        "<ALLLEDGERENTRIES.LIST>" +
        audit +
        "<LEDGERNAME>A &amp; B Traders</LEDGERNAME><GSTCLASS/>"
        "<ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><LEDGERFROMITEM>No</LEDGERFROMITEM><REMOVEZEROENTRIES>No"
        "</REMOVEZEROENTRIES><ISPARTYLEDGER>Yes</ISPARTYLEDGER><ISLASTDEEMEDPOSITIVE>No</"
        "ISLASTDEEMEDPOSITIVE>"
        "<AMOUNT>500.00</AMOUNT><VATEXPAMOUNT>0.00</VATEXPAMOUNT><BANKALLOCATIONS.LIST></"
        "BANKALLOCATIONS.LIST>"
        "<BILLALLOCATIONS.LIST></BILLALLOCATIONS.LIST></ALLLEDGERENTRIES.LIST>"
        "</VOUCHER></TALLYMESSAGE></REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>";
    QCOMPARE(xml, expected);
    // An empty purchase ledger leaves out its entry.
    QVERIFY(!purchase_invoice_xml({row}, "Co", "", "", "", "", "").contains("<ISDEEMEDPOSITIVE>Yes"));
    // The same rows always give the same GUIDs.
    QCOMPARE(
        purchase_invoice_xml({row}, "Co", "", "Purchase Accounts", "Input CGST", "Input SGST", "Input IGST"),
        xml);
}

void TestInvoiceXml::itemInvoiceGroupsRows()
{
    const PurchaseInvoices rows = {item_row("Rice", "Kgs", 10, 24.5, 245),
                                   item_row("Oil", "Ltr", 2.5, 100, 250), item_row("Dal", "", 12, 10, 120)};
    const QString xml =
        purchase_invoice_xml(rows, "Co", "", "Purchase Accounts", "Input CGST", "Input SGST", "Input IGST");
    QCOMPARE(count(xml, "<VOUCHER "), 1);
    QVERIFY(xml.contains("OBJVIEW=\"Invoice Voucher View\""));
    QVERIFY(xml.contains("<ISINVOICE>Yes</ISINVOICE>"));
    QCOMPARE(count(xml, "<LEDGERENTRIES.LIST>"), 1);
    const QString party =
        "<LEDGERENTRIES.LIST><OLDAUDITENTRYIDS.LIST TYPE=\"Number\"><OLDAUDITENTRYIDS>-1</OLDAUDITENTRYIDS>"
        "</OLDAUDITENTRYIDS.LIST><LEDGERNAME>A &amp; B Traders</LEDGERNAME><GSTCLASS/><ISDEEMEDPOSITIVE>No"
        "</ISDEEMEDPOSITIVE><LEDGERFROMITEM>No</LEDGERFROMITEM><REMOVEZEROENTRIES>No</REMOVEZEROENTRIES>"
        "<ISPARTYLEDGER>Yes</ISPARTYLEDGER><ISLASTDEEMEDPOSITIVE>No</ISLASTDEEMEDPOSITIVE><AMOUNT>615.00</"
        "AMOUNT>"
        "<VATEXPAMOUNT>0.00</VATEXPAMOUNT><BANKALLOCATIONS.LIST></BANKALLOCATIONS.LIST><BILLALLOCATIONS.LIST>"
        "<NAME>INV-1</NAME><BILLTYPE>New Ref</BILLTYPE><AMOUNT>615.00</AMOUNT></BILLALLOCATIONS.LIST>"
        "</LEDGERENTRIES.LIST>";
    QVERIFY(xml.contains(party));
    const QString rice =
        "<ALLINVENTORYENTRIES.LIST><STOCKITEMNAME>Rice</STOCKITEMNAME><ISDEEMEDPOSITIVE>Yes</"
        "ISDEEMEDPOSITIVE>"
        "<RATE>24.50/Kgs</RATE><AMOUNT>-245.00</AMOUNT><ACTUALQTY>10 Kgs</ACTUALQTY><BILLEDQTY>10 "
        "Kgs</BILLEDQTY>"
        "<BATCHALLOCATIONS.LIST><GODOWNNAME>Main Location</GODOWNNAME><BATCHNAME>Primary Batch</BATCHNAME>"
        "<DESTINATIONGODOWNNAME>Main Location</DESTINATIONGODOWNNAME><AMOUNT>-245.00</AMOUNT><ACTUALQTY>10 "
        "Kgs"
        "</ACTUALQTY><BILLEDQTY>10 Kgs</BILLEDQTY></BATCHALLOCATIONS.LIST><ACCOUNTINGALLOCATIONS.LIST>"
        "<OLDAUDITENTRYIDS.LIST "
        "TYPE=\"Number\"><OLDAUDITENTRYIDS>-1</OLDAUDITENTRYIDS></OLDAUDITENTRYIDS.LIST>"
        "<LEDGERNAME>Purchase Accounts</LEDGERNAME><GSTCLASS/><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE>"
        "<LEDGERFROMITEM>No</LEDGERFROMITEM><REMOVEZEROENTRIES>No</REMOVEZEROENTRIES><ISPARTYLEDGER>No"
        "</ISPARTYLEDGER><AMOUNT>-245.00</AMOUNT></ACCOUNTINGALLOCATIONS.LIST></ALLINVENTORYENTRIES.LIST>";
    QVERIFY(xml.contains(rice));
    QVERIFY(xml.indexOf("<STOCKITEMNAME>Rice") < xml.indexOf("<STOCKITEMNAME>Oil"));
    QVERIFY(xml.indexOf("<STOCKITEMNAME>Oil") < xml.indexOf("<STOCKITEMNAME>Dal"));
    QVERIFY(xml.contains("<ACTUALQTY>2.5 Ltr</ACTUALQTY>"));
    QVERIFY(xml.contains("<ACTUALQTY>12 Nos</ACTUALQTY>"));
    QCOMPARE(entry_sum(xml), 0);
}

void TestInvoiceXml::groupsAndReferences()
{
    PurchaseInvoice zero = item_row("Salt", "Kgs", 1, 0, 0, "z.pdf");
    zero.taxable = 0;
    PurchaseInvoice unnumbered = item_row("Oil", "Ltr", 1, 10, 10, "c.pdf");
    unnumbered.invoice_no.clear();
    unnumbered.narration.clear();
    const PurchaseInvoices rows = {item_row("Rice", "Kgs", 1, 10, 10, "a.pdf"), zero,
                                   item_row("Rice", "Kgs", 1, 10, 10, "b.pdf"), unnumbered};
    const auto groups = _group_invoices(rows, "");
    QCOMPARE(groups.size(), 4);
    const QString xml = purchase_invoice_xml(rows, "Co", "", "Purchase Accounts", "", "", "");
    // Same number, other file: two vouchers; the zero group gives none but keeps its number.
    QCOMPARE(count(xml, "<VOUCHER "), 3);
    QVERIFY(!xml.contains("Salt"));
    QVERIFY(xml.contains("<REFERENCE>PINV-20250115-00004</REFERENCE>"));
    QVERIFY(xml.contains("<NAME>PINV-20250115-00004</NAME><BILLTYPE>New Ref</BILLTYPE>"));
    QVERIFY(xml.contains("<NARRATION>Purchase Invoice PINV-20250115-00004</NARRATION>"));
    QVERIFY(
        xml.contains(guid_of({"corvane-purchase-invoice", "A & B Traders", "20250115", "", "10.00", "1"})));
    // The same invoice read from two files in one posting: two occurrences.
    QVERIFY(xml.contains(
        guid_of({"corvane-purchase-invoice", "A & B Traders", "20250115", "INV-1", "10.00", "1"})));
    QVERIFY(xml.contains(
        guid_of({"corvane-purchase-invoice", "A & B Traders", "20250115", "INV-1", "10.00", "2"})));
}

void TestInvoiceXml::identityIsTheInvoiceNotItsFile()
{
    // bill.txt posted, then the same invoice as "bill copy.txt": one voucher,
    // which TallyPrime refuses the second time as known.
    PurchaseInvoice bill = item_row("Rice", "Kgs", 1, 10, 10, "bill.txt");
    PurchaseInvoice copy = item_row("Rice", "Kgs", 1, 10, 10, "bill copy.txt");
    const auto guid = [](const QString& xml) {
        const qsizetype at = xml.indexOf("<GUID>");
        return xml.mid(at, xml.indexOf("</GUID>") - at);
    };
    QCOMPARE(guid(purchase_invoice_xml({copy}, "Co", "", "Purchase Accounts", "", "", "")),
             guid(purchase_invoice_xml({bill}, "Co", "", "Purchase Accounts", "", "", "")));
    // The supplier's GSTIN names the supplier when the invoice shows one.
    bill.gstin = QStringLiteral("27AAPFU0939F1ZV");
    QVERIFY(purchase_invoice_xml({bill}, "Co", "", "Purchase Accounts", "", "", "")
                .contains(guid_of(
                    {"corvane-purchase-invoice", "27AAPFU0939F1ZV", "20250115", "INV-1", "10.00", "1"})));
}

void TestInvoiceXml::amountsThatCannotBePosted_data()
{
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("message");
    QTest::newRow("grand total past the limit")
        << 12345678901234567.89 << "Amount at invoice row 1 cannot be written to the paisa.";
    QTest::newRow("not a number") << std::nan("")
                                  << "Amount at invoice row 1 cannot be written to the paisa.";
    QTest::newRow("a return")
        << -247.80
        << "Invoice INV-1 totals -247.80: a return is a Debit Note, not a Purchase. Remove it "
           "from the list and enter the return in TallyPrime.";
}

void TestInvoiceXml::amountsThatCannotBePosted()
{
    QFETCH(double, total);
    QFETCH(QString, message);
    PurchaseInvoice row = item_row("Rice", "Kgs", 1, total, total);
    QString thrown;
    try {
        purchase_invoice_xml({row}, "Co", "", "Purchase Accounts", "", "", "");
    } catch (const core::UserError& error) {
        thrown = error.message();
    }
    QCOMPARE(thrown, message);
}

void TestInvoiceXml::defaultPartyReplacesSuppliers()
{
    PurchaseInvoices rows = {item_row("Rice", "Kgs", 1, 10, 10, "a.pdf"),
                             item_row("Oil", "Ltr", 1, 10, 10, "b.pdf")};
    rows[1].supplier = QStringLiteral("Other Supplier");
    const QString masters = purchase_invoice_masters_xml(rows, "Co", "Purchase Accounts", " Cash Purchases ");
    QCOMPARE(count(masters, "<PARENT>Sundry Creditors</PARENT>"), 1);
    QVERIFY(masters.contains("<LEDGER NAME=\"Cash Purchases\""));
    const QString xml = purchase_invoice_xml(rows, "Co", " Cash Purchases ", "Purchase Accounts", "", "", "");
    QCOMPARE(count(xml, "<PARTYLEDGERNAME>Cash Purchases</PARTYLEDGERNAME>"), 2);
    QVERIFY(!xml.contains("Other Supplier</LEDGERNAME>"));
}

void TestInvoiceXml::dateMissing()
{
    PurchaseInvoice dated = item_row("Rice", "Kgs", 1, 10, 10, "a.pdf");
    PurchaseInvoice undated = item_row("Oil", "Ltr", 1, 10, 10, "b.pdf");
    undated.date.clear();
    try {
        purchase_invoice_xml({dated, undated}, "Co", "", "Purchase Accounts", "", "", "");
        QFAIL("no error for a voucher without a date");
    } catch (const core::UserError& error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Voucher date missing at invoice row 2."));
    }
    undated.date = QStringLiteral("32-13-2025");
    QVERIFY_THROWS_EXCEPTION(core::UserError,
                             purchase_invoice_xml({undated}, "Co", "", "Purchase Accounts", "", "", ""));
}

void TestInvoiceXml::quantities_data()
{
    QTest::addColumn<double>("qty");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 12.0 << ""
                           << "12 Nos";
    QTest::newRow("half") << 0.5 << "Kgs"
                          << "0.5 Kgs";
    QTest::newRow("three decimals") << 0.1234 << "Kgs"
                                    << "0.123 Kgs";
    QTest::newRow("near whole") << 9.99995 << "Ltr"
                                << "10 Ltr";
}

void TestInvoiceXml::quantities()
{
    QFETCH(double, qty);
    QFETCH(QString, unit);
    QFETCH(QString, text);
    QCOMPARE(_quantity(qty, unit), text);
}

void TestInvoiceXml::taxesMakeTheVoucherMatchTheBill()
{
    const PurchaseInvoices rows =
        parse_purchase_invoice_items_text(invoice_texts::five_item_invoice(), "inv.pdf");
    const QString xml =
        purchase_invoice_xml(rows, "Co", "", "Purchase Accounts", "Input CGST", "Input SGST", "Input IGST");
    QCOMPARE(count(xml, "<VOUCHER "), 1);
    QVERIFY(xml.contains(
        "<LEDGERNAME>SRI LAKSHMI TRADERS</LEDGERNAME><GSTCLASS/><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE>"
        "<LEDGERFROMITEM>No</LEDGERFROMITEM><REMOVEZEROENTRIES>No</REMOVEZEROENTRIES><ISPARTYLEDGER>Yes"
        "</ISPARTYLEDGER><ISLASTDEEMEDPOSITIVE>No</ISLASTDEEMEDPOSITIVE><AMOUNT>27436.00</AMOUNT>"));
    QVERIFY(xml.contains(
        "<LEDGERNAME>Input CGST</LEDGERNAME><GSTCLASS/><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE>"
        "<LEDGERFROMITEM>No</LEDGERFROMITEM><REMOVEZEROENTRIES>No</REMOVEZEROENTRIES><ISPARTYLEDGER>No"
        "</ISPARTYLEDGER><ISLASTDEEMEDPOSITIVE>Yes</ISLASTDEEMEDPOSITIVE><AMOUNT>-653.25</AMOUNT>"));
    QVERIFY(xml.contains(
        "<STOCKITEMNAME>Tuna Chunks 25 Kg</STOCKITEMNAME><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE>"
        "<RATE>62.00/Kgs</RATE><AMOUNT>-620.00</AMOUNT>"));
    QVERIFY(!xml.contains("Input IGST"));
    QCOMPARE(entry_sum(xml), 0);

    // Without tax ledgers the taxes stay in the stock value; still balanced.
    const QString untaxed = purchase_invoice_xml(rows, "Co", "", "Purchase Accounts", "", "", "");
    QVERIFY(!untaxed.contains("Input CGST"));
    QVERIFY(untaxed.contains("<AMOUNT>-651.00</AMOUNT>"));
    QCOMPARE(entry_sum(untaxed), 0);

    // An invoice-level row: purchase debit before tax, taxes, supplier credit of the bill.
    PurchaseInvoice whole = parse_purchase_invoice_text(invoice_texts::totals_only_invoice(), "gm.pdf");
    const QString accounting =
        purchase_invoice_xml({whole}, "Co", "", "Purchase Accounts", "Input CGST", "Input SGST", "");
    QVERIFY(accounting.contains("<AMOUNT>-1000.00</AMOUNT>"));
    QVERIFY(accounting.contains("<AMOUNT>1180.00</AMOUNT>"));
    QCOMPARE(count(accounting, "<AMOUNT>-90.00</AMOUNT>"), 2);
    QCOMPARE(entry_sum(accounting), 0);
}

void TestInvoiceXml::emptySupplierGetsALedger()
{
    PurchaseInvoice row = item_row("Rice", "Kgs", 1, 10, 10);
    row.supplier.clear();
    const QString masters = purchase_invoice_masters_xml({row}, "Co");
    const QString xml = purchase_invoice_xml({row}, "Co", "", "Purchase Accounts", "", "", "");
    // The party is a ledger the masters create, never the group "Sundry Creditors".
    QVERIFY(masters.contains("<LEDGER NAME=\"Supplier\""));
    QVERIFY(xml.contains("<PARTYLEDGERNAME>Supplier</PARTYLEDGERNAME>"));
}

void TestInvoiceXml::roundingGoesToItsOwnLedger_data()
{
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("round_off_ledger");
    QTest::addColumn<QString>("stock_amount");
    QTest::addColumn<QString>("round_off_amount"); // empty: no round-off entry
    // 10 Kgs at 249.95: 2,499.50 and 62.49 CGST and SGST make 2,624.48.
    QTest::newRow("rounded up to the rupee") << 2624.50 << "Round Off"
                                             << "-2499.50"
                                             << "-0.02";
    QTest::newRow("rounded down") << 2624.00 << "Round Off"
                                  << "-2499.50"
                                  << "0.48";
    QTest::newRow("no rounding") << 2624.48 << "Round Off"
                                 << "-2499.50"
                                 << "";
    QTest::newRow("more than a rupee is no rounding") << 2630.00 << "Round Off"
                                                      << "-2505.02"
                                                      << "";
    QTest::newRow("no round-off ledger named") << 2624.50 << ""
                                               << "-2499.52"
                                               << "";
}

void TestInvoiceXml::roundingGoesToItsOwnLedger()
{
    QFETCH(double, total);
    QFETCH(QString, round_off_ledger);
    QFETCH(QString, stock_amount);
    QFETCH(QString, round_off_amount);
    PurchaseInvoice row = item_row("Rice", "Kgs", 10, 249.95, 2499.50);
    row.cgst = 62.49;
    row.sgst = 62.49;
    row.gst_amount = 124.98;
    row.gst_percent = 5;
    row.total = total;
    const QString xml = purchase_invoice_xml({row}, "Co", "", "Purchase Accounts", "Input CGST", "Input SGST",
                                             "Input IGST", round_off_ledger);
    QVERIFY2(xml.contains("<RATE>249.95/Kgs</RATE><AMOUNT>" + stock_amount + "</AMOUNT>"), qPrintable(xml));
    QCOMPARE(xml.contains("<LEDGERNAME>Round Off</LEDGERNAME>"), !round_off_amount.isEmpty());
    if (!round_off_amount.isEmpty()) {
        static const QRegularExpression entry(
            QStringLiteral("<LEDGERNAME>Round Off</LEDGERNAME>.*?<AMOUNT>(-?[0-9.]+)</AMOUNT>"));
        QCOMPARE(entry.match(xml).captured(1), round_off_amount);
    }
    QCOMPARE(entry_sum(xml), 0);
    // The ledger is made as a master of its own, under Indirect Expenses.
    const QString masters = purchase_invoice_masters_xml({row}, "Co", "Purchase Accounts", "",
                                                         MasterKinds::only_round_off_ledger(), "Round Off");
    QVERIFY(masters.contains("<LEDGER NAME=\"Round Off\""));
    QVERIFY(masters.contains("<PARENT>Indirect Expenses</PARENT>"));
    QVERIFY(!masters.contains("<STOCKITEM "));
    QVERIFY(!purchase_invoice_masters_xml({row}, "Co", "Purchase Accounts", "", {}, "Round Off")
                 .contains("Round Off"));
}

QTEST_GUILESS_MAIN(TestInvoiceXml)
void TestInvoiceXml::invoicesThatDoNotAddUp_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("printed");
    QTest::addColumn<QString>("problem"); // empty: the invoice adds up
    QTest::newRow("five items, taxes and round-off reach the grand total")
        << invoice_texts::five_item_invoice() << 27436.0 << QString();
    QTest::newRow("totals only: the row is the taxable value")
        << invoice_texts::totals_only_invoice() << 1180.0 << QString();
    // A marketplace bill: the signature's time stamp stands by the total
    // label, the total is printed in words, and an item's figures were
    // misread, so the items reach neither.
    QTest::newRow("items reach neither the figure nor the words")
        << QStringLiteral("Sold By : Cloudtail India Private Limited\nInvoice Number : HYD8-3462731\n"
                          "Invoice Date : 05.10.2019\n"
                          "1 Wireless Mouse 8471 2 Nos 800.00 1,600.00\n"
                          "IGST @ 18% 302.56\n"
                          "TOTAL: 764.00\nAmount in Words:\nSeven Hundred Sixty-four only\n"
                          "Digitally Signed by DS CLOUDTAIL\nDate: 2019.10.05 21:46:58 UTC\n")
        << 764.0 << QStringLiteral("items and taxes add to 1,902.56; the invoice says 764.00");
    QTest::newRow("printed taxable and taxes miss the total")
        << QStringLiteral("Kumar Traders\nInvoice No: KT-9 Date: 03-02-2026\nTaxable Value 1,000.00\n"
                          "CGST @ 9% 90.00\nSGST @ 9% 90.00\nGrand Total 1,280.00\n")
        << 1280.0 << QStringLiteral("items and taxes add to 1,180.00; the invoice says 1,280.00");
}

void TestInvoiceXml::invoicesThatDoNotAddUp()
{
    QFETCH(QString, text);
    QFETCH(double, printed);
    QFETCH(QString, problem);
    const PurchaseInvoices rows = parse_purchase_invoice_items_text(text, QStringLiteral("bill.pdf"));
    for (const PurchaseInvoice& row : rows)
        QCOMPARE(row.printed_total, printed);
    const QList<InvoiceProblem> problems = invoice_problems(rows);
    if (problem.isEmpty()) {
        QVERIFY2(problems.isEmpty(), qPrintable(problems.value(0).message));
        // The voucher credits the supplier with the printed total.
        const QString xml = purchase_invoice_xml(rows, "Co", "", "Purchase Accounts", "Input CGST",
                                                 "Input SGST", "Input IGST");
        QVERIFY(xml.contains(QStringLiteral("<AMOUNT>%1</AMOUNT>").arg(printed, 0, 'f', 2)));
        return;
    }
    QCOMPARE(problems.size(), 1);
    QCOMPARE(problems.first().message, problem);
    QCOMPARE(problems.first().printed, printed);
    try {
        purchase_invoice_xml(rows, "Co", "", "Purchase Accounts", "Input CGST", "Input SGST", "Input IGST");
        QFAIL("a voucher was written for an invoice that does not add up");
    } catch (const core::UserError& error) {
        QVERIFY2(QString::fromUtf8(error.what()).contains(problem), error.what());
        QVERIFY(QString::fromUtf8(error.what()).contains(QStringLiteral("(bill.pdf)")));
    }
    // Rows typed by hand carry no printed total and are not checked.
    PurchaseInvoices typed = rows;
    for (PurchaseInvoice& row : typed)
        row.printed_total = 0.0;
    QVERIFY(invoice_problems(typed).isEmpty());
}

void TestInvoiceXml::aRowForTheTaxableValueIsMarked()
{
    const PurchaseInvoices totals = parse_purchase_invoice_items_text(invoice_texts::totals_only_invoice());
    QCOMPARE(totals.size(), 1);
    QVERIFY(totals.first().from_totals);
    const PurchaseInvoices items = parse_purchase_invoice_items_text(invoice_texts::five_item_invoice());
    for (const PurchaseInvoice& row : items)
        QVERIFY(!row.from_totals);
}

#include "test_invoice_xml.moc"
