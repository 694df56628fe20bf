#include "bank_parser/internal.h"

#include <QTest>

using namespace bank_parser;

namespace {

const char* const kGenericRows = "02-04-2025 NEFT ACME 1,000.00 11,000.00\n"
                                 "03-04-2025 ATM WDL 500.00 10,500.00\n";

bool detects(int number, const QString& text, const QString& source = QString())
{
    const LayoutInput in{text, text.toUpper(), source.toUpper()};
    for (const LayoutRule& rule : _layout_rules())
        if (rule.number == number)
            return rule.detect(in);
    qFatal("no rule %d", number);
}

} // namespace

class TestDispatcher : public QObject
{
    Q_OBJECT

  private slots:
    void ruleTableIsOrderedAndComplete();
    void ruleDetection_data();
    void ruleDetection();
    void layoutChosen_data();
    void layoutChosen();
    void repairsRunBeforeParsing();
    void sourceLabelOnRows();
};

void TestDispatcher::ruleTableIsOrderedAndComplete()
{
    const auto& rules = _layout_rules();
    QCOMPARE(rules.size(), size_t(34));
    // Numbers rise in table order; a rule that went leaves its number unused.
    for (size_t i = 1; i < rules.size(); ++i)
        QVERIFY(rules[i].number > rules[i - 1].number);
    QCOMPARE(rules.front().number, 1);
    QCOMPARE(rules.back().number, 37);
    // No rule repeats another: the same test and parser read a text the same
    // way at any place in the order, so a repeat could never decide.
    for (size_t i = 0; i < rules.size(); ++i) {
        for (size_t j = i + 1; j < rules.size(); ++j)
            QVERIFY2(
                !(rules[i].detect == rules[j].detect) ||
                    QString(rules[i].first.name) != QString(rules[j].first.name),
                qPrintable(
                    QStringLiteral("rule %1 repeats rule %2").arg(rules[j].number).arg(rules[i].number)));
    }
}

void TestDispatcher::ruleDetection_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("detected");
    QTest::newRow("2 canara header any whitespace")
        << 2 << "Canara Bank\nDATE   particulars Withdrawals\tDeposits Balance"
        << "" << true;
    QTest::newRow("2 canara in file name") << 2 << "Date Particulars Withdrawals Deposits Balance"
                                           << "canara_apr.pdf" << true;
    QTest::newRow("2 header missing") << 2 << "CANARA BANK"
                                      << "" << false;
    QTest::newRow("6 chq no header") << 6 << "Date Particulars Chq. No. Withdrawals Deposits Balance"
                                     << "" << true;
    QTest::newRow("6 chq num header") << 6 << "DATE PARTICULARS CHQNUM WITHDRAWAL DEPOSIT BALANCE"
                                      << "" << true;
    QTest::newRow("8 KVB whole word") << 8 << "kvb does not"
                                      << "" << true;
    QTest::newRow("8 KVB inside a word") << 8 << "AKVBX"
                                         << "" << false;
    QTest::newRow("8 KVB in file name") << 8 << ""
                                        << "stmt-kvb.pdf" << true;
    QTest::newRow("9 Indian Bank") << 9 << "Indian Bank Value Date BALANCE B/F"
                                   << "" << true;
    QTest::newRow("9 Indian Overseas Bank excluded")
        << 9 << "INDIAN BANK INDIAN OVERSEAS BANK VALUE BALANCE B/F"
        << "" << false;
    QTest::newRow("16 bank of india with branch") << 16 << "Bank of India\nBranch: Pune"
                                                  << "" << true;
    QTest::newRow("16 state bank of india excluded") << 16 << "State Bank of India Branch"
                                                     << "" << false;
    QTest::newRow("16 branch inside word") << 16 << "BANK OF INDIA BRANCHES"
                                           << "" << false;
    QTest::newRow("18 SBIN with IFS code") << 18 << "IFS Code SBIN0001234 Account Statement"
                                           << "" << true;
    QTest::newRow("18 SBIN too short") << 18 << "IFS Code SBIN012 Account Statement"
                                       << "" << false;
    QTest::newRow("28 IOB header") << 28 << "Debit(Rs)   Credit(Rs)\nBalance(Rs)"
                                   << "" << true;
    QTest::newRow("34 transaction remarks") << 34 << "ICICI Detailed Transaction   Remarks"
                                            << "" << true;
    QTest::newRow("35 ICICI in file name") << 35 << "Detailed Statement"
                                           << "icici.pdf" << true;
    QTest::newRow("36 mode with stars") << 36 << "ICICI DATE MODE** PARTICULARS DEPOSITS WITHDRAWALS BALANCE"
                                        << "" << true;
    QTest::newRow("36 three stars") << 36 << "ICICI DATE MODE*** PARTICULARS DEPOSITS WITHDRAWALS BALANCE"
                                    << "" << false;
}

