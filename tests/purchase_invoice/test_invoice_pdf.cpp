// Invoice PDFs drawn by the test: the text layer, a doubtful text layer read
// again by OCR, and a scanned copy read by OCR once.
#include "pdf_fixtures.h"
#include "purchase_invoice/internal.h"
#include "purchase_invoice/invoice_texts.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace purchase_invoice;

namespace {

QList<QStringList> pages_of(const QString& text)
{
    return {text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)};
}

} // namespace

class TestInvoicePdf : public QObject
{
    Q_OBJECT

  private slots:
    void plausibleTextLayerIsKept();
    void scannedInvoiceIsReadByOcrOnce();
    void textLayerWithoutDateIsReadAgain();
    void aTextLayerThatAddsUpIsKept();
};

void TestInvoicePdf::plausibleTextLayerIsKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ms.pdf");
    QVERIFY(pdf_fixtures::write_text_pdf(path, pages_of(invoice_texts::ms_supplier_invoice())));
    const InvoiceReading reading = parse_purchase_invoice_items_pdf(path);
    QCOMPARE(reading.method, QStringLiteral("PDF text"));
    QCOMPARE(reading.rows.size(), 1);
    QCOMPARE(reading.rows.first().supplier, QStringLiteral("Kaveri Agencies"));
    QCOMPARE(reading.rows.first().invoice_no, QStringLiteral("KA/778"));
    QCOMPARE(reading.rows.first().total, 760.0);
    QCOMPARE(reading.rows.first().source, QStringLiteral("ms.pdf"));
}

void TestInvoicePdf::scannedInvoiceIsReadByOcrOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("scan.pdf");
    QVERIFY(pdf_fixtures::write_image_pdf(
        path, pdf_fixtures::page_images(pages_of(invoice_texts::ms_supplier_invoice()), 300), 300));
    const InvoiceReading reading = parse_purchase_invoice_items_pdf(path);
    QVERIFY2(reading.method.startsWith(QStringLiteral("OCR")), qPrintable(reading.method));
    QVERIFY(!reading.method.endsWith(QStringLiteral("fallback")));
    QCOMPARE(reading.rows.size(), 1);
    QCOMPARE(reading.rows.first().item_name, QStringLiteral("Wheat Flour"));
    QCOMPARE(reading.rows.first().total, 760.0);
}

void TestInvoicePdf::textLayerWithoutDateIsReadAgain()
{
    // The text layer has no date: doubtful, so the page is read again by
    // OCR; that reading is no worse and wins.
    QString text = invoice_texts::ms_supplier_invoice();
    text.replace(QStringLiteral("  Date: 03-02-2026"), QString());
    QTemporaryDir dir;
    const QString path = dir.filePath("nodate.pdf");
    QVERIFY(pdf_fixtures::write_text_pdf(path, pages_of(text)));
    const InvoiceReading reading = parse_purchase_invoice_items_pdf(path);
    QVERIFY2(reading.method.endsWith(QStringLiteral(" fallback")), qPrintable(reading.method));
    QCOMPARE(reading.rows.size(), 1);
    QCOMPARE(reading.rows.first().item_name, QStringLiteral("Wheat Flour"));
}

void TestInvoicePdf::aTextLayerThatAddsUpIsKept()
{
    // A ticketing site's fee invoice: a clean text layer whose one line's
    // name reads oddly to the plausibility score ("Convenience Fee Amount"),
    // with its number and date under labels of its own. Its rows bill the
    // total it prints, so OCR is not asked.
    const QString text = QStringLiteral("BookMyShow Entertainment Private Limited\n"
                                        "GSTIN: 27AAPFU0939F1ZV\n"
                                        "Invoice Serial #: MH24-25/0045871\n"
                                        "Date of Issue: May 03, 2024\n"
                                        "Sl\tDescription\tSAC\tAmount\n"
                                        "1\tConvenience Fee Amount\t998599\t\t66.10\n"
                                        "CGST @ 9% 5.95\n"
                                        "SGST @ 9% 5.95\n"
                                        "Total Amount 78.00\n"
                                        "Rupees Seventy Eight Only\n");
    QTemporaryDir dir;
    const QString path = dir.filePath("fee.pdf");
    QVERIFY(pdf_fixtures::write_text_pdf(path, pages_of(text)));
    const InvoiceReading reading = parse_purchase_invoice_items_pdf(path);
    QCOMPARE(reading.method, QStringLiteral("PDF text"));
    QCOMPARE(reading.rows.size(), 1);
    const PurchaseInvoice& row = reading.rows.first();
    QCOMPARE(row.invoice_no, QStringLiteral("MH24-25/0045871"));
    QCOMPARE(row.date, QStringLiteral("20240503"));
    QCOMPARE(row.taxable, 66.10);
    QCOMPARE(row.total, 78.0);
    QVERIFY(invoice_problems(reading.rows).isEmpty());
}

QTEST_MAIN(TestInvoicePdf)
#include "test_invoice_pdf.moc"
