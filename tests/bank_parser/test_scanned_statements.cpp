// Scanned statements read by Tesseract: readings chosen by their running
// balances, one run per page when the first reading chains, and an amount no
// one can read worked out from the balances around it.
#include "bank_parser/internal.h"
#include "core/audit.h"
#include "document_text/internal.h"
#include "pdf_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

using namespace bank_parser;

namespace {

enum class Scan { Light, Dark, LightDeclared96, Smudged };

// The statement's first row on a page is drawn on line 3 (after the bank
// name, the account line and the column header).
constexpr int FIRST_ROW_LINE = 3;
constexpr int SCAN_DPI = 200;

struct ScannedFile
{
    QString path;
    pdf_fixtures::Statement statement;
    int smudged_row = -1;
};

ScannedFile make_scan(const QString& folder, const QString& name, int pages, int rows_per_page, Scan scan)
{
    ScannedFile file;
    file.statement = pdf_fixtures::generic_statement(pages, rows_per_page);
    file.path = QDir(folder).filePath(name + QStringLiteral(".pdf"));
    QList<QImage> images = pdf_fixtures::page_images(file.statement.pages, SCAN_DPI);
    for (qsizetype i = 0; i < images.size(); ++i) {
        QImage& image = images[i];
        if (scan == Scan::Smudged && i == images.size() - 1) {
            // A row in the middle of the last page: its neighbours' balances are read.
            const int row_on_page = rows_per_page / 2;
            file.smudged_row = int(i) * rows_per_page + row_on_page;
            image = pdf_fixtures::smudged_amount(image, SCAN_DPI, FIRST_ROW_LINE + row_on_page);
        }
        image = scan == Scan::Dark ? pdf_fixtures::darkened(image, 5 + unsigned(i))
                                   : pdf_fixtures::office_scan(image, 11 + unsigned(i));
    }
    const int declared = scan == Scan::LightDeclared96 ? 96 : SCAN_DPI;
    if (!pdf_fixtures::write_image_pdf(file.path, images, declared))
        file.path.clear();
    return file;
}

} // namespace

class TestScannedStatements : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void everyRowRead_data();
    void everyRowRead();
    void declaredDensityIgnored();

  private:
    QTemporaryDir m_files;
};

void TestScannedStatements::initTestCase()
{
    QVERIFY(m_files.isValid());
    for (const char* name : {"OCR_SPACE_API_KEY", "HARROWELL_OCR_SPACE_API_KEY", "PROGRAMDATA",
                             "LOCALAPPDATA", "HARROWELL_OCR_SPACE_URL"})
        qunsetenv(name);
    // Nothing may leave the machine: the OCR.space route would end here.
    qputenv("OCR_SPACE_URL", "http://127.0.0.1:9/parse/image");
}

void TestScannedStatements::everyRowRead_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("rows_per_page");
    QTest::addColumn<int>("scan");
    QTest::addColumn<bool>("first_reading_chains"); // one Tesseract run per page
    QTest::newRow("40 rows, light office scan") << 2 << 20 << int(Scan::Light) << true;
    QTest::newRow("3 pages, light office scan") << 3 << 8 << int(Scan::Light) << false;
    QTest::newRow("40 rows, dark scan") << 2 << 20 << int(Scan::Dark) << false;
    QTest::newRow("3 pages, dark scan") << 3 << 8 << int(Scan::Dark) << false;
    QTest::newRow("40 rows, 96 ppi declared") << 2 << 20 << int(Scan::LightDeclared96) << true;
    QTest::newRow("3 pages, 96 ppi declared") << 3 << 8 << int(Scan::LightDeclared96) << false;
    QTest::newRow("40 rows, one amount smudged") << 2 << 20 << int(Scan::Smudged) << false;
    QTest::newRow("3 pages, one amount smudged") << 3 << 8 << int(Scan::Smudged) << false;
}

void TestScannedStatements::everyRowRead()
{
    QFETCH(int, pages);
    QFETCH(int, rows_per_page);
    QFETCH(int, scan);
    QFETCH(bool, first_reading_chains);
    const QString name = QStringLiteral("scan_%1_%2_%3").arg(pages).arg(rows_per_page).arg(scan);
    const ScannedFile file = make_scan(m_files.path(), name, pages, rows_per_page, Scan(scan));
    QVERIFY(!file.path.isEmpty());

    // The text parsing starts from, and how many Tesseract runs it took.
    int runs = 0;
    const PdfText text = _extract_pdf_text(file.path, true, std::nullopt, false, {},
                                           {_statement_page_judge(QFileInfo(file.path).fileName()), &runs});
    QCOMPARE(text.method(), QStringLiteral("OCR"));
    QVERIFY(runs >= pages && runs <= 7 * pages);
    if (first_reading_chains)
        QCOMPARE(runs, pages);

    const PdfStatement result = parse_pdf(file.path);
    QCOMPARE(result.method(), QStringLiteral("OCR"));
    QCOMPARE(result.rows.size(), file.statement.rows.size());
    for (size_t i = 0; i < result.rows.size(); ++i) {
        const Transaction& row = result.rows[i];
        const Transaction& expected = file.statement.rows[i];
        QCOMPARE(row.date, expected.date);
        QCOMPARE(row.debit, expected.debit);
        QCOMPARE(row.credit, expected.credit);
        QCOMPARE(row.balance, expected.balance);
        QCOMPARE(row.source.endsWith(AMOUNT_FROM_BALANCE_MARK), int(i) == file.smudged_row);
    }

    // The worked-out amount is the one finding that stops posting.
    const auto issues = core::posting_safety_issues(result.rows);
    if (file.smudged_row < 0) {
        QVERIFY(issues.empty());
    } else {
        QCOMPARE(issues.size(), size_t(1));
        QCOMPARE(issues.front().row_index, file.smudged_row);
        QCOMPARE(issues.front().field, QStringLiteral("amount"));
        QCOMPARE(issues.front().message,
                 QStringLiteral("Amount read from the running balance; check it against the statement"));
    }
}

void TestScannedStatements::declaredDensityIgnored()
{
    // A 200 dpi scan in a file that says 96: each page is its image, rendered
    // pixel for pixel (96 dpi of the declared size), not blown up 2.25 times
    // by 216 dpi of a page that is 2.08 times too large.
    const ScannedFile declared96 =
        make_scan(m_files.path(), QStringLiteral("declared96"), 2, 4, Scan::LightDeclared96);
    const std::vector<double> densities = _one_image_densities(declared96.path, 2);
    QCOMPARE(densities.size(), size_t(2));
    for (double density : densities)
        QVERIFY(qAbs(density - 96.0) < 0.5);

    // A page whose one image is a logo of another shape is not a scan.
    const QString logo_file = m_files.filePath(QStringLiteral("logo.pdf"));
    {
        QPdfWriter writer(logo_file);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(595, 842), QPageSize::Point));
        QImage logo(300, 100, QImage::Format_RGB32);
        logo.fill(Qt::darkBlue);
        QPainter painter(&writer);
        painter.drawImage(QRect(20, 20, 150, 50), logo);
    }
    QCOMPARE(_one_image_densities(logo_file, 1), std::vector<double>(1, 0.0));

    // A page of text has no image density.
    const QString text_file = m_files.filePath(QStringLiteral("text.pdf"));
    QVERIFY(pdf_fixtures::write_text_pdf(text_file, declared96.statement.pages));
    QCOMPARE(_one_image_densities(text_file, 2), std::vector<double>(2, 0.0));
}

QTEST_MAIN(TestScannedStatements)
#include "test_scanned_statements.moc"
