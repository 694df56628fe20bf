// Choosing OCR readings by their running balances, and working out the one
// amount of a row that OCR could not read from the balances around it.
#include "bank_parser/internal.h"
#include "core/audit.h"
#include "support/rows.h"

#include <QTest>

using namespace bank_parser;

Q_DECLARE_METATYPE(core::Transactions)

namespace {

Transaction row(int day, double debit, double credit, double balance, double hint = 0.0)
{
    return make_row(QStringLiteral("2025-01-%1").arg(day, 2, 10, QLatin1Char('0')), debit, credit, balance,
                    hint);
}

} // namespace

class TestOcrChoice : public QObject
{
    Q_OBJECT

  private slots:
    void judgePage_data();
    void judgePage();
    void judgeStatementText();
    void inferAmount_data();
    void inferAmount();
    void inferredAmountStopsPosting();
};

void TestOcrChoice::judgePage_data()
{
    QTest::addColumn<Transactions>("rows");
    QTest::addColumn<Transactions>("previous");
    QTest::addColumn<int>("chained");
    QTest::addColumn<int>("mismatches");
    QTest::addColumn<bool>("complete");

    const Transactions previous{row(1, 0, 100, 1000), row(2, 0, 50, 1050)};
    QTest::newRow("every row chains, the first with the page before")
        << Transactions{row(3, 0, 0, 1100, 50), row(4, 25, 0, 1075)} << previous << 2 << 0 << true;
    QTest::newRow("first page: nothing before the first row")
        << Transactions{row(3, 0, 0, 1100, 50), row(4, 25, 0, 1075)} << Transactions{} << 2 << 0 << true;
    QTest::newRow("first row does not follow the page before")
        << Transactions{row(3, 0, 0, 1200, 50), row(4, 25, 0, 1175)} << previous << 1 << 1 << false;
    QTest::newRow("a misread balance breaks two links")
        << Transactions{row(3, 0, 0, 1100, 50), row(4, 25, 0, 1175), row(5, 0, 25, 1100)} << previous << 1
        << 2 << false;
    QTest::newRow("a balance not read")
        << Transactions{row(3, 0, 0, 1100, 50), row(4, 25, 0, 0)} << previous << 1 << 0 << false;
    QTest::newRow("no rows") << Transactions{} << previous << 0 << 0 << false;
}

void TestOcrChoice::judgePage()
{
    QFETCH(Transactions, rows);
    QFETCH(Transactions, previous);
    const OcrPageReading reading = _judge_page_rows(rows, previous);
    QCOMPARE(reading.rows, int(rows.size()));
    QTEST(reading.chained, "chained");
    QTEST(reading.mismatches, "mismatches");
    QTEST(reading.complete(), "complete");
}

void TestOcrChoice::judgeStatementText()
{
    // Two readings of the same page: the one whose balances chain is
    // preferred even though the other has as many dates and amounts.
    const QString page1 = QStringLiteral("Date Particulars Amount Balance\n"
                                         "02-01-2025 CASH DEPOSIT 1,000.00 1,04,303.87\n"
                                         "03-01-2025 UPI RAJ STORES 303.87 1,04,000.00\n");
    const QString right = QStringLiteral("04-01-2025 NEFT ACME 2,500.00 1,06,500.00\n"
                                         "05-01-2025 ATM WDL 500.00 1,06,000.00\n");
    const QString wrong = QStringLiteral("04-01-2025 NEFT ACME 2,500.00 1,06,500.00\n"
                                         "05-01-2025 ATM WDL 500.00 1,08,000.00\n");
    const OcrPageJudge judge = _statement_page_judge(QStringLiteral("scan.pdf"));
    const OcrPageReading first = judge(page1, QString());
    QCOMPARE(first.rows, 2);
    QVERIFY(first.complete());
    const OcrPageReading good = judge(right, page1);
    QVERIFY(good.complete());
    const OcrPageReading bad = judge(wrong, page1);
    QVERIFY(!bad.complete());
    QCOMPARE(bad.mismatches, 1);
    QCOMPARE(_score_ocr_text(right), _score_ocr_text(wrong));
}

