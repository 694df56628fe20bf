// The label a user sees for each way a file is read: the command line's
// "method" and the window's status show it, so every label stays as it was
// while the route travels as typed values.
#include "core/reading.h"

#include <QTest>

Q_DECLARE_METATYPE(core::Reading)

using core::OcrSpaceCause;
using core::Reading;
using core::ReadingStep;
using core::RowsFrom;
using core::TextRoute;
using core::Unlocked;

class TestReading : public QObject
{
    Q_OBJECT

  private slots:
    void labels_data();
    void labels();
    void questionsAskTheValues();
};

namespace {

Reading reading(TextRoute text, OcrSpaceCause cause = OcrSpaceCause::Direct, Unlocked unlocked = Unlocked::No,
                ReadingStep step = ReadingStep::AsRead)
{
    Reading read;
    read.text = text;
    read.ocr_space_cause = cause;
    read.unlocked = unlocked;
    read.step = step;
    return read;
}

} // namespace

void TestReading::labels_data()
{
    QTest::addColumn<Reading>("reading");
    QTest::addColumn<QString>("label");
    QTest::newRow("text layer") << reading(TextRoute::TextLayer) << "PDF text";
    QTest::newRow("text layer, unlocked silently")
        << reading(TextRoute::TextLayer, OcrSpaceCause::Direct, Unlocked::Silently)
        << "PDF text (auto-unlocked)";
    QTest::newRow("offline OCR fallback with a password")
        << reading(TextRoute::OfflineOcr, OcrSpaceCause::Direct, Unlocked::WithPassword,
                   ReadingStep::Fallback)
        << "OCR (password-unlocked) fallback";
    QTest::newRow("OCR.space asked") << reading(TextRoute::OcrSpace) << "OCR.space API";
    QTest::newRow("OCR.space after weak OCR, unreadable")
        << reading(TextRoute::OcrSpace, OcrSpaceCause::OfflineWeak, Unlocked::No, ReadingStep::Unreadable)
        << "OCR.space API after offline OCR weak unreadable";
    QTest::newRow("OCR.space after skipped OCR")
        << reading(TextRoute::OcrSpace, OcrSpaceCause::OfflineSkipped)
        << "OCR.space API after offline OCR skipped";
    QTest::newRow("OCR.space without Tesseract")
        << reading(TextRoute::OcrSpace, OcrSpaceCause::TesseractUnavailable)
        << "OCR.space API after Tesseract unavailable";
    QTest::newRow("text layer unreliable")
        << reading(TextRoute::TextLayer, OcrSpaceCause::Direct, Unlocked::No, ReadingStep::Unreliable)
        << "PDF text unreliable";
    Reading over = reading(TextRoute::OverOcrPageLimit);
    over.has_text_layer = true;
    over.ocr_page_limit = 3;
    QTest::newRow("over the page limit") << over << "OCR skipped: more than 3 pages";
    over.has_text_layer = false;
    QTest::newRow("dark scan over the limit") << over << "Scanned Dark PDF Not Accepting";
    Reading table = reading(TextRoute::TextLayer, OcrSpaceCause::Direct, Unlocked::WithPassword);
    table.rows_from = RowsFrom::PdfTable;
    table.table = QStringLiteral("ICICI PDF table");
    QTest::newRow("a bank's table, locked") << table << "ICICI PDF table";
    Reading cells = reading(TextRoute::OfflineOcr);
    cells.rows_from = RowsFrom::ScannedTable;
    QTest::newRow("scanned table") << cells << "OCR table fallback";
    Reading review = reading(TextRoute::TextLayer);
    review.left_for_review = true;
    QTest::newRow("left for review") << review << "PDF text review";
    QTest::newRow("sheet") << reading(TextRoute::Sheet) << "Excel statement";
    QTest::newRow("our CSV export") << reading(TextRoute::ExportCsv) << "CSV export";
    QTest::newRow("statement text") << reading(TextRoute::StatementText) << "Statement text";
    QTest::newRow("AI review") << reading(TextRoute::AiVision) << "AI vision structured extraction";
}

void TestReading::labels()
{
    QFETCH(Reading, reading);
    QFETCH(QString, label);
    QCOMPARE(reading.label(), label);
}

void TestReading::questionsAskTheValues()
{
    Reading over = reading(TextRoute::OverOcrPageLimit);
    QVERIFY(over.stopped_by_ocr_page_limit());
    QVERIFY(!over.by_ocr());
    QVERIFY(reading(TextRoute::OcrSpace).by_ocr());
    QVERIFY(!reading(TextRoute::TextLayer).stopped_by_ocr_page_limit());
    QVERIFY(reading(TextRoute::OfflineOcr, OcrSpaceCause::Direct, Unlocked::No, ReadingStep::Unreadable)
                .failed());
    QVERIFY(
        !reading(TextRoute::OfflineOcr, OcrSpaceCause::Direct, Unlocked::No, ReadingStep::Fallback).failed());
}

QTEST_GUILESS_MAIN(TestReading)
#include "test_reading.moc"
