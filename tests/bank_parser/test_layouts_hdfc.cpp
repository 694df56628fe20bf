// HDFC Bank: the e-statement and the OCR text of the cash-credit statement.
#include "bank_parser/layouts/layouts.h"
#include "layout_cases.h"

#include <QTest>

using namespace bank_parser;
using layout_cases::describe;
using layout_cases::rows;

namespace {

// The figures chain from the opening 1,000.00: less 250.00 gives 750.00, plus 5,000.00 gives
// 5,750.00, less 150.00 gives 5,600.00. Changing one amount therefore upsets the rows after it.
// The 9.99 on the page line must not be taken for an amount, and FOR INVOICE 12 is absent from the
// expected narration.
const char* const kEStatement =
    "HDFC BANK LIMITED\n"
    "PRIVATE & CONFIDENTIAL\n"
    "Opening Balance 1,000.00\n"
    "DETAILS OF TRANSACTION\n"
    "Transaction Date Value Date Narration Chq/Ref No Withdrawal Deposit Balance\n"
    "01-Apr-2025 01-Apr-2025 POS 4321 GROCER 250.00 750.00\n"
    "02-Apr-2025 02-Apr-2025 NEFT CR-ACME TRADERS 5,000.00 5,750.00\n"
    "FOR INVOICE 12\n"
    "Page 1 of 2 9.99\n"
    "PRIVATE & CONFIDENTIAL\n"
    "Transaction Date Value Date Narration\n"
    "03-Apr-2025 03-Apr-2025 UPI-ZOMATO 150.00 5,600.00\n"
    "Closing Balance 5,600.00\n";

// No opening balance is given, so no earlier figure settles the side of the first row; its
// narration carries DR. The later rows chain: -85,000.00 less 5,000.00 is -90,000.00, which makes
// the EMI row a debit although its text ends in CR. A blank splits 1,234.56 into "1,23 4.56", and
// FOR MARCH after the balance still belongs to the narration.
const char* const kCashCredit =
    "HDFC BANK LIMITED\n"
    "STATEMENT OF ACCOUNT\n"
    "OD Limit : 5,00,000.00\n"
    "Date Narration Chq/Ref No Value Dt Withdrawal Amt Deposit Amt Closing Balance\n"
    "01/04/25 NEFT DR-ACME SUPPLIES 10,000.00 -1,10,000.00\n"
    "02/04/25 CASH DEPOSIT BY SELF 25,000.00 -85,000.00\n"
    "03/04/25 EMI LOAN 12 CR 5,000.00 -90,000.00\n"
    "04/04/25 INTEREST CHARGED 1,23 4.56 -91,234.56 FOR MARCH\n"
    "05/04/25 TPT-TO ACME 1,000.00 -92,234.56\n"
    "Account Branch MUMBAI MAIN 400001\n"
    "Address : 12 HILL VIEW\n";

} // namespace

// The parsers are first called directly, then the same samples go through parse_statement_text,
// which has to settle on the right parser by itself. Qt runs a slot ending in _data to fill the
// table for the slot it is named after.
class TestLayoutsHdfc : public QObject
{
    Q_OBJECT

  private slots:
    void parsers_data();
    void parsers();
    void dispatch_data();
    void dispatch();
    void truncatedCopies();
};

void TestLayoutsHdfc::parsers_data()
{
    QTest::addColumn<bool>("cash_credit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("e-statement: opening balance, wrapped narration, page heading")
        << false << kEStatement
        << rows({"2025-04-01|POS 4321 GROCER||250.00|0.00|750.00|250.00",
                 "2025-04-02|NEFT CR-ACME TRADERS||0.00|5000.00|5750.00|5000.00",
                 "2025-04-03|UPI-ZOMATO||150.00|0.00|5600.00|150.00"});
    // The transaction is complete, with two dates, an amount and a balance, yet standing below the
    // closing balance it must give no row.
    QTest::newRow("e-statement: rows after the closing balance are not read")
        << false << "Closing Balance 1.00\n01-Apr-2025 01-Apr-2025 POS 250.00 750.00\n"
        << QString();
    QTest::newRow("cash credit: keywords, split amount, negative balances, address block")
        << true << kCashCredit
        << rows({"2025-04-01|NEFT DR-ACME SUPPLIES||10000.00|0.00|-110000.00|0.00",
                 "2025-04-02|CASH DEPOSIT BY SELF||0.00|25000.00|-85000.00|0.00",
                 "2025-04-03|EMI LOAN 12 CR||5000.00|0.00|-90000.00|0.00",
                 "2025-04-04|INTEREST CHARGED FOR MARCH||1234.56|0.00|-91234.56|0.00",
                 "2025-04-05|TPT-TO ACME||1000.00|0.00|-92234.56|0.00"});
    // OPENING has neither an earlier balance nor a side, so debit and credit stay zero and
    // 1,000.00 shows up in the last field. The balance then rises from 5,000.00 to 5,300.00, so
    // 300.00 is a credit despite the DR.
    QTest::newRow("cash credit: the balance corrects a keyword side")
        << true << "01/04/25 OPENING 1,000.00 5,000.00\n02/04/25 REVERSAL DR 300.00 5,300.00\n"
        << rows({"2025-04-01|OPENING||0.00|0.00|5000.00|1000.00",
                 "2025-04-02|REVERSAL DR||0.00|300.00|5300.00|0.00"});
    // A row needs both an amount and a balance, so a single figure gives nothing.
    QTest::newRow("cash credit: one amount") << true << "01/04/25 NOTE 1,000.00\n" << QString();
}

void TestLayoutsHdfc::parsers()
{
    QFETCH(bool, cash_credit);
    QFETCH(QString, text);
    const Transactions parsed =
        cash_credit ? _parse_hdfc_cc_ocr(text, "hdfc.pdf") : _parse_hdfc_estatement(text, "hdfc.pdf");
    QTEST(describe(parsed), "expected");
}

void TestLayoutsHdfc::dispatch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("rows");
    QTest::newRow("e-statement") << kEStatement << "_parse_hdfc_estatement" << 3;
    QTest::newRow("cash credit") << kCashCredit << "_parse_hdfc_cc_ocr" << 5;
}

void TestLayoutsHdfc::dispatch()
{
    QFETCH(QString, text);
    QString layout;
    const Transactions parsed = parse_statement_text(text, "statement.pdf", &layout);
    QTEST(layout, "layout");
    // QTEST fetches the column as the type of its first argument, so the count must be cast to the
    // int declared for "rows".
    QTEST(int(parsed.size()), "rows");
}

void TestLayoutsHdfc::truncatedCopies()
{
    QVERIFY(layout_cases::survives_truncation(kEStatement, "hdfc.pdf"));
    QVERIFY(layout_cases::survives_truncation(kCashCredit, "hdfc.pdf"));
}

QTEST_APPLESS_MAIN(TestLayoutsHdfc)
#include "test_layouts_hdfc.moc"
