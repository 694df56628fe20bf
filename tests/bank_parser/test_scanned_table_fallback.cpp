// A scanned eight-column statement with heavy rules against its figures,
// which ruin the page's OCR, read back cell by cell: the text parse_pdf's
// last fallback parses, with the serial and limit columns left out, and the
// rows parse_pdf returns from it.
#include "bank_parser/internal.h"
#include "bank_parser/pdf.h"
#include "document_text/internal.h"
#include "pdf_fixtures.h"
#include "ruled_pdf.h"

#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace bank_parser;
using pdf_fixtures::RuledPage;

namespace {

QString rupees(qint64 paise)
{
    QString whole = QString::number(paise / 100);
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    return QStringLiteral("%1.%2").arg(whole).arg(paise % 100, 2, 10, QLatin1Char('0'));
}

struct ScannedStatement
{
    RuledPage page;
    Transactions rows;
};

// The columns stand where the reconstruction expects an eight-column table
// on an A4 page: serial, date, narration, reference, withdrawal, deposit,
// balance, limit.
ScannedStatement scanned_statement()
{
    ScannedStatement statement;
    RuledPage& page = statement.page;
    page.lines_above = {QStringLiteral("ACME BANK LTD    Statement of Account"),
                        QStringLiteral("Account No: 000123456789    Branch: MG Road")};
    // Heavy rules with the amounts set hard against them: read as one block,
    // the rules run into the figures.
    page.rule_width = 2.0;
    page.padding = 1.2;
    page.amounts_right = true;
    page.column_widths = {39.3, 53.6, 115.6, 70.8, 56.6, 56.6, 84.3, 78.2};
    page.rows = {{QStringLiteral("No"), QStringLiteral("Date"), QStringLiteral("Particulars"),
                  QStringLiteral("Ref"), QStringLiteral("Debit"), QStringLiteral("Credit"),
                  QStringLiteral("Balance"), QStringLiteral("Limit")}};
    static const char* const narrations[] = {"UPI RAJ STORES", "NEFT ACME TRADERS", "ATM WDL MG ROAD",
                                             "IMPS SHARMA",    "BANK CHARGES",      "NEFT SALARY JAN",
                                             "UPI GROCERY"};
    qint64 balance = 2500000;
    for (int i = 0; i < 13; ++i) {
        const bool credit = i == 0 || i % 3 == 2;
        const qint64 amount = 50000 + qint64(i) * 123457 % 900000;
        balance += credit ? amount : -amount;
        const QDate date = QDate(2025, 4, 1).addDays(i);
        const QString narration =
            i == 0 ? QStringLiteral("CASH DEPOSIT BRANCH") : QString::fromLatin1(narrations[i % 7]);
        page.rows.append({QString::number(i + 1), date.toString(QStringLiteral("dd-MM-yyyy")), narration,
                          QString(), credit ? QString() : rupees(amount), credit ? rupees(amount) : QString(),
                          rupees(balance), QStringLiteral("75,000.00")});
        Transaction row;
        row.date = date.toString(Qt::ISODate);
        (credit ? row.credit : row.debit) = double(amount) / 100;
        row.balance = double(balance) / 100;
        statement.rows.push_back(row);
    }
    return statement;
}

void compare_rows(const Transactions& rows, const Transactions& expected)
{
    QCOMPARE(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const QByteArray where = QByteArray::number(qulonglong(i + 1)) + ": " + rows[i].raw.toUtf8();
        QVERIFY2(rows[i].date == expected[i].date, where.constData());
        QVERIFY2(rows[i].debit == expected[i].debit, where.constData());
        QVERIFY2(rows[i].credit == expected[i].credit, where.constData());
        QVERIFY2(rows[i].balance == expected[i].balance, where.constData());
    }
    QVERIFY(balance_mismatches(rows).empty());
}

} // namespace

class TestScannedTableFallback : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        for (const char* name : {"OCR_SPACE_API_KEY", "HARROWELL_OCR_SPACE_API_KEY", "OCR_SPACE_URL",
                                 "HARROWELL_OCR_SPACE_URL", "PROGRAMDATA", "LOCALAPPDATA"})
            qunsetenv(name);
        qputenv("CORVANE_NO_KEYCHAIN", "1");
        if (_find_tesseract().isEmpty())
            QSKIP("Tesseract OCR is not installed");
    }

    void eight_column_scan()
    {
        const ScannedStatement statement = scanned_statement();
        const QString path = m_files.filePath(QStringLiteral("scanned.pdf"));
        QVERIFY(
            pdf_fixtures::write_image_pdf(path, pdf_fixtures::ruled_page_images({statement.page}, 216), 216));

        const QString text = _extract_scanned_table_text(path);
        const QStringList lines = text.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 13); // the header row holds no date and no amount
        QVERIFY2(lines.first().startsWith(QStringLiteral("01-04-2025 CASH DEPOSIT BRANCH")),
                 qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("75,000.00")), qPrintable(text));

        // What parse_pdf's last fallback parses: every row, exact. The empty
        // debit and credit cells give nothing, not a stray mark read off the
        // rules around them.
        compare_rows(_prepare_transactions(parse_statement_text(text, QStringLiteral("scanned.pdf"))),
                     statement.rows);
        QVERIFY(!_ocr_rows_look_unreliable(text, parse_statement_text(text, QStringLiteral("scanned.pdf"))));

        // The page's own OCR finds no row in the scrambled page, so the
        // cells are read one by one.
        const PdfStatement parsed = parse_pdf(path);
        QCOMPARE(parsed.method(), QStringLiteral("OCR table fallback"));
        compare_rows(parsed.rows, statement.rows);
        // The table prints no opening balance: the oldest row's side is the
        // one its words suggest, and its source says that no figure proved it.
        for (size_t i = 0; i < parsed.rows.size(); ++i)
            QCOMPARE(parsed.rows[i].source, i == 0 ? QStringLiteral("scanned.pdf") + SIDE_UNPROVEN_MARK
                                                   : QStringLiteral("scanned.pdf"));
    }

    // A scan without a table: the page OCR finds nothing and neither do the
    // cells, so the label says how the page was read and no rows come back.
    void scan_without_a_table_keeps_its_label()
    {
        RuledPage page;
        page.lines_above = {QStringLiteral("ACME BANK LTD    Statement of Account"),
                            QStringLiteral("Thank you for banking with us.")};
        const QString path = m_files.filePath(QStringLiteral("letter.pdf"));
        QVERIFY(pdf_fixtures::write_image_pdf(path, pdf_fixtures::ruled_page_images({page}, 216), 216));
        const PdfStatement parsed = parse_pdf(path);
        QVERIFY(parsed.rows.empty());
        QCOMPARE(parsed.method(), QStringLiteral("OCR"));
    }

  private:
    QTemporaryDir m_files;
};

QTEST_MAIN(TestScannedTableFallback)
#include "test_scanned_table_fallback.moc"
