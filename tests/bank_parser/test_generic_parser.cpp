#include "bank_parser/internal.h"
#include "support/rows.h"

#include <QTest>
#include <array>

using namespace bank_parser;

namespace {

Transaction row(const QString& date, double debit, double credit, double balance, double hint = 0.0)
{
    return make_row(date, debit, credit, balance, hint);
}

} // namespace

class TestGenericParser : public QObject
{
    Q_OBJECT

  private slots:
    void parseTransaction_data();
    void parseTransaction();
    void lineWithoutRow_data();
    void lineWithoutRow();
    void continuationAndFooter();
    void continuationJoinsRawNotNarration();
    void summaryWordAnywhereRejectsRow();
    void blankSeparatedDateDoesNotStartRow();
    void addressNoiseFlushesCompleteRowOnly();
    void longLinesAreDropped();
    void openingBalanceSettlesOldestRow_data();
    void openingBalanceSettlesOldestRow();
    void overdraftStatement_data();
    void overdraftStatement();
    void inferDebitCredit();
    void inferDebitCreditNewestFirst();
    void inferDebitCreditZeroBalanceTakesPart();
    void stripOptionalValueDate();
    void repairBrokenYearFirstDates_data();
    void repairBrokenYearFirstDates();
    void repairSplitYearSuffix_data();
    void repairSplitYearSuffix();
};

void TestGenericParser::parseTransaction_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("narration");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<double>("debit");
    QTest::addColumn<double>("credit");
    QTest::addColumn<double>("balance");
    QTest::addColumn<double>("hint");

    QTest::newRow("serial and value date skipped") << "1 05/01/2025 06/01/2025 NEFT-ABC 1,000.00 25,000.00"
                                                   << "2025-01-05"
                                                   << "NEFT-ABC"
                                                   << "" << 0.0 << 0.0 << 25000.0 << 1000.0;
    QTest::newRow("three amounts: debit column") << "05-01-2025 CHQ 123 500.00 0.00 9,500.00"
                                                 << "2025-01-05"
                                                 << "CHQ 123"
                                                 << "123" << 500.0 << 0.0 << 9500.0 << 0.0;
    QTest::newRow("three amounts: negative debit is a reversal")
        << "05-01-2025 REVERSAL -500.00 0.00 10,500.00"
        << "2025-01-05"
        << "REVERSAL"
        << "" << 0.0 << 500.0 << 10500.0 << 0.0;
    QTest::newRow("wrapped row, balance first") << "05-01-2025 NEFT 1,000.00 Cr 05-01-2025 250.00"
                                                << "2025-01-05"
                                                << "NEFT"
                                                << "" << 0.0 << 250.0 << 1000.0 << 250.0;
    QTest::newRow("one amount, debit-marked") << "05-01-2025 ATM WDL DR 2,000.00"
                                              << "2025-01-05"
                                              << "ATM WDL DR"
                                              << "" << 2000.0 << 0.0 << 0.0 << 2000.0;
    // An overdrawn account: "Dr" after the balance makes it negative.
    QTest::newRow("Dr after balance makes it negative") << "05-01-2025 NEFT 1,000.00 25,000.00 Dr"
                                                        << "2025-01-05"
                                                        << "NEFT"
                                                        << "" << 0.0 << 0.0 << -25000.0 << 1000.0;
    QTest::newRow("minus balance") << "05-01-2025 NEFT 1,000.00 -2,000.00"
                                   << "2025-01-05"
                                   << "NEFT"
                                   << "" << 0.0 << 0.0 << -2000.0 << 1000.0;
    QTest::newRow("credit word") << "05-01-2025 BY CREDIT INTEREST 10.00 110.00"
                                 << "2025-01-05"
                                 << "BY CREDIT INTEREST"
                                 << "" << 0.0 << 10.0 << 110.0 << 10.0;
    QTest::newRow("debit wins when both marked") << "05-01-2025 DEBIT CREDIT NOTE 10.00 110.00"
                                                 << "2025-01-05"
                                                 << "DEBIT CREDIT NOTE"
                                                 << "" << 10.0 << 0.0 << 110.0 << 10.0;
    QTest::newRow("marker amount ends with Cr") << "05-01-2025 SALARY 1,000.00Cr 9,000.00"
                                                << "2025-01-05"
                                                << "SALARY"
                                                << "" << 0.0 << 1000.0 << 9000.0 << 1000.0;
    QTest::newRow("cut at page furniture") << "05-01-2025 NEFT 1,000.00 5,000.00 Page 2 of 4 99.00"
                                           << "2025-01-05"
                                           << "NEFT"
                                           << "" << 0.0 << 0.0 << 5000.0 << 1000.0;
    QTest::newRow("narration empty") << "05-01-2025 - 1,000.00 5,000.00"
                                     << "2025-01-05"
                                     << "Bank transaction"
                                     << "" << 0.0 << 0.0 << 5000.0 << 1000.0;
}