void TestOcrChoice::inferAmount_data()
{
    QTest::addColumn<Transactions>("rows");
    QTest::addColumn<int>("inferred"); // -1: none
    QTest::addColumn<double>("debit");
    QTest::addColumn<double>("credit");
    QTest::addColumn<double>("balance");

    QTest::newRow("misread amount between confirmed balances")
        << Transactions{row(1, 0, 100, 1000), row(2, 0, 50, 1050), row(3, 80, 0, 1000), row(4, 0, 10, 1010)}
        << 2 << 50.0 << 0.0 << 1000.0;
    QTest::newRow("unreadable amount: the one figure is the balance")
        << Transactions{row(1, 0, 100, 1000), row(2, 0, 50, 1050), row(3, 1200, 0, 0), row(4, 0, 200, 1400)}
        << 2 << 0.0 << 150.0 << 1200.0;
    QTest::newRow("newest first") << Transactions{row(4, 0, 10, 1010), row(3, 80, 0, 1000),
                                                  row(2, 0, 50, 1050), row(1, 0, 100, 1000)}
                                  << 1 << 50.0 << 0.0 << 1000.0;
    // Never two unknowns, never a balance changed.
    QTest::newRow("balance before not confirmed")
        << Transactions{row(1, 0, 100, 1000), row(2, 0, 50, 1070), row(3, 80, 0, 1000), row(4, 0, 10, 1010)}
        << -1 << 80.0 << 0.0 << 1000.0;
    QTest::newRow("balance after not confirmed")
        << Transactions{row(1, 0, 100, 1000), row(2, 0, 50, 1050), row(3, 80, 0, 1000), row(4, 0, 10, 1090)}
        << -1 << 80.0 << 0.0 << 1000.0;
    QTest::newRow("last row: nothing confirms its balance")
        << Transactions{row(1, 0, 100, 1000), row(2, 0, 50, 1050), row(3, 80, 0, 1000)} << -1 << 80.0 << 0.0
        << 1000.0;
    QTest::newRow("unreadable amount the next row does not confirm")
        << Transactions{row(1, 0, 100, 1000), row(2, 0, 50, 1050), row(3, 1200, 0, 0), row(4, 0, 200, 1450)}
        << -1 << 1200.0 << 0.0 << 0.0;
    QTest::newRow("two rows wrong in a row")
        << Transactions{row(1, 0, 100, 1000), row(2, 0, 50, 1050), row(3, 80, 0, 1000), row(4, 0, 90, 1010),
                        row(5, 0, 10, 1020)}
        << -1 << 80.0 << 0.0 << 1000.0;
    QTest::newRow("every row chains")
        << Transactions{row(1, 0, 100, 1000), row(2, 0, 50, 1050), row(3, 50, 0, 1000), row(4, 0, 10, 1010)}
        << -1 << 50.0 << 0.0 << 1000.0;
}

void TestOcrChoice::inferAmount()
{
    QFETCH(Transactions, rows);
    QFETCH(int, inferred);
    const int checked = inferred >= 0 ? inferred : 2;
    const Transactions before = rows;
    _infer_amounts_from_balance(rows);
    for (size_t i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].source.endsWith(AMOUNT_FROM_BALANCE_MARK), int(i) == inferred);
        if (int(i) != inferred && int(i) != inferred + 1) {
            QCOMPARE(rows[i].debit, before[i].debit);
            QCOMPARE(rows[i].credit, before[i].credit);
            QCOMPARE(rows[i].balance, before[i].balance);
        }
    }
    QTEST(rows[size_t(checked)].debit, "debit");
    QTEST(rows[size_t(checked)].credit, "credit");
    QTEST(rows[size_t(checked)].balance, "balance");
    if (inferred >= 0)
        QVERIFY(balance_mismatches(rows).empty());
}

void TestOcrChoice::inferredAmountStopsPosting()
{
    Transactions rows{row(1, 0, 100, 1000), row(2, 0, 50, 1050), row(3, 80, 0, 1000), row(4, 0, 10, 1010)};
    for (Transaction& r : rows)
        r.source = QStringLiteral("scan.pdf");
    _infer_amounts_from_balance(rows);
    QCOMPARE(rows[2].source, QStringLiteral("scan.pdf [amount from running balance]"));
    const auto issues = core::posting_safety_issues(rows);
    QCOMPARE(issues.size(), size_t(1));
    QCOMPARE(issues.front().row_index, 2);
    QCOMPARE(issues.front().field, QStringLiteral("amount"));
    QCOMPARE(issues.front().message,
             QStringLiteral("Amount read from the running balance; check it against the statement"));
    QVERIFY(!core::is_reliable_extraction(rows));
}

QTEST_GUILESS_MAIN(TestOcrChoice)
#include "test_ocr_choice.moc"
