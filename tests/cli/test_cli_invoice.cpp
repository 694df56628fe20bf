// corvane-cli invoice, invoice-xml and invoice-post, run in process: invoice
// PDFs drawn by the test, posting over real HTTP to the simulator.
#include "cli/cli.h"
#include "pdf_fixtures.h"
#include "purchase_invoice/invoice_texts.h"
#include "support/sim_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    int code = 0;
    QString out;
    QString err;
    QByteArray bytes; // standard output as written
};

Run run(const QStringList& arguments)
{
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    Run result;
    result.code = cli::run(arguments, out, err);
    result.bytes = out.data();
    result.out = QString::fromUtf8(out.data());
    result.err = QString::fromUtf8(err.data());
    return result;
}

QString write_invoice_pdf(const QTemporaryDir& dir, const QString& name, const QString& text)
{
    const QString path = dir.filePath(name);
    if (!pdf_fixtures::write_text_pdf(path, {text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)}))
        return QString();
    return path;
}

} // namespace

class TestCliInvoice : public QObject
{
    Q_OBJECT

  private slots:
    void invoicePdfAsJson();
    void anInvoiceThatDoesNotAddUpIsRefused();
    void invoiceCsvAndErrors();
    void invoiceXmlWritesMastersAndVouchers();
    void invoicePostCreatesTheBooks();
};

void TestCliInvoice::invoicePdfAsJson()
{
    QTemporaryDir dir;
    const QString pdf = write_invoice_pdf(dir, "five.pdf", invoice_texts::five_item_invoice());
    QVERIFY(!pdf.isEmpty());
    const Run result = run({"invoice", pdf});
    QVERIFY2(result.code == 0, qPrintable(result.err));
    const QJsonObject file =
        QJsonDocument::fromJson(result.out.toUtf8()).object().value("files").toArray().at(0).toObject();
    QCOMPARE(file.value("method").toString(), QStringLiteral("PDF text"));
    QVERIFY(file.value("error").isNull());
    const QJsonArray rows = file.value("rows").toArray();
    QCOMPARE(rows.size(), 5);
    const QJsonObject first = rows.at(0).toObject();
    const QStringList fields = {"date",       "invoice_no", "supplier", "gstin",         "item_name",
                                "hsn",        "unit",       "qty",      "rate",          "gst_percent",
                                "gst_amount", "taxable",    "cgst",     "sgst",          "igst",
                                "total",      "narration",  "source",   "printed_total", "from_totals"};
    QCOMPARE(first.keys().size(), fields.size());
    for (const QString& field : fields)
        QVERIFY2(first.contains(field), qPrintable(field));
    QCOMPARE(first.value("item_name").toString(), QStringLiteral("Tuna Chunks 25 Kg"));
    QCOMPARE(first.value("unit").toString(), QStringLiteral("Kgs"));
    QCOMPARE(first.value("qty").toDouble(), 10.0);
    QCOMPARE(first.value("source").toString(), QStringLiteral("five.pdf"));
    QCOMPARE(first.value("invoice_no").toString(), QStringLiteral("INV/25-26/118"));
    QCOMPARE(first.value("printed_total").toDouble(), 27436.0);
    QCOMPARE(first.value("from_totals").toBool(), false);
    QCOMPARE(file.value("problems").toArray().size(), 0);
}

