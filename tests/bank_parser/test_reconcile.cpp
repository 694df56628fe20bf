#include "bank_parser/internal.h"
#include "support/rows.h"

#include <QTest>

using namespace bank_parser;

namespace {

Transaction row(const QString& date, double debit, double credit, double balance, double hint = 0.0)
{
    return make_row(date, debit, credit, balance, hint);
}

QList<int> indexes(const std::vector<BalanceMismatch>& found)
{
    QList<int> out;
    for (const auto& m : found)
        out.append(m.row_index);
    return out;
}

} // namespace

class TestReconcile : public QObject
{
    Q_OBJECT

  private slots:
    void mismatchesEmptyAndSingle();
    void mismatchesOldestFirst();
    void mismatchesNewestFirst();
    void mismatchTolerance_data();
    void mismatchTolerance();
    void mismatchSkipsUnsidedAndZeroBalances();
    void mismatchAcrossFiles();
    void reconcileFromRunningBalance_data();
    void reconcileFromRunningBalance();
    void reconcileFromNeedsReadableEnds();
    void reconcileFromOrderFlag();
    void reconcileToRunningBalance();
    void reconcileToWithInitialBalance();
    void reconcileSmallerMovements();
    void applyOpeningBalance();
    void reorderSameDate();
    void reorderKeepsPrintedOrderWhenNothingFits();
};

void TestReconcile::mismatchesEmptyAndSingle()
{
    QVERIFY(balance_mismatches({}).empty());
    QVERIFY(balance_mismatches({row("2025-01-01", 10, 0, 5)}).empty());
}

void TestReconcile::mismatchesOldestFirst()
{
    const Transactions rows{row("2025-01-01", 0, 100, 1000), row("2025-01-02", 100, 0, 900),
                            row("2025-01-03", 0, 50, 999), row("2025-01-04", 49, 0, 960)};
    const auto found = balance_mismatches(rows);
    QCOMPARE(indexes(found), QList<int>({2, 3}));
    QCOMPARE(found[0].expected_balance, 950.0);
    QCOMPARE(found[0].actual_balance, 999.0);
    QCOMPARE(found[0].previous_balance, 900.0);
}

void TestReconcile::mismatchesNewestFirst()
{
    // Each row is compared with the row below it; the last row is never reported.
    const Transactions rows{row("2025-01-03", 0, 50, 999), row("2025-01-02", 100, 0, 900),
                            row("2025-01-01", 0, 100, 12345)};
    QCOMPARE(indexes(balance_mismatches(rows)), QList<int>({0, 1}));
}

void TestReconcile::mismatchTolerance_data()
{
    QTest::addColumn<double>("actual");
    QTest::addColumn<bool>("reported");
    QTest::newRow("exact") << 900.0 << false;
    QTest::newRow("0.05 off") << 900.05 << false;
    QTest::newRow("0.06 off") << 900.06 << true;
    QTest::newRow("0.05 under") << 899.95 << false;
}

void TestReconcile::mismatchTolerance()
{
    QFETCH(double, actual);
    QFETCH(bool, reported);
    const Transactions rows{row("2025-01-01", 0, 100, 1000), row("2025-01-02", 100, 0, actual)};
    QCOMPARE(balance_mismatches(rows).size(), size_t(reported ? 1 : 0));
}

void TestReconcile::mismatchSkipsUnsidedAndZeroBalances()
{
    const Transactions rows{row("2025-01-01", 0, 100, 1000), row("2025-01-02", 10, 10, 5),
                            row("2025-01-03", 0, 0, 7), row("2025-01-04", 5, 0, 0.0),
                            row("2025-01-05", 5, 0, 123)};
    QVERIFY(balance_mismatches(rows).empty());
}

void TestReconcile::mismatchAcrossFiles()
{
    // The grid checks its whole list: a later file's first row follows the
    // earlier file's last row.
    Transactions rows{row("2025-01-01", 0, 100, 1000), row("2025-01-02", 100, 0, 900)};
    Transaction next = row("2025-02-01", 10, 0, 5000);
    next.source = QStringLiteral("other.pdf");
    rows.push_back(next);
    QCOMPARE(indexes(balance_mismatches(rows)), QList<int>({2}));
}

void TestReconcile::reconcileFromRunningBalance_data()
{
    QTest::addColumn<double>("printed");
    QTest::addColumn<double>("next_balance");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("debit");
    QTest::addColumn<double>("credit");
    QTest::addColumn<double>("hint");
    QTest::newRow("within ratio: movement wins") << 1000.0 << 11150.0 << 0.2 << 0.0 << 1150.0 << 0.0;
    QTest::newRow("outside ratio: left alone") << 1000.0 << 11300.0 << 0.2 << 0.0 << 0.0 << 1000.0;
    QTest::newRow("smaller movement outside ratio") << 1000.0 << 10500.0 << 0.2 << 0.0 << 0.0 << 1000.0;
    QTest::newRow("floor of one rupee") << 1.20 << 10000.50 << 0.2 << 0.0 << 0.50 << 0.0;
    QTest::newRow("falling balance is a debit") << 400.0 << 9600.0 << 0.2 << 400.0 << 0.0 << 0.0;
    QTest::newRow("ratio 3.0 accepts far amounts") << 100.0 << 10350.0 << 3.0 << 0.0 << 350.0 << 0.0;
}

