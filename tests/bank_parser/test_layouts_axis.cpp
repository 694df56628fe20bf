// Axis Bank: sides from markers, the balance movement and the narration.
#include "bank_parser/layouts/layouts.h"
#include "layout_cases.h"

#include <QTest>

using namespace bank_parser;
using layout_cases::describe;
using layout_cases::rows;

namespace {

const char* const kStatement =
    "AXIS BANK\n"
    "Statement of Axis Account No :912010012345678 for the period (From : 01-04-2025 To : 30-04-2025)\n"
    "Tran Date Chq No Particulars Debit Credit Balance Init. Br\n"
    "OPENING BALANCE -2,000.00\n"
    "01-04-2025 NEFT/AXIS123/ACME TRADERS 5,000.00 3,000.00 1234\n"
    "02-04-2025 02-04-2025 ATM-CASH-WDL 500.00 Dr 3,500.00 4321\n"
    "03-04-2025 BY TRANSFER FROM SELF 700.00 4,000.00\n"
    "04-04-2025 INTEREST CREDIT 1234 100.00 4,100.00\n"
    "05-04-2025 NEFT ACME\n"
    "123456789 50.00 4,050.00\n"
    "06-04-2025 CHARGES ONLY 10.00\n"
    "Page 2\n"
    "Tran Date Chq No Particulars Debit Credit Balance 1.00\n"
    "07-04-2025 UPI/P2M/998877665544/SHOP 150.00 3,900.00\n"
    "TRANSACTION TOTAL 5,650.00 5,100.00\n"
    "CLOSING BALANCE 3,900.00\n"
    "08-04-2025 AFTER CLOSE 1.00 2.00\n";

} // namespace

class TestLayoutsAxis : public QObject
{
    Q_OBJECT

  private slots:
    void parser_data();
    void parser();
    void dispatch();
    void truncatedCopies();
};

void TestLayoutsAxis::parser_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow(
        "statement: overdrawn opening, markers, movement, narration, codes, page break, closing block")
        << kStatement
        << rows({"2025-04-01|NEFT/AXIS123/ACME TRADERS|AXIS123/ACME|0.00|5000.00|3000.00|0.00",
                 "2025-04-02|ATM-CASH-WDL||500.00|0.00|3500.00|0.00",
                 "2025-04-03|BY TRANSFER FROM SELF||0.00|700.00|4000.00|0.00",
                 "2025-04-04|INTEREST CREDIT||0.00|100.00|4100.00|0.00",
                 "2025-04-05|NEFT ACME 123456789||50.00|0.00|4050.00|0.00",
                 "2025-04-07|UPI/P2M/998877665544/SHOP|P2M/998877665544/SHOP|150.00|0.00|3900.00|0.00"});
    QTest::newRow("Cr marker and hyphen before the amount")
        << "01-04-2025 REFUND-250.00 Cr 1,250.00\n"
        << rows({"2025-04-01|REFUND||0.00|250.00|1250.00|0.00"});
    QTest::newRow("no opening balance, unmatched narration: debit")
        << "01-04-2025 SOMETHING 250.00 1,250.00\n"
        << rows({"2025-04-01|SOMETHING||250.00|0.00|1250.00|0.00"});
    QTest::newRow("nothing readable") << "AXIS BANK\nno rows\n" << QString();
}

void TestLayoutsAxis::parser()
{
    QFETCH(QString, text);
    QTEST(describe(_parse_axis(text, "axis.pdf")), "expected");
}

void TestLayoutsAxis::dispatch()
{
    QString layout;
    const Transactions parsed = parse_statement_text(kStatement, "axis.pdf", &layout);
    QCOMPARE(layout, QString("_parse_axis"));
    QCOMPARE(parsed.size(), size_t(6));
}

void TestLayoutsAxis::truncatedCopies()
{
    QVERIFY(layout_cases::survives_truncation(kStatement, "axis.pdf"));
}

QTEST_APPLESS_MAIN(TestLayoutsAxis)
#include "test_layouts_axis.moc"