void TestDispatcher::ruleDetection()
{
    QFETCH(int, rule);
    QFETCH(QString, text);
    QFETCH(QString, source);
    QTEST(detects(rule, text, source), "detected");
}

void TestDispatcher::layoutChosen_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("rows");
    QTest::newRow("generic") << QString::fromLatin1(kGenericRows) << ""
                             << "_parse_generic" << 2;
    QTest::newRow("bank of baroda: glued segments")
        << "BANK OF BARODA\n01/04/2025 NEFT ABC 1,000.00 11,000.00 02/04/2025 ATM 500.00 10,500.00"
        << ""
        << "_parse_glued_date_segments" << 2;
    QTest::newRow("canara withdrawal-deposit header takes its own parser")
        << "CANARA BANK\nDate Particulars Withdrawals Deposits Balance\n" + QString::fromLatin1(kGenericRows)
        << ""
        << "_parse_canara_withdrawal_deposit_statement" << 2;
    QTest::newRow("canara whose parser reads nothing falls through to generic")
        << "CANARA BANK\nDate Particulars Withdrawals Deposits Balance\n02/04/2025 NEFT ACME 1,000.00 "
           "11,000.00\n"
           "03/04/2025 ATM WDL 500.00 10,500.00\n"
        << ""
        << "_parse_generic" << 2;
    QTest::newRow("central bank of india reaches rule 16")
        << "CENTRAL BANK OF INDIA Branch: X\n01/04/2025 NEFT ABC 1,000.00 11,000.00"
        << ""
        << "_parse_bank_of_india_statement" << 1;
    QTest::newRow("icici only in file name goes on to generic")
        << "DETAILED STATEMENT\n" + QString::fromLatin1(kGenericRows) << "ICICI_apr.pdf"
        << "_parse_generic" << 2;
    QTest::newRow("loose when generic finds nothing") << "NEFT FROM ACME\nRef 5 Jan 2025 1,000.00 26,000.00"
                                                      << ""
                                                      << "_parse_loose_ocr_statement" << 1;
    QTest::newRow("nothing") << "hello\nworld"
                             << ""
                             << "" << 0;
}

void TestDispatcher::layoutChosen()
{
    QFETCH(QString, text);
    QFETCH(QString, source);
    QString layout = QStringLiteral("stale");
    const Transactions rows = parse_statement_text(text, source, &layout);
    QTEST(layout, "layout");
    QTEST(int(rows.size()), "rows");
}

void TestDispatcher::repairsRunBeforeParsing()
{
    QString layout;
    const Transactions rows = parse_statement_text(
        "2025-\n4-2\nNEFT ACME 1,000.00 11,000.00\n03-04- RENT 5.00 10,995.00\n2025 APRIL", QString(),
        &layout);
    QCOMPARE(layout, QString("_parse_generic"));
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].date, QString("2025-04-02"));
    QCOMPARE(rows[1].date, QString("2025-04-03"));
    QCOMPARE(rows[1].narration, QString("RENT APRIL"));
    QCOMPARE(rows[1].debit, 5.0);
}

void TestDispatcher::sourceLabelOnRows()
{
    const Transactions rows = parse_statement_text(QString::fromLatin1(kGenericRows), "apr.pdf");
    QCOMPARE(rows.size(), size_t(2));
    // The first row's side is proven by no figure (no opening balance is
    // printed): its source says so.
    QCOMPARE(rows[0].source, QString("apr.pdf") + SIDE_UNPROVEN_MARK);
    QCOMPARE(rows[1].source, QString("apr.pdf"));
    QCOMPARE(rows[1].debit, 500.0);
}

QTEST_APPLESS_MAIN(TestDispatcher)
#include "test_dispatcher.moc"
