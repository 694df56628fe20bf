#include "bank_parser/internal.h"

#include <QTest>

using namespace bank_parser;

namespace {

Transaction row(const QString& date, const QString& narration, double debit, double credit, double balance,
                const QString& raw = QString(), double hint = 0.0)
{
    Transaction t;
    t.date = date;
    t.narration = narration;
    t.debit = debit;
    t.credit = credit;
    t.balance = balance;
    t.raw = raw;
    t.amount_hint = hint;
    return t;
}

} // namespace

class TestCleanup : public QObject
{
    Q_OBJECT

  private slots:
    void cleanNarration_data();
    void cleanNarration();
    void addressNoise_data();
    void addressNoise();
    void cleanParsedDropsNoiseAndPlaceholders();
    void cleanParsedCutsRaw();
    void pagebreakDuplicates();
    void normalizeNarrationKey();
    void validDateWindow_data();
    void validDateWindow();
    void dropSafeZeroAmountRows();
    void classifyByNarration_data();
    void classifyByNarration();
};

void TestCleanup::cleanNarration_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("registered office") << "UPI/123/SHOP Registered Office: 12 Main Road"
                                       << "UPI/123/SHOP";
    QTest::newRow("page marker removed") << "NEFT ABC Page 2 of 5 XYZ"
                                         << "NEFT ABC XYZ";
    QTest::newRow("only a hyphen") << " - "
                                   << "Bank transaction";
    QTest::newRow("ends stripped") << "  | NEFT: ACME ., "
                                   << "NEFT: ACME";
    QTest::newRow("address glued") << "RENT address:12 MG Road"
                                   << "RENT";
    QTest::newRow("address colon then blank stays") << "RENT address: 12"
                                                    << "RENT address: 12";
    QTest::newRow("website") << "FEE www.bank.example"
                             << "FEE";
    QTest::newRow("generated on") << "SALARY Generated On:01-01-2025"
                                  << "SALARY";
    QTest::newRow("whitespace collapsed") << "A\t\tB\nC"
                                          << "A B C";
}

void TestCleanup::cleanNarration()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(_clean_transaction_narration(input), expected);
}

void TestCleanup::addressNoise_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("noise");
    QTest::newRow("branch IFSC") << "MG ROAD BRANCH, IFSC:SBIN0ABC123" << true;
    QTest::newRow("NEFT is a transaction signal") << "NEFT TO ROAD CARRIERS" << false;
    QTest::newRow("amount is a transaction signal") << "Door No 5, 1,000.00" << false;
    QTest::newRow("empty") << "   " << true;
    QTest::newRow("ordinary text") << "SALARY FOR MARCH" << false;
    QTest::newRow("phone") << "Phone: 044-2345" << true;
}

void TestCleanup::addressNoise()
{
    QFETCH(QString, line);
    QFETCH(bool, noise);
    QCOMPARE(_is_bank_address_noise(line), noise);
}

void TestCleanup::cleanParsedDropsNoiseAndPlaceholders()
{
    const Transactions rows{row("2025-01-01", "Bank transaction", 0, 0, 100, QString(), 50), // hint alone
                            row("2025-01-01", "Street 5, Chennai", 0, 0, 100),               // noise
                            row("2025-01-01", "Street 5, Chennai", 0, 0, 100, QString(), 9), // hint saves it
                            row("2025-01-01", "bank TRANSACTION", 10, 0, 100),               // has a side
                            row("2025-01-01", "RENT", 0, 0, 100)};
    const Transactions kept = _clean_parsed_transactions(rows);
    QCOMPARE(kept.size(), size_t(3));
    QCOMPARE(kept[0].amount_hint, 9.0);
    QCOMPARE(kept[1].debit, 10.0);
    QCOMPARE(kept[2].narration, QString("RENT"));
}