void TestReconcile::reconcileFromRunningBalance()
{
    QFETCH(double, printed);
    QFETCH(double, next_balance);
    QFETCH(double, ratio);
    Transactions rows{row("2025-01-01", 0, 0, 10000), row("2025-01-02", 0, 0, next_balance, printed)};
    _reconcile_from_running_balance(rows, 0.05, RowOrder::Detect, ratio);
    QTEST(rows[1].debit, "debit");
    QTEST(rows[1].credit, "credit");
    QTEST(rows[1].amount_hint, "hint");
}

void TestReconcile::reconcileFromNeedsReadableEnds()
{
    Transactions rows{row("01/01/2025", 0, 0, 10000), row("2025-01-02", 0, 0, 11000, 1000)};
    _reconcile_from_running_balance(rows);
    QCOMPARE(rows[1].credit, 0.0);
    // A zero balance on either side skips the pair.
    Transactions zero{row("2025-01-01", 0, 0, 0.0), row("2025-01-02", 0, 0, 11000, 1000)};
    _reconcile_from_running_balance(zero);
    QCOMPARE(zero[1].credit, 0.0);
}

void TestReconcile::reconcileFromOrderFlag()
{
    // Dates say oldest first, the flag says newest first: row 0 follows row 1.
    Transactions rows{row("2025-01-01", 0, 0, 10500, 500), row("2025-01-02", 0, 0, 10000)};
    _reconcile_from_running_balance(rows, 0.05, RowOrder::NewestFirst);
    QCOMPARE(rows[0].credit, 500.0);
}

void TestReconcile::reconcileToRunningBalance()
{
    Transactions rows{row("2025-01-01", 0, 0, 10000), row("2025-01-02", 0, 1000, 11005),
                      row("2025-01-03", 1000, 0, 12005)};
    Transactions strict = rows;
    _reconcile_to_running_balance(rows);
    QCOMPARE(rows[1].credit, 1000.0); // 5 rupees off is within the default 10
    QCOMPARE(rows[2].credit, 1000.0); // wrong side is corrected
    QCOMPARE(rows[2].debit, 0.0);
    _reconcile_to_running_balance(strict, 0.05);
    QCOMPARE(strict[1].credit, 1005.0);
}

void TestReconcile::reconcileToWithInitialBalance()
{
    Transactions rows{row("2025-01-01", 0, 0, 9000, 1000)};
    _reconcile_to_running_balance(rows, 0.05, 10000);
    QCOMPARE(rows[0].debit, 1000.0);
    QCOMPARE(rows[0].amount_hint, 0.0);
}

void TestReconcile::reconcileSmallerMovements()
{
    Transactions rows{row("2025-01-01", 0, 0, 10000), row("2025-01-02", 0, 0, 9000, 1500),
                      row("2025-01-03", 0, 0, 10000, 5000)};
    _reconcile_smaller_running_balance_movements(rows);
    QCOMPARE(rows[1].debit, 1000.0);
    QCOMPARE(rows[2].credit, 0.0); // 4,000 over the movement exceeds 0.75 of 5,000
    QCOMPARE(rows[2].amount_hint, 5000.0);
}

void TestReconcile::applyOpeningBalance()
{
    Transactions rows{row("2025-01-01", 0, 0, 9000, 1000), row("2025-01-02", 0, 0, 9500, 500)};
    _apply_opening_balance(rows, 10000);
    QCOMPARE(rows[0].debit, 1000.0);
    QCOMPARE(rows[1].credit, 500.0);

    Transactions empty;
    _apply_opening_balance(empty, 10000); // nothing to do, no crash
}

void TestReconcile::reorderSameDate()
{
    Transactions rows{row("2025-01-01", 0, 0, 1000), row("2025-01-02", 0, 200, 1100),
                      row("2025-01-02", 100, 0, 900), row("2025-01-03", 0, 100, 1200)};
    rows[1].narration = QStringLiteral("X");
    rows[2].narration = QStringLiteral("Y");
    const Transactions out = _reorder_same_date_by_running_balance(rows);
    QCOMPARE(out.size(), size_t(4));
    QCOMPARE(out[1].narration, QString("Y"));
    QCOMPARE(out[2].narration, QString("X"));
    QCOMPARE(out[3].balance, 1200.0);
}

void TestReconcile::reorderKeepsPrintedOrderWhenNothingFits()
{
    Transactions rows{row("2025-01-01", 0, 0, 1000), row("2025-01-02", 0, 1, 5), row("2025-01-02", 0, 2, 6)};
    rows[1].narration = QStringLiteral("A");
    rows[2].narration = QStringLiteral("B");
    const Transactions out = _reorder_same_date_by_running_balance(rows);
    QCOMPARE(out[1].narration, QString("A"));
    QCOMPARE(out[2].narration, QString("B"));
}

QTEST_APPLESS_MAIN(TestReconcile)
#include "test_reconcile.moc"
