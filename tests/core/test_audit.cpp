#include "core/audit.h"
#include "support/rows.h"

#include <QDate>
#include <QTest>
#include <limits>

Q_DECLARE_METATYPE(core::Transaction)

using namespace core;
using core::Transaction;

namespace {

Transaction row(const QString& date, double debit, double credit, double balance = 0.0,
                const QString& narration = QStringLiteral("NEFT"))
{
    return make_row(date, debit, credit, balance, 0.0, narration);
}

QStringList describe(const std::vector<ExtractionIssue>& issues)
{
    QStringList out;
    for (const auto& issue : issues)
        out.append(QStringLiteral("%1|%2|%3").arg(issue.row_index).arg(issue.field, issue.message));
    return out;
}

} // namespace

class TestAudit : public QObject
{
    Q_OBJECT

  private slots:
    void singleRow_data();
    void singleRow();
    void mismatchesComeAfterRowChecks();
    void reliability();
    void skippedRows();
    void bankLedgerOnBothSides_data();
    void bankLedgerOnBothSides();
};

void TestAudit::singleRow_data()
{
    const int year = QDate::currentDate().year();
    QTest::addColumn<Transaction>("input");
    QTest::addColumn<QStringList>("issues");
    QTest::newRow("clean") << row("2025-04-05", 10, 0) << QStringList();
    QTest::newRow("one-digit month and day") << row("2025-4-5", 10, 0) << QStringList();
    QTest::newRow("day first") << row("05-04-2025", 10, 0) << QStringList{"0|date|Invalid date: 05-04-2025"};
    QTest::newRow("blank date") << row("  ", 10, 0) << QStringList{"0|date|Invalid date: <blank>"};
    QTest::newRow("trimmed in message")
        << row(" 31-02-2025 ", 10, 0) << QStringList{"0|date|Invalid date: 31-02-2025"};
    QTest::newRow("end of next year") << row(QString("%1-12-31").arg(year + 1), 10, 0) << QStringList();
    QTest::newRow("year after next") << row(QString("%1-01-01").arg(year + 2), 10, 0)
                                     << QStringList{
                                            QString("0|date|Suspicious year: %1-01-01").arg(year + 2)};
    QTest::newRow("before 2000") << row("1999-12-31", 10, 0)
                                 << QStringList{"0|date|Suspicious year: 1999-12-31"};
    QTest::newRow("missing narration")
        << row("2025-01-01", 10, 0, 0, " ") << QStringList{"0|narration|Missing particulars/narration"};
    QTest::newRow("debit at tolerance is zero")
        << row("2025-01-01", 0.05, 0) << QStringList{"0|amount|Debit and credit are both zero"};
    QTest::newRow("both sides") << row("2025-01-01", 0.06, 0.06)
                                << QStringList{"0|amount|Debit and credit both have values"};
    // Posting would keep one side and lose the other however small either is.
    QTest::newRow("paise debit beside a credit")
        << row("2025-01-01", 0.04, 100000) << QStringList{"0|amount|Debit and credit both have values"};
    QTest::newRow("paise on both sides")
        << row("2025-01-01", 0.01, 0.02) << QStringList{"0|amount|Debit and credit both have values"};
    QTest::newRow("balance not a number") << row("2025-01-01", 1, 0, std::numeric_limits<double>::quiet_NaN())
                                          << QStringList{"0|balance|Balance is not numeric"};
    // A debit or credit is a magnitude: a sign left on it would be dropped by
    // the voucher and post the money on the wrong side.
    QTest::newRow("negative debit") << row("2025-01-01", -500, 0, 1500)
                                    << QStringList{"0|amount|Debit is negative: -500.00"};
    QTest::newRow("negative credit") << row("2025-01-01", 0, -0.5, 1500)
                                     << QStringList{"0|amount|Credit is negative: -0.50"};
    // Past 10^13 rupees a double no longer holds every paisa.
    QTest::newRow("amount just below the limit") << row("2025-01-01", 9999999999999.99, 0) << QStringList();
    QTest::newRow("amount at the limit")
        << row("2025-01-01", 0, 1e13)
        << QStringList{"0|amount|Credit 10000000000000.00 is too large (10,000,000,000,000 or more)"};
    QTest::newRow("fourteen nines")
        << row("2025-01-01", 99999999999999.99, 0)
        << QStringList{"0|amount|Debit 99999999999999.98 is too large (10,000,000,000,000 or more)"};
    QTest::newRow("amount of 1e308")
        << row("2025-01-01", 1e308, 0)
        << QStringList{"0|amount|Debit 1e+308 is too large (10,000,000,000,000 or more)"};
    QTest::newRow("debit not a number") << row("2025-01-01", std::numeric_limits<double>::quiet_NaN(), 0)
                                        << QStringList{"0|amount|Debit is not a number"};
    QTest::newRow("credit infinite") << row("2025-01-01", 0, std::numeric_limits<double>::infinity())
                                     << QStringList{"0|amount|Credit is not a number"};
    QTest::newRow("balance at the limit")
        << row("2025-01-01", 1, 0, -1e13)
        << QStringList{"0|balance|Balance -10000000000000.00 is too large (10,000,000,000,000 or more)"};
    QTest::newRow("all at once") << row("", 0, 0, 0, "")
                                 << QStringList{"0|date|Invalid date: <blank>",
                                                "0|narration|Missing particulars/narration",
                                                "0|amount|Debit and credit are both zero"};
}