void TestCleanup::cleanParsedCutsRaw()
{
    const Transactions kept = _clean_parsed_transactions(
        {row("2025-01-01", "RENT", 5, 0, 1, "05-01 RENT 5.00 Customer Care 1800")});
    QCOMPARE(kept[0].raw, QString("05-01 RENT 5.00"));
}

void TestCleanup::pagebreakDuplicates()
{
    const Transaction first =
        row("2025-01-05", "NEFT ACME", 100, 0, 900, "05-01-2025 NEFT ACME 100.00 900.00 Page 1 of 3");
    const Transaction again =
        row("2025-01-05", "NEFT-ACME", 100, 0, 900, "05-01-2025 NEFT ACME 100.00 900.00");
    QCOMPARE(_drop_pagebreak_duplicate_rows({first, again}).size(), size_t(1));

    Transaction unmarked = first;
    unmarked.raw = QStringLiteral("05-01-2025 NEFT ACME 100.00 900.00");
    QCOMPARE(_drop_pagebreak_duplicate_rows({unmarked, again}).size(), size_t(2));

    Transaction other_balance = again;
    other_balance.balance = 800;
    QCOMPARE(_drop_pagebreak_duplicate_rows({first, other_balance}).size(), size_t(2));
}

void TestCleanup::normalizeNarrationKey()
{
    QCOMPARE(_normalize_narration_key("neft/acme-123 x"), QString("NEFTACME123X"));
    QCOMPARE(_normalize_narration_key(QString(200, QLatin1Char('a'))).size(), 80);
}

void TestCleanup::validDateWindow_data()
{
    const int year = QDate::currentDate().year();
    QTest::addColumn<QString>("date");
    QTest::addColumn<bool>("valid");
    QTest::newRow("year 2000") << "2000-01-01" << true;
    QTest::newRow("before 2000") << "1999-12-31" << false;
    QTest::newRow("this year") << QString("%1-06-15").arg(year) << true;
    QTest::newRow("next year") << QString("%1-12-31").arg(year + 1) << true;
    QTest::newRow("two years ahead") << QString("%1-01-01").arg(year + 2) << false;
    QTest::newRow("trimmed") << " 2025-01-05 " << true;
    QTest::newRow("as printed") << "05/01/2025" << false;
    QTest::newRow("impossible") << "2025-02-30" << false;
    QTest::newRow("empty") << "" << false;
}

void TestCleanup::validDateWindow()
{
    QFETCH(QString, date);
    QFETCH(bool, valid);
    QCOMPARE(_has_valid_transaction_date(row(date, "X", 1, 0, 0)), valid);
}

void TestCleanup::dropSafeZeroAmountRows()
{
    const Transactions rows{row("2025-01-01", "A", 0.05, 0, 0), row("2025-01-01", "B", 0.06, 0, 0),
                            row("2025-01-01", "C", 0, 0, 0, QString(), 500), row("1999-01-01", "D", 5, 0, 0),
                            row("2025-01-02", "E", 0, 7, 0)};
    const Transactions kept = _prepare_transactions(rows);
    QCOMPARE(kept.size(), size_t(2));
    QCOMPARE(kept[0].narration, QString("B"));
    QCOMPARE(kept[1].narration, QString("E"));
}

void TestCleanup::classifyByNarration_data()
{
    QTest::addColumn<QString>("narration");
    QTest::addColumn<QString>("side");
    QTest::newRow("clearing cheque") << "BY CLG CHQ 123"
                                     << "debit";
    QTest::newRow("cash deposit") << "CASH DEPOSIT BY SELF"
                                  << "credit";
    QTest::newRow("by transfer any case") << "by  transfer from x"
                                          << "credit";
    QTest::newRow("deposits is not deposit") << "DEPOSITS"
                                             << "debit";
}

void TestCleanup::classifyByNarration()
{
    QFETCH(QString, narration);
    QFETCH(QString, side);
    QCOMPARE(_classify_by_narration(narration), side);
}

QTEST_APPLESS_MAIN(TestCleanup)
#include "test_cleanup.moc"
