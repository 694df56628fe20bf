// Canara Bank: the withdrawals-deposits statement and the date-line statement.
#include "bank_parser/layouts/layouts.h"
#include "layout_cases.h"

#include <QTest>

using namespace bank_parser;
using layout_cases::describe;
using layout_cases::rows;

namespace {

// The first row has no balance before it, so BY CASH DEPOSIT has to side it. Later rows are sided
// by the move in the balance: 10,000.00 to 8,000.00 is a debit of 2,000.00. The row of 05-06 moves
// by 1,000.00 against a printed 1,000.05 and still counts as a credit. On 07-06 the balance falls
// by 500.06, yet the expected side is credit, in line with BY. The date 14-06- gets its year from
// below the repeated heading.
const char* const kWithdrawalDeposit = "CANARA BANK\n"
                                       "Statement for A/c 1234567890\n"
                                       "Date Particulars Withdrawals Deposits Balance\n"
                                       "01-06-2025 BY CASH DEPOSIT 10,000.00 10,000.00\n"
                                       "03-06-2025 ATM WDL CITY 2,000.00 8,000.00\n"
                                       "05-06-2025 NEFT ACME TRADERS 1,000.05 9,000.00\n"
                                       "07-06-2025 BY CLG 500.00 8,499.94\n"
                                       "14-06- UPI/123456789012/SHOP 250.00 8,249.94\n"
                                       "Page 1 of 2\n"
                                       "Date Particulars Withdrawals Deposits Balance\n"
                                       "2025 PAYMENT FOR GOODS\n"
                                       "20-06-2025 INTEREST 12.00 8,261.94\n"
                                       "Statement Summary\n"
                                       "Opening Balance 0.00 Closing Balance 8,261.94\n";

// The opening 11,000.00 makes the first row a credit, since 12,500.00 is 1,500.00 higher; the
// minus sign is dropped. ORPHAN LINE has no figures before the next date and gives no row. The
// lone 800.00 serves as amount and balance alike, so the next row is compared with it: 800.00 to
// 1,800.00 is a credit of 1,000.00.
const char* const kDateLines = "CANARA BANK\n"
                               "Opening Balance 11,000.00\n"
                               "DATE PARTICULARS DEPOSITS WITHDRAWALS BALANCE\n"
                               "01-04-2025\n"
                               "NEFT CR SUPPLIER\n"
                               "Chq: 123456\n"
                               "-1,500.00 12,500.00\n"
                               "02-04-2025\n"
                               "ATM WDL\n"
                               "500.00 12,000.00\n"
                               "03-04-2025\n"
                               "ORPHAN LINE\n"
                               "04-04-2025\n"
                               "SERVICE CHARGE\n"
                               "800.00\n"
                               "page 2\n"
                               "05-04-2025\n"
                               "UPI PAYMENT\n"
                               "1,000.00 1,800.00\n";

} // namespace

class TestLayoutsCanara : public QObject
{
    Q_OBJECT

  private slots:
    // Qt Test runs a _data slot before the slot of the same name and repeats the test for each row
    // added, so the two names must stay paired.
    void parsers_data();
    void parsers();
    void dispatch_data();
    void dispatch();
    void truncatedCopies();
};

void TestLayoutsCanara::parsers_data()
{
    QTest::addColumn<bool>("date_lines");
    QTest::addColumn<QString>("text");
    // Fields are date, narration, reference, debit, credit and balance, then a last figure that
    // some rows leave at 0.00.
    QTest::addColumn<QString>("expected");
    QTest::newRow("withdrawals-deposits: keywords, balance tolerance, date cut by a page break")
        << false << kWithdrawalDeposit
        << rows({"2025-06-01|BY CASH DEPOSIT||0.00|10000.00|10000.00|0.00",
                 "2025-06-03|ATM WDL CITY||2000.00|0.00|8000.00|0.00",
                 "2025-06-05|NEFT ACME TRADERS||0.00|1000.05|9000.00|0.00",
                 "2025-06-07|BY CLG||0.00|500.00|8499.94|0.00",
                 "2025-06-14|UPI/123456789012/SHOP PAYMENT FOR "
                 "GOODS|123456789012/SHOP|250.00|0.00|8249.94|0.00",
                 "2025-06-20|INTEREST||0.00|12.00|8261.94|0.00"});
    QTest::newRow("withdrawals-deposits: first row without keywords is a debit")
        << false << "Date Particulars Withdrawals Deposits Balance\n01-06-2025 ATM WDL 500.00 9,500.00\n"
        << rows({"2025-06-01|ATM WDL||500.00|0.00|9500.00|0.00"});
    // The same row as in the case above, without its column heading, must give nothing.
    QTest::newRow("withdrawals-deposits: no header") << false << "01-06-2025 ATM WDL 500.00 9,500.00\n"
                                                     << QString();
    QTest::newRow("date lines: cheque line, single figure, orphan narration")
        << true << kDateLines
        << rows({"2025-04-01|NEFT CR SUPPLIER|123456|0.00|1500.00|12500.00|0.00",
                 "2025-04-02|ATM WDL||500.00|0.00|12000.00|500.00",
                 "2025-04-04|SERVICE CHARGE||800.00|0.00|800.00|800.00",
                 "2025-04-05|UPI PAYMENT||0.00|1000.00|1800.00|1000.00"});
    // The fall from 1,000.00 to 700.00 makes RENT a debit of 300.00, with no earlier row to
    // compare with.
    QTest::newRow("date lines: opening balance decides the first row")
        << true << "Opening Balance 1,000.00\n01-04-2025\nRENT\n300.00 700.00\n"
        << rows({"2025-04-01|RENT||300.00|0.00|700.00|300.00"});
}

void TestLayoutsCanara::parsers()
{
    // The fetched names must match the column names, as Qt Test looks them up by text.
    QFETCH(bool, date_lines);
    QFETCH(QString, text);
    const Transactions parsed = date_lines ? _parse_canara(text, "canara.pdf")
                                           : _parse_canara_withdrawal_deposit_statement(text, "canara.pdf");
    QTEST(describe(parsed), "expected");
}

void TestLayoutsCanara::dispatch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("rows");
    QTest::newRow("withdrawals-deposits") << kWithdrawalDeposit << ""
                                          << "_parse_canara_withdrawal_deposit_statement" << 6;
    // Skipping 12 characters removes the bank's name and its line break, so only the file name
    // still identifies the bank. All six rows must still be read.
    QTest::newRow("withdrawals-deposits named only in the file name")
        << QString(kWithdrawalDeposit).mid(12) << "CANARA_jun.pdf"
        << "_parse_canara_withdrawal_deposit_statement" << 6;
    QTest::newRow("date lines") << kDateLines << ""
                                << "_parse_canara" << 4;
}

// Goes through the public entry point instead of a chosen parser, so a change in the order or the
// conditions of the layout rules shows up here even when both parsers work.
void TestLayoutsCanara::dispatch()
{
    QFETCH(QString, text);
    QFETCH(QString, source);
    QString layout;
    const Transactions parsed = parse_statement_text(text, source, &layout);
    QTEST(layout, "layout");
    QTEST(int(parsed.size()), "rows");
}

void TestLayoutsCanara::truncatedCopies()
{
    // QVERIFY leaves the slot on failure, so a failure here keeps the second statement from being
    // tried.
    QVERIFY(layout_cases::survives_truncation(kWithdrawalDeposit, "canara.pdf"));
    QVERIFY(layout_cases::survives_truncation(kDateLines, "canara.pdf"));
}

QTEST_APPLESS_MAIN(TestLayoutsCanara)
#include "test_layouts_canara.moc"