void TestAudit::singleRow()
{
    QFETCH(Transaction, input);
    QTEST(describe(audit_transactions({input})), "issues");
}

void TestAudit::mismatchesComeAfterRowChecks()
{
    const core::Transactions rows{row("2025-01-01", 0, 100, 1000), row("2025-01-02", 100, 0, 950.5),
                                  row("bad", 5, 0, 945.5)};
    QCOMPARE(describe(audit_transactions(rows)),
             QStringList({"2|date|Invalid date: bad",
                          "1|balance|Running balance mismatch: expected 900.00, got 950.50"}));
}

void TestAudit::reliability()
{
    QVERIFY(!is_reliable_extraction({}));
    QVERIFY(is_reliable_extraction({row("2025-01-01", 10, 0, 0, "")})); // narration issues alone
    QVERIFY(!is_reliable_extraction({row("2025-01-01", 0, 0)}));
}

void TestAudit::skippedRows()
{
    // A row a reader could not read is a finding like any other, and it
    // blocks posting: it is where it would have stood, with the reader's words.
    const core::SkippedRows skipped{
        {1, QStringLiteral("line 3"), QStringLiteral("date"), QStringLiteral("unreadable date 31/04/2025")}};
    QCOMPARE(describe(skipped_row_issues(skipped)),
             QStringList{"1|date|Row not read (line 3): unreadable date 31/04/2025"});
    QVERIFY(skipped_row_issues({}).empty());
}

void TestAudit::bankLedgerOnBothSides_data()
{
    QTest::addColumn<QString>("ledger");
    QTest::addColumn<QString>("bank");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the same name") << "HDFC Bank"
                                   << "HDFC Bank" << true;
    QTest::newRow("in other case") << "hdfc BANK"
                                   << "HDFC Bank" << true;
    QTest::newRow("spaced otherwise") << "  HDFC\tBank "
                                      << "HDFC  Bank" << true;
    QTest::newRow("another bank") << "HDFC Bank 2"
                                  << "HDFC Bank" << false;
    QTest::newRow("the default ledger") << ""
                                        << "HDFC Bank" << false;
    QTest::newRow("no bank ledger named") << "Suspense"
                                          << "" << false;
}

void TestAudit::bankLedgerOnBothSides()
{
    QFETCH(QString, ledger);
    QFETCH(QString, bank);
    QFETCH(bool, refused);
    Transaction own = row("2025-05-02", 100, 0);
    own.ledger = ledger;
    const core::Transactions rows = {row("2025-05-01", 50, 0), own};
    const std::vector<ExtractionIssue> issues = bank_ledger_issues(rows, bank);
    if (!refused) {
        QVERIFY(issues.empty());
        return;
    }
    QCOMPARE(describe(issues),
             QStringList{
                 QStringLiteral("1|ledger|its ledger \"%1\" is the bank ledger \"%2\"").arg(ledger, bank)});
    QVERIFY(bank_ledger_refusal_text(issues, QStringLiteral("Fix it."))
                .contains(QStringLiteral("Row 2: its ledger \"%1\"").arg(ledger)));
}

QTEST_APPLESS_MAIN(TestAudit)
#include "test_audit.moc"