void TestGenericParser::parseTransaction()
{
    QFETCH(QString, line);
    const auto parsed = _parse_transaction(line, QStringLiteral("s.pdf"));
    QVERIFY(parsed.has_value());
    QTEST(parsed->date, "date");
    QTEST(parsed->narration, "narration");
    QTEST(parsed->reference, "reference");
    QTEST(parsed->debit, "debit");
    QTEST(parsed->credit, "credit");
    QTEST(parsed->balance, "balance");
    QTEST(parsed->amount_hint, "hint");
    QCOMPARE(parsed->source, QString("s.pdf"));
    QCOMPARE(parsed->raw, line);
}

void TestGenericParser::lineWithoutRow_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("no date") << "NEFT 1,000.00 2,000.00";
    QTest::newRow("no amount") << "05-01-2025 NEFT 1000";
    QTest::newRow("header block line") << "05-01-2025 Customer ID 1,000.00";
    QTest::newRow("e-mail") << "05-01-2025 E-MAIL x@y.z 1,000.00";
    QTest::newRow("amount only after cut") << "05-01-2025 NEFT Closing Balance 1,000.00";
}

void TestGenericParser::lineWithoutRow()
{
    QFETCH(QString, line);
    QVERIFY(!_parse_transaction(line, QString()).has_value());
}

void TestGenericParser::continuationAndFooter()
{
    const auto rows = _parse_generic(QStringLiteral("05-01-2025 NEFT\nTO ACME TRADERS 1,000.00 20,000.00\n"
                                                    "Page 2\nSOMETHING ELSE"));
    QCOMPARE(rows.size(), size_t(1));
    // What follows a page footer is the next page's furniture, not the row's words.
    QCOMPARE(rows[0].narration, QString("NEFT TO ACME TRADERS"));
    QCOMPARE(rows[0].amount_hint, 1000.0);
    QCOMPARE(rows[0].balance, 20000.0);
}

void TestGenericParser::continuationJoinsRawNotNarration()
{
    // A narration wrapped under its row's figures is part of the narration.
    const auto rows = _parse_generic(QStringLiteral("05-01-2025 NEFT 1,000.00 20,000.00\nTO ACME TRADERS"));
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].narration, QString("NEFT TO ACME TRADERS"));
    QVERIFY(rows[0].raw.contains("TO ACME TRADERS"));
}

void TestGenericParser::summaryWordAnywhereRejectsRow()
{
    QVERIFY(_parse_generic(QStringLiteral("05-01-2025 TOTAL CHARGES 100.00 900.00")).empty());
    // A summary word on a continuation line rejects the whole pending row.
    QVERIFY(_parse_generic(QStringLiteral("05-01-2025 NEFT\nCARRIED FORWARD 100.00 900.00")).empty());
}

void TestGenericParser::blankSeparatedDateDoesNotStartRow()
{
    const auto rows = _parse_generic(QStringLiteral("05-01-2025 ATM 100.00 900.00\n"
                                                    "06 Jan 2025 NEFT 1,000.00 25,000.00"));
    // The second line has no row date token: it joins the pending row text.
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].narration, QString("ATM"));
}

void TestGenericParser::addressNoiseFlushesCompleteRowOnly()
{
    // The noise line flushes the complete first row; the second row, with one
    // amount so far, stays open across the noise and is completed after it.
    const auto rows =
        _parse_generic(QStringLiteral("05-01-2025 ATM 100.00 900.00\nRegistered Office: Mumbai\n"
                                      "06-01-2025 NEFT 50.00\nPhone 12345\nFROM X 950.00"));
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[1].narration, QString("NEFT"));
    QCOMPARE(rows[1].balance, 950.0);
    QCOMPARE(rows[1].credit, 50.0); // balance went up from 900.00
}

void TestGenericParser::longLinesAreDropped()
{
    const QString long_line(240, QLatin1Char('x'));
    const auto rows =
        _parse_generic(QStringLiteral("05-01-2025 ATM\n") + long_line + QStringLiteral("\n100.00 900.00"));
    QCOMPARE(rows.size(), size_t(1));
    QVERIFY(!rows[0].raw.contains("xxxx"));
}