void TestCliInvoice::anInvoiceThatDoesNotAddUpIsRefused()
{
    QTemporaryDir dir;
    QFile text(dir.filePath("kt.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("Kumar Traders\nInvoice No: KT-9 Date: 03-02-2026\n"
               "1 Jute Bags 6305 50 Nos 42.00 2,100.00\n"
               "CGST @ 2.5% 52.50\nSGST @ 2.5% 52.50\nGrand Total 2,250.00\n");
    text.close();
    const QString problem =
        QStringLiteral("Invoice KT-9 (kt.txt): items and taxes add to 2,205.00; the invoice says 2,250.00");
    const Run read = run({"invoice", text.fileName()});
    QCOMPARE(read.code, 0);
    QVERIFY2(read.err.contains(problem + QStringLiteral(" (no voucher is written for it)")),
             qPrintable(read.err));
    const QJsonObject file =
        QJsonDocument::fromJson(read.out.toUtf8()).object().value("files").toArray().at(0).toObject();
    QCOMPARE(file.value("problems").toArray().at(0).toString(), problem);

    const Run xml = run({"invoice-xml", text.fileName()});
    QCOMPARE(xml.code, 1);
    QVERIFY2(xml.err.contains(problem), qPrintable(xml.err));
    QVERIFY(!xml.out.contains("<VOUCHER"));
}

void TestCliInvoice::invoiceCsvAndErrors()
{
    QTemporaryDir dir;
    QFile text(dir.filePath("gm.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write(invoice_texts::totals_only_invoice().toUtf8());
    text.close();
    const Run csv = run({"invoice", "--format", "csv", text.fileName(), dir.filePath("missing.txt")});
    QCOMPARE(csv.code, 1);
    QVERIFY(csv.bytes.startsWith("\xEF\xBB\xBF"
                                 "Date,Invoice No,Supplier,Item Name,HSN,Unit,Qty,Rate,GST %,"
                                 "GST Amount,Taxable,CGST,SGST,IGST,Total,Source\r\n"));
    QVERIFY(csv.out.contains(",Nos,1.0,1000.0,0.0,180.0,1000.0,90.0,90.0,0.0,1180.0,gm.txt\r\n"));
    QVERIFY(csv.err.contains("missing.txt"));
    QCOMPARE(run({"invoice", "--format", "xml", text.fileName()}).code, 2);
    QCOMPARE(run({"invoice"}).code, 2);
}

void TestCliInvoice::invoiceXmlWritesMastersAndVouchers()
{
    QTemporaryDir dir;
    QFile text(dir.filePath("inv.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write(invoice_texts::five_item_invoice().toUtf8());
    text.close();
    const QString masters = dir.filePath("masters");
    const Run result =
        run({"invoice-xml", "--company", "My Company", "--masters-dir", masters, text.fileName()});
    QVERIFY2(result.code == 0, qPrintable(result.err));
    QVERIFY(result.out.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ENVELOPE>"));
    QCOMPARE(result.out.count("<VOUCHER "), 1);
    QVERIFY(result.out.contains("<LEDGERNAME>Input CGST</LEDGERNAME>"));
    const QStringList files = QDir(masters).entryList(QDir::Files, QDir::Name);
    // The bill rounds its total: the round-off ledger is the last master.
    QCOMPARE(files.size(), 13);
    QCOMPARE(files.first(), QStringLiteral("tally_last_purchase_invoice_masters_001_unit_Kgs_request.xml"));
    QCOMPARE(files[11],
             QStringLiteral(
                 "tally_last_purchase_invoice_masters_012_party_ledger_SRI_LAKSHMI_TRADERS_request.xml"));
    QCOMPARE(files.last(),
             QStringLiteral("tally_last_purchase_invoice_masters_013_round_off_ledger_request.xml"));
    QVERIFY(result.out.contains("<LEDGERNAME>Round Off</LEDGERNAME>"));

    // Without tax ledgers, and with the HSN as item name.
    const Run plain =
        run({"invoice-xml", "--cgst-ledger", "", "--sgst-ledger", "", "--hsn-as-item-name", text.fileName()});
    QCOMPARE(plain.code, 0);
    QVERIFY(!plain.out.contains("Input CGST"));
    QVERIFY(plain.out.contains("<STOCKITEMNAME>1604</STOCKITEMNAME>"));
}

void TestCliInvoice::invoicePostCreatesTheBooks()
{
    QTemporaryDir dir;
    const QString pdf = write_invoice_pdf(dir, "five.pdf", invoice_texts::five_item_invoice());
    tally_sim::Books books;
    {
        test_support::SimThread sim;
        const Run result = run({"invoice-post", "--port", QString::number(sim.port()), "--company",
                                "My Company", "--diagnostics", dir.filePath("diag"), pdf});
        QVERIFY2(result.code == 0, qPrintable(result.err + result.out));
        QVERIFY(
            result.out.startsWith("Purchase transfer complete\nPurchase invoice(s) sent to TallyPrime.\n\n"
                                  "Created: 1, Errors: 0\n"));
        books = sim.books();
    }
    QCOMPARE(books.units.size(), std::size_t(4));
    QCOMPARE(books.stock_groups.size(), std::size_t(1));
    QCOMPARE(books.stock_items.size(), std::size_t(5));
    QVERIFY(books.find_ledger("SRI LAKSHMI TRADERS"));
    QCOMPARE(books.vouchers.size(), std::size_t(1));
    qint64 sum = 0;
    for (const auto& entry : books.vouchers.front().entries)
        sum += entry.paise;
    for (const auto& entry : books.vouchers.front().inventory_entries)
        sum += entry.paise;
    QCOMPARE(sum, 0);
    QVERIFY(QFile::exists(dir.filePath("diag/tally_last_purchase_invoice_request.xml")));

    tally_sim::Options strict;
    strict.books = books;
    strict.strict_masters = true;
    test_support::SimThread sim(strict);
    // Posted again: the supplier's vouchers are read back first and the
    // invoice, found there, is not sent; nothing is created twice.
    const Run again = run({"invoice-post", "--port", QString::number(sim.port()), "--company", "My Company",
                           "--diagnostics", dir.filePath("diag"), pdf});
    QCOMPARE(again.code, 0);
    QVERIFY2(again.out.startsWith(
                 "Purchase transfer complete\nEvery invoice is already in TallyPrime; nothing was "
                 "sent.\n\n"),
             qPrintable(again.out));
    QCOMPARE(sim.posts(), 2); // the ledger list and the supplier's vouchers
    QCOMPARE(sim.books().vouchers.size(), std::size_t(1));

    // Sent anyway: TallyPrime refuses the known GUID, and that is "already posted".
    const Run forced = run({"invoice-post", "--port", QString::number(sim.port()), "--company", "My Company",
                            "--diagnostics", dir.filePath("diag"), "--allow-duplicates", pdf});
    QCOMPARE(forced.code, 0);
    QCOMPARE(forced.err.count("Warning: Purchase master already existed in TallyPrime and was skipped: "),
             11);
    QVERIFY2(forced.out.contains("Created: 0, Errors: 0, Already posted: 1"), qPrintable(forced.out));
    QCOMPARE(sim.books().vouchers.size(), std::size_t(1));
}

QTEST_MAIN(TestCliInvoice)
#include "test_cli_invoice.moc"
