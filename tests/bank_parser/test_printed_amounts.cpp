// Every amount printed on a row is read with its side, and only the table's
// rows are rows: shapes taken from real statements whose first row has no
// opening balance above it, whose table is followed by a footer or another
// section, whose balances go below zero, or that a browser printed.
#include "bank_parser/bank_parser.h"
#include "bank_parser/internal.h"
#include "core/audit.h"

#include <QTest>

using namespace bank_parser;

namespace {

// date|debit|credit|balance|narration, one row a line.
QString describe(const Transactions& rows)
{
    QStringList lines;
    for (const Transaction& row : rows)
        lines << QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(row.date, QString::number(row.debit, 'f', 2), QString::number(row.credit, 'f', 2),
                          QString::number(row.balance, 'f', 2), row.narration);
    return lines.join(QLatin1Char('\n'));
}

QString lines(std::initializer_list<const char*> text)
{
    QStringList out;
    for (const char* line : text)
        out << QString::fromUtf8(line);
    return out.join(QLatin1Char('\n'));
}

} // namespace

class TestPrintedAmounts : public QObject
{
    Q_OBJECT

  private slots:
    void everyRowReadWhole_data();
    void everyRowReadWhole();
    void unprovenSideIsAWarning();
    void signsAsPrinted_data();
    void signsAsPrinted();
};

void TestPrintedAmounts::everyRowReadWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // A current account's statement: no opening balance above the table, a
    // summary at its end with the opening balance, the counts and the totals.
    QTest::newRow("opening balance only in the summary at the end")
        << lines({"M/S GUPTA ENTERPRISES", "Statement of account",
                  "Date      Narration                          Chq./Ref.No.      Withdrawal Amt.  "
                  "Deposit Amt.   Closing Balance",
                  "01/01/23  UPI-RAJ STORES-RAJ@YBL-YESB0000001  0000301234567890           910.00    "
                  "               937.00",
                  "02/01/23  NEFT CR-ACME TRADERS                N002230012345678                       "
                  "   5,000.00        5,937.00",
                  "03/01/23  ATM-WDL MG ROAD                     0000000000004512         2,000.00     "
                  "              3,937.00",
                  "", "STATEMENT SUMMARY :-",
                  "Opening Balance    Dr Count    Cr Count    Debits        Credits       Closing Bal",
                  "1,847.00           2           1           2,910.00      5,000.00      3,937.00"})
        << lines({"2023-01-01|910.00|0.00|937.00|UPI-RAJ STORES-RAJ@YBL-YESB0000001 0000301234567890",
                  "2023-01-02|0.00|5000.00|5937.00|NEFT CR-ACME TRADERS N002230012345678",
                  "2023-01-03|2000.00|0.00|3937.00|ATM-WDL MG ROAD 0000000000004512"});

    // Typed in a word processor: the columns lose their places in the text,
    // and the account starts from nothing.
    QTest::newRow("first credit of a new account")
        << lines({"Date Particulars Debit Credit Balance", "01/04/2025 Opening deposit 1,500.00 1,500.00",
                  "05/04/2025 Rent paid 700.00 800.00", "09/04/2025 Sales receipt 2,200.00 3,000.00"})
        << lines({"2025-04-01|0.00|1500.00|1500.00|Opening deposit",
                  "2025-04-05|700.00|0.00|800.00|Rent paid",
                  "2025-04-09|0.00|2200.00|3000.00|Sales receipt"});

    // The printed totals prove the side of the one row no balance proves.
    QTest::newRow("side of the first row from the printed totals")
        << lines({"Date        Particulars                   Amount      Balance",
                  "01-04-2025  NEFT SHAH BROTHERS            4,000.00    10,000.00",
                  "02-04-2025  CASH PAID                     1,000.00     9,000.00",
                  "Total Debits : 1,000.00   Total Credits : 4,000.00"})
        << lines({"2025-04-01|0.00|4000.00|10000.00|NEFT SHAH BROTHERS",
                  "2025-04-02|1000.00|0.00|9000.00|CASH PAID"});

    QTest::newRow("a loan section after the table")
        << lines({"Date        Particulars                   Withdrawal      Deposit       Balance",
                  "01-04-2021  BY CASH                                      5,000.00      5,000.00",
                  "03-04-2021  TO ATM                          1,000.00                   4,000.00", "",
                  "LOAN DETAILS", "Sanction Date  Limit      EMI       Tenure  Paid",
                  "29-06-2021     24000.00   4189.00   6M      16"})
        << lines({"2021-04-01|0.00|5000.00|5000.00|BY CASH", "2021-04-03|1000.00|0.00|4000.00|TO ATM"});

    QTest::newRow("available balance under the last row")
        << lines({"Date        Particulars                   Withdrawal      Deposit       Balance",
                  "01-04-2025  UPI/DR/RAJ STORES              100.00                        387.10",
                  "02-04-2025  UPI/CR/MEHTA                                   9.00           396.10",
                  "Available Balance: 709.00 (Including uncleared amount)"})
        << lines({"2025-04-01|100.00|0.00|387.10|UPI/DR/RAJ STORES",
                  "2025-04-02|0.00|9.00|396.10|UPI/CR/MEHTA"});

    QTest::newRow("a browser's print header")
        << lines({"27/04/2023, 11:03                        NetBanking - Account Statement",
                  "Account Statement for 12345678",
                  "Date        Narration                      Debit        Credit       Balance",
                  "03/04/2023  IMPS/P2A/ACME                  200.00                    1,800.00",
                  "04/04/2023  NEFT CR SHAH                                500.00       2,300.00"})
        << lines({"2023-04-03|200.00|0.00|1800.00|IMPS/P2A/ACME",
                  "2023-04-04|0.00|500.00|2300.00|NEFT CR SHAH"});

    // A co-operative bank's statement as OCR reads a ruled table: the
    // letterhead and the heading stay out of the first row.
    QTest::newRow("letterhead over a ruled OCR table")
        << lines({"| THE SAHYADRI CO-OPERATIVE URBAN BANK LTD |",
                  "| Txn Date | Particulars | Dr | Cr | Bal |",
                  "| 01/04/2025 | UPI/412345/RAJ STORES | 250.00 | | 4,750.00 |",
                  "| 02/04/2025 | NEFT SHAH | | 1,000.00 | 5,750.00 |"})
        << lines({"2025-04-01|250.00|0.00|4750.00|UPI/412345/RAJ STORES",
                  "2025-04-02|0.00|1000.00|5750.00|NEFT SHAH"});

    QTest::newRow("an overdrawn stretch")
        << lines({"Date        Particulars                   Withdrawal      Deposit       Balance",
                  "01-04-2025  OPENING                                      1,000.00      1,000.00",
                  "02-04-2025  CHQ PAID 000451               1,566.45                      -566.45",
                  "03-04-2025  NACH DR LIC                   11,233.00                  -11,799.45",
                  "04-04-2025  NEFT CR ACME                                20,000.00      8,200.55"})
        << lines({"2025-04-01|0.00|1000.00|1000.00|OPENING",
                  "2025-04-02|1566.45|0.00|-566.45|CHQ PAID 000451",
                  "2025-04-03|11233.00|0.00|-11799.45|NACH DR LIC",
                  "2025-04-04|0.00|20000.00|8200.55|NEFT CR ACME"});

    // The overdraft statement prints each row's balance, marked Dr while
    // overdrawn: the rows chain and the reader is taken.
    QTest::newRow("SBI overdraft with its balances")
        << lines({"STATE BANK OF INDIA", "EB-MSME OVERDRAFT ACCOUNT",
                  "Statement From : 01-04-2025 to 30-04-2025",
                  "| Txn Date | Value Date | Description | Ref No | Debit | Credit | Balance |",
                  "| 01-04-2025 | 01-04-2025 | TRANSFER FROM ACME TRADERS | 15,000.00 | 1,85,000.00 Dr |",
                  "| 02-04-2025 | 02-04-2025 | WDL TFR 123456789012 TO RAVI | 8,000.00 | 1,93,000.00 Dr |",
                  "| 03-04-2025 | 03-04-2025 | CASH DEPOSIT BY SELF | 20,000.00 | 1,73,000.00 Dr |"})
        << lines({"2025-04-01|0.00|15000.00|-185000.00|TRANSFER FROM ACME TRADERS",
                  "2025-04-02|8000.00|0.00|-193000.00|WDL TFR 123456789012 TO RAVI",
                  "2025-04-03|0.00|20000.00|-173000.00|CASH DEPOSIT BY SELF"});
}