void TestGenericParser::openingBalanceSettlesOldestRow_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("oldest"); // index of the oldest row
    QTest::addColumn<double>("debit");
    QTest::addColumn<double>("credit");
    QTest::newRow("dated opening row")
        << "01-04-2025 OPENING BALANCE 10,000.00\n02-04-2025 NEFT 1,000.00 11,000.00" << 0 << 0.0 << 1000.0;
    QTest::newRow("opening line above the table")
        << "Opening Balance : 10,000.00\n02-04-2025 ATM 500.00 9,500.00" << 0 << 500.0 << 0.0;
    QTest::newRow("brought forward") << "B/F 10,000.00\n02-04-2025 ATM 500.00 9,500.00" << 0 << 500.0 << 0.0;
    QTest::newRow("newest first: the last row is the oldest")
        << "Opening Balance 10,000.00\n03-04-2025 ATM 100.00 10,900.00\n02-04-2025 NEFT 1,000.00 11,000.00"
        << 1 << 0.0 << 1000.0;
    QTest::newRow("no opening balance") << "02-04-2025 NEFT 1,000.00 11,000.00" << 0 << 0.0 << 0.0;
    QTest::newRow("opening after the first row does not count")
        << "02-04-2025 NEFT 1,000.00 11,000.00\nOpening Balance 5.00" << 0 << 0.0 << 0.0;
    // "DR" in the narration ("NEFT DR REDDYS") does not outweigh a balance
    // that rose by the row's amount.
    QTest::newRow("the balance outweighs a marker")
        << "Opening Balance 10,000.00\n02-04-2025 NEFT DR 1,000.00 11,000.00" << 0 << 0.0 << 1000.0;
    // Nor does it decide where the balance cannot: words prove no side, and
    // the dispatcher marks the side they suggest as unproven.
    QTest::newRow("a marker in the words decides nothing")
        << "Opening Balance 10,000.00\n02-04-2025 NEFT DR 1,000.00 12,500.00" << 0 << 0.0 << 0.0;
    // The opening balance settles the row only when the movement from it is the row's amount.
    QTest::newRow("opening that does not account for the row")
        << "Opening Balance 10,000.00\n02-04-2025 ATM 500.00 8,500.00" << 0 << 0.0 << 0.0;
    QTest::newRow("misread opening balance")
        << "Opening Balance 1,000.00\n02-04-2025 NEFT 500.00 9,500.00" << 0 << 0.0 << 0.0;
    QTest::newRow("within five paise")
        << "Opening Balance 10,000.00\n02-04-2025 ATM 500.04 9,500.00" << 0 << 500.04 << 0.0;
}

void TestGenericParser::openingBalanceSettlesOldestRow()
{
    QFETCH(QString, text);
    QFETCH(int, oldest);
    const Transactions rows = _parse_generic(text);
    QVERIFY(size_t(oldest) < rows.size());
    QTEST(rows[size_t(oldest)].debit, "debit");
    QTEST(rows[size_t(oldest)].credit, "credit");
}

void TestGenericParser::overdraftStatement_data()
{
    // A cash-credit account goes from 1,500 in funds to 800 overdrawn: the
    // sides must follow the real movement, and the rows reconcile.
    QTest::addColumn<QString>("text");
    const QString rows = QStringLiteral("Opening Balance 0.00\n"
                                        "01/04/2025 NEFT RECEIPT FROM CUSTOMER 1,500.00 1,500.00 %1\n"
                                        "02/04/2025 RTGS TO SUPPLIER 2,000.00 500.00 %2\n"
                                        "03/04/2025 CHQ 512 PAID 300.00 800.00 %2\n"
                                        "04/04/2025 CASH DEPOSIT 1,000.00 200.00 %1\n");
    QTest::newRow("Cr and Dr") << rows.arg(QStringLiteral("Cr"), QStringLiteral("Dr"));
    QTest::newRow("upper case with a dot") << rows.arg(QStringLiteral("CR."), QStringLiteral("DR."));
    QTest::newRow("lower case") << rows.arg(QStringLiteral("cr"), QStringLiteral("dr"));
    QString glued = rows.arg(QStringLiteral("Cr"), QStringLiteral("Dr"));
    glued.replace(QStringLiteral(" Dr"), QStringLiteral("Dr"))
        .replace(QStringLiteral(" Cr"), QStringLiteral("Cr"));
    QTest::newRow("glued to the digits") << glued;
}

void TestGenericParser::overdraftStatement()
{
    QFETCH(QString, text);
    QString layout;
    const Transactions rows = parse_statement_text(text, QStringLiteral("od.txt"), &layout);
    QCOMPARE(layout, QStringLiteral("_parse_generic"));
    QCOMPARE(rows.size(), size_t(4));
    const std::vector<std::array<double, 3>> expected{
        {0, 1500, 1500}, {2000, 0, -500}, {300, 0, -800}, {0, 1000, 200}};
    for (size_t i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].debit, expected[i][0]);
        QCOMPARE(rows[i].credit, expected[i][1]);
        QCOMPARE(rows[i].balance, expected[i][2]);
    }
    QVERIFY(balance_mismatches(rows).empty());
}

void TestGenericParser::inferDebitCredit()
{
    Transactions rows{row("2025-01-01", 0, 0, 1000, 100), row("2025-01-02", 0, 0, 900, 100),
                      row("2025-01-03", 0, 0, 1100, 200), row("2025-01-04", 0, 0, 1100, 50),
                      row("2025-01-05", 5, 0, 2000, 7)};
    _infer_debit_credit(rows);
    QCOMPARE(rows[0].debit + rows[0].credit, 0.0); // first of an ascending list
    QCOMPARE(rows[1].debit, 100.0);
    QCOMPARE(rows[2].credit, 200.0);
    QCOMPARE(rows[3].debit + rows[3].credit, 0.0); // no movement
    QCOMPARE(rows[4].debit, 5.0);                  // already sided
    QCOMPARE(rows[4].credit, 0.0);
    QCOMPARE(rows[1].amount_hint, 100.0); // the hint is kept
}

void TestGenericParser::inferDebitCreditNewestFirst()
{
    Transactions rows{row("2025-01-03", 0, 0, 1100, 200), row("2025-01-02", 0, 0, 900, 100),
                      row("2025-01-01", 0, 0, 1000, 100)};
    _infer_debit_credit(rows);
    QCOMPARE(rows[0].credit, 200.0);
    QCOMPARE(rows[1].debit, 100.0);
    QCOMPARE(rows[2].debit + rows[2].credit, 0.0);
}

void TestGenericParser::inferDebitCreditZeroBalanceTakesPart()
{
    Transactions rows{row("2025-01-01", 0, 0, 0.0, 100), row("2025-01-02", 0, 0, 500, 500)};
    _infer_debit_credit(rows);
    QCOMPARE(rows[1].credit, 500.0);
}

void TestGenericParser::stripOptionalValueDate()
{
    QCOMPARE(_strip_optional_value_date("06/01/2025  NEFT X"), QString("NEFT X"));
    QCOMPARE(_strip_optional_value_date("NEFT 06/01/2025"), QString("NEFT 06/01/2025"));
}

void TestGenericParser::repairBrokenYearFirstDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("three lines") << "2025-\n5-3\nUPI/123/SHOP 10.00 20.00"
                                 << "2025-05-03 UPI/123/SHOP 10.00 20.00";
    QTest::newRow("three lines with blank lines") << "2025- \n12-31\n\n\nNEFT"
                                                  << "2025-12-31 NEFT";
    QTest::newRow("year then text, month-day after") << "2025- NEFT ACME 10.00\n5-3"
                                                     << "2025-5-3 NEFT ACME 10.00";
    QTest::newRow("whole date untouched") << "2025-05-03 NEFT\n5-3"
                                          << "2025-05-03 NEFT\n5-3";
}

void TestGenericParser::repairBrokenYearFirstDates()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(_repair_broken_year_first_dates(text), expected);
}

void TestGenericParser::repairSplitYearSuffix_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("year on next line") << "01-04- NEFT ABC 1,000.00 5,000.00(Cr)\n2025 PAYMENT"
                                       << "01-04-2025 NEFT ABC PAYMENT 1,000.00 5,000.00(Cr)";
    QTest::newRow("furniture dropped, next full row ends the wait")
        << "01-04- NEFT ABC 1,000.00 5,000.00(Cr)\nPage 3\n02-04-2025 CASH 200.00 4,800.00(Cr)"
        << "01-04- NEFT ABC 1,000.00 5,000.00(Cr)\n02-04-2025 CASH 200.00 4,800.00(Cr)";
    QTest::newRow("pending at end is kept") << "x\n01-04- NEFT ABC 1,000.00 5,000.00"
                                            << "x\n01-04- NEFT ABC 1,000.00 5,000.00";
    QTest::newRow("signed balance") << "01-04- FEE 10.00 -5.00\n2025 X"
                                    << "01-04-2025 FEE X 10.00 -5.00";
    QTest::newRow("second split row is not lost") << "01-04- A 1.00 2.00\n02-04- B 3.00 5.00\n2025 TAIL"
                                                  << "01-04- A 1.00 2.00\n02-04-2025 B TAIL 3.00 5.00";
    QTest::newRow("ordinary text untouched") << "a\nb\n"
                                             << "a\nb\n";
}

void TestGenericParser::repairSplitYearSuffix()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(_repair_split_year_suffix_rows(text), expected);
}

QTEST_APPLESS_MAIN(TestGenericParser)
#include "test_generic_parser.moc"