void TestPrintedAmounts::everyRowReadWhole()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const Transactions rows = parse_statement_text(text, QStringLiteral("statement.pdf"));
    QCOMPARE(describe(rows), expected);
    QVERIFY(balance_mismatches(rows).empty());
}

// A side only the words chose is kept, with a warning for the user, never
// dropped to a zero.
void TestPrintedAmounts::unprovenSideIsAWarning()
{
    const QString text = lines({"Date        Particulars                   Amount      Balance",
                                "01-04-2025  NEFT SHAH BROTHERS            4,000.00    10,000.00",
                                "02-04-2025  CASH PAID                     1,000.00     9,000.00"});
    const Transactions rows = parse_statement_text(text, QStringLiteral("statement.pdf"));
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].debit + rows[0].credit, 4000.0);
    QVERIFY(rows[0].source.endsWith(SIDE_UNPROVEN_MARK));
    QVERIFY(!rows[1].source.endsWith(SIDE_UNPROVEN_MARK));
    const auto issues = core::audit_transactions(rows);
    QCOMPARE(issues.size(), size_t(1));
    QCOMPARE(issues[0].field, QStringLiteral("side"));
    QCOMPARE(issues[0].message,
             QStringLiteral("Side not proven by the balance; check it against the statement"));
    QVERIFY(core::posting_safety_issues(rows).empty());
    QVERIFY(core::is_reliable_extraction(rows));
}

void TestPrintedAmounts::signsAsPrinted_data()
{
    QTest::addColumn<QString>("printed");
    QTest::addColumn<double>("value");
    QTest::newRow("leading minus") << "-566.45" << -566.45;
    QTest::newRow("trailing minus") << "566.45-" << -566.45;
    QTest::newRow("parentheses") << "(11,799.45)" << -11799.45;
    QTest::newRow("Dr") << "566.45 Dr" << -566.45;
    QTest::newRow("Cr") << "566.45 Cr" << 566.45;
    QTest::newRow("Indian grouping, minus") << "-1,23,456.78" << -123456.78;
    QTest::newRow("plain") << "566.45" << 566.45;
}

void TestPrintedAmounts::signsAsPrinted()
{
    QFETCH(QString, printed);
    QFETCH(double, value);
    QCOMPARE(_marked_balance(printed), value);
    const QString row = QStringLiteral("05-04-2025 CHQ PAID 000452 100.00 ") + printed;
    const auto amounts = _amount_matches(row);
    QCOMPARE(amounts.size(), qsizetype(2));
    QCOMPARE(_marked_balance(amounts.last().captured(0)), value);
}

QTEST_GUILESS_MAIN(TestPrintedAmounts)
#include "test_printed_amounts.moc"
