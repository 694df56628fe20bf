// Edge cases of the Karur Vysya, Union Bank of India, Kotak Mahindra, Indian
// Bank and IDBI Bank layouts.
#include "bank_parser/layouts/layouts.h"

#include <QTest>

using namespace bank_parser;

namespace {

const char* const kKvbBranchHeader =
    "KARUR VYSYA BANK\nTransaction Date Value Date Branch Cheque No Description Debit Credit Balance\n";

QString kvb_branch(const QString& opening, const QString& rows)
{
    return QString::fromLatin1(kKvbBranchHeader) + "Opening Balance (Balance B/F) " + opening + "\n" + rows;
}

const char* const kUnionHeader = "DATE PARTICULARS CHQ NUM WITHDRAWALS DEPOSITS BALANCE\n";

} // namespace

class TestLayoutsB : public QObject
{
    Q_OBJECT

private slots:
    // Karur Vysya Bank
    void kvbBranchSides_data();
    void kvbBranchSides();
    void kvbBranchChequeNumber_data();
    void kvbBranchChequeNumber();
    void kvbBranchPageBreak();
    void kvbBranchOverdrawnOpening();
    void kvbPipeBroughtForwardAndHeader();
    void kvbPaginatedReferenceLine();
    void kvbSameLineSidesFromBalance();
    void kvbSameLineOldestRowFromOpening();
    void kvbDateLineSkipsSummary();
    void kvbNothingFits();
    // Union Bank of India
    void unionLoanRow();
    void unionLoanPageFooter();
    void unionLeadLineOpensNextRow();
    void unionLeadBufferKeepsThree();
    void unionSides_data();
    void unionSides();
    void unionTrailingReference_data();
    void unionTrailingReference();
    void unionUcoReconciled();
};

// ---- Karur Vysya Bank ---------------------------------------------------------

void TestLayoutsB::kvbBranchSides_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<double>("debit");
    QTest::addColumn<double>("credit");
    QTest::newRow("fall by the amount is a debit whatever the words")
        << "01-04-2025 10:00:00 01-04-2025 1104 BY CASH 1,000.00 9,000.00" << 1000.0 << 0.0;
    QTest::newRow("rise by the amount is a credit") << "01-04-2025 10:00:00 01-04-2025 1104 TO DR X 1,000.00 11,000.00"
                                                    << 0.0 << 1000.0;
    QTest::newRow("other movement, DR in narration") << "01-04-2025 10:00:00 01-04-2025 1104 ECS DR LIC 1,000.00 5,000.00"
                                                     << 1000.0 << 0.0;
    QTest::newRow("other movement, DR inside a word") << "01-04-2025 10:00:00 01-04-2025 1104 DRAFT 1,000.00 5,000.00"
                                                      << 0.0 << 1000.0;
}

void TestLayoutsB::kvbBranchSides()
{
    QFETCH(QString, row);
    const Transactions rows = _parse_kvb_branch_layout(kvb_branch("10,000.00", row), "s");
    QCOMPARE(rows.size(), size_t(1));
    QTEST(rows[0].debit, "debit");
    QTEST(rows[0].credit, "credit");
}

void TestLayoutsB::kvbBranchChequeNumber_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("narration");
    QTest::addColumn<QString>("reference");
    QTest::newRow("short number beginning with 0") << "012 CHQ PAID" << "CHQ PAID" << "012";
    QTest::newRow("six characters") << "A12345 CHQ PAID" << "CHQ PAID" << "A12345";
    QTest::newRow("short number") << "12 CHQ PAID" << "12 CHQ PAID" << "";
    QTest::newRow("token alone is the narration") << "000123" << "000123" << "";
}

void TestLayoutsB::kvbBranchChequeNumber()
{
    QFETCH(QString, description);
    const Transactions rows = _parse_kvb_branch_layout(
        kvb_branch("10,000.00", "01-04-2025 10:00:00 01-04-2025 1104 " + description + " 500.00 9,500.00"), "s");
    QCOMPARE(rows.size(), size_t(1));
    QTEST(rows[0].narration, "narration");
    QTEST(rows[0].reference, "reference");
}

void TestLayoutsB::kvbBranchPageBreak()
{
    const Transactions rows = _parse_kvb_branch_layout(
        kvb_branch("10,000.00", "01-04-2025 10:00:00 01-04-2025 1104 NEFT ACME\nPage No. 2\nTRADERS 500.00 9,500.00\n"
                                "Closing Balance 9,500.00 99.00 12.00\n"),
        "s");
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].narration, QString("NEFT ACME TRADERS"));
    QCOMPARE(rows[0].debit, 500.0);
    QCOMPARE(rows[0].balance, 9500.0);
}

void TestLayoutsB::kvbBranchOverdrawnOpening()
{
    // An overdrawn account: the opening balance marked Dr is negative, so a
    // payment takes the balance further down and is a debit.
    const Transactions rows = _parse_kvb_branch_layout(
        kvb_branch("5,000.00 Dr", "01-04-2025 10:00:00 01-04-2025 1104 BY CASH 1,000.00 6,000.00 Dr\n"
                                  "02-04-2025 10:00:00 02-04-2025 1104 BY CASH 2,000.00 4,000.00 Dr\n"),
        "s");
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].debit, 1000.0);
    QCOMPARE(rows[0].balance, -6000.0);
    QCOMPARE(rows[1].credit, 2000.0);
}

void TestLayoutsB::kvbPipeBroughtForwardAndHeader()
{
    const QString text = "Karur Vysya Bank\n"
                         "01/04/2025\n01/04/2025\nB/F\n10,000.00\n"
                         "02/04/2025\n02/04/2025\n1104\nNEFT ACME\n000451\n1,000.00\n9,000.00\n"
                         "Txn\nDate\nParticulars\n"
                         "03/04/2025\n03/04/2025\nCASH\n500.00\n9,500.00\n";
    const Transactions rows = _parse_kvb_pipe_layout(text, "s");
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].narration, QString("NEFT ACME"));
    QCOMPARE(rows[0].reference, QString("000451"));
    QCOMPARE(rows[0].debit, 1000.0); // from the brought-forward balance
    QCOMPARE(rows[1].credit, 500.0);
    QCOMPARE(rows[1].narration, QString("CASH"));
}

void TestLayoutsB::kvbPaginatedReferenceLine()
{
    const QString text = "01-Apr-2025\n10:15:00 01-Apr-2025 NEFT INW\nACME TRADERS\n512345\n0.00 1,000.00 11,000.00\n"
                         "02-Apr-2025\n11:00:00 02-Apr-2025 ATM WDL 500.00 0.00 10,500.00\n";
    const Transactions rows = _parse_kvb_paginated_layout(text, "s");
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].narration, QString("NEFT INW ACME TRADERS"));
    QCOMPARE(rows[0].reference, QString("512345"));
    QCOMPARE(rows[0].credit, 1000.0);
    QCOMPARE(rows[1].debit, 500.0);
    QCOMPARE(rows[1].date, QString("2025-04-02"));
}

void TestLayoutsB::kvbSameLineSidesFromBalance()
{
    // The third row's printed 400.00 against a movement of 1,000.00 is
    // within three times the smaller value: the movement wins.
    const QString text = "01-04-2025 01-04-2025 NEFT A 1,000.00 11,000.00\n"
                         "02-04-2025 02-04-2025 ATM\n500.00\n10,500.00\n"
                         "03-04-2025 03-04-2025 CASH 400.00 11,500.00\n"
                         "04-04-2025 04-04-2025 GRAND TOTAL 1.00 11,500.00\n";
    const Transactions rows = _parse_kvb_same_line_layout(text, "s");
    QCOMPARE(rows.size(), size_t(3));
    QCOMPARE(rows[1].debit, 500.0);
    QCOMPARE(rows[1].narration, QString("ATM"));
    QCOMPARE(rows[2].credit, 1000.0);
    QCOMPARE(rows[0].amount_hint, 1000.0); // no opening balance: the oldest row's side is not known
}

void TestLayoutsB::kvbSameLineOldestRowFromOpening()
{
    const QString text = "Opening Balance 12,000.00\n"
                         "01-04-2025 01-04-2025 NEFT A 1,000.00 11,000.00\n"
                         "02-04-2025 02-04-2025 ATM 500.00 10,500.00\n";
    const Transactions rows = parse_statement_text("KVB\n" + text, "s");
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].debit, 1000.0);
    QCOMPARE(_prepare_transactions(rows).size(), size_t(2));
}

void TestLayoutsB::kvbDateLineSkipsSummary()
{
    const QString text = "01-Apr-2025\n01-APR-2025 NEFT ACME 0.00 1,000.00 11,000.00\n"
                         "30-Apr-2025\nTOTAL 0.00 1,000.00 11,000.00\n"
                         "ACCOUNT SUMMARY\n02-Apr-2025\nX 1.00 0.00 10,999.00\n";
    const Transactions rows = _parse_kvb_date_line_layout(text, "s");
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].narration, QString("NEFT ACME"));
    QCOMPARE(rows[0].credit, 1000.0);
}

void TestLayoutsB::kvbNothingFits()
{
    QVERIFY(_parse_kvb("KARUR VYSYA BANK\nno rows here\n05-01-2025 NEFT 1,000.00", "s").empty());
    QString layout;
    parse_statement_text("KARUR VYSYA BANK\n05-01-2025 NEFT 1,000.00 2,000.00\n", "s", &layout);
    QCOMPARE(layout, QString("_parse_generic"));
}

// ---- Union Bank of India ---------------------------------------------------------

void TestLayoutsB::unionLoanRow()
{
    const Transactions rows = _parse_union_bank_loan(
        "01/04/2025 INTEREST APPLIED 5,000.00(Dr) -2,45,000.00\n02/04/2025 EMI 1,000.00(cr) -2,44,000.00\n", "s");
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].debit, 5000.0);
    QCOMPARE(rows[0].balance, -245000.0);
    QCOMPARE(rows[0].narration, QString("INTEREST APPLIED"));
    QCOMPARE(rows[1].credit, 1000.0);
}

void TestLayoutsB::unionLoanPageFooter()
{
    const Transactions rows = _parse_union_bank_loan(
        "01/04/2025 INTEREST\nPage No 1 of 3\nAPPLIED 5,000.00(Dr) -2,45,000.00\n01/05/2025 NO AMOUNTS\n", "s");
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].narration, QString("INTEREST APPLIED"));
}

void TestLayoutsB::unionLeadLineOpensNextRow()
{
    const QString text = QString::fromLatin1(kUnionHeader) + "10,000.00 10,000.00\n"
                         "01-04-2025 CASH 500.00 10,500.00\n"
                         "NEFT-ABCD0XY123-SUPPLIER\n"
                         "02-04-2025 PAYMENT 1,000.00 9,500.00\n";
    const Transactions rows = _parse_union_bank_statement(text, "s");
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].narration, QString("CASH"));
    QCOMPARE(rows[1].narration, QString("NEFT-ABCD0XY123-SUPPLIER PAYMENT"));
    QCOMPARE(rows[1].debit, 1000.0);
}

void TestLayoutsB::unionLeadBufferKeepsThree()
{
    const QString text = QString::fromLatin1(kUnionHeader) + "Alpha one\nBravo two\nCharlie three\nDelta four\n"
                                                             "01-04-2025 CASH 500.00 10,500.00\n";
    const Transactions rows = _parse_union_bank_statement(text, "s");
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].narration, QString("Bravo two Charlie three Delta four CASH"));
}

void TestLayoutsB::unionSides_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<double>("debit");
    QTest::addColumn<double>("credit");
    QTest::newRow("fall by the amount") << "01-04-2025 CASH 500.00 9,500.00" << 500.0 << 0.0;
    QTest::newRow("within 0.02") << "01-04-2025 CASH 500.00 9,499.99" << 500.0 << 0.0;
    QTest::newRow("other movement, no debit words") << "01-04-2025 CASH 500.00 9,400.00" << 0.0 << 500.0;
    QTest::newRow("other movement, charges") << "01-04-2025 SMS Charges 500.00 9,400.00" << 500.0 << 0.0;
    QTest::newRow("other movement, TO a word") << "01-04-2025 TO SELF 500.00 9,400.00" << 500.0 << 0.0;
}

void TestLayoutsB::unionSides()
{
    QFETCH(QString, row);
    const Transactions rows =
        _parse_union_bank_statement(QString::fromLatin1(kUnionHeader) + "10,000.00 10,000.00\n" + row + "\n", "s");
    QCOMPARE(rows.size(), size_t(1));
    QTEST(rows[0].debit, "debit");
    QTEST(rows[0].credit, "credit");
}

void TestLayoutsB::unionTrailingReference_data()
{
    QTest::addColumn<QString>("narration_in");
    QTest::addColumn<QString>("narration");
    QTest::addColumn<QString>("reference");
    QTest::newRow("UTR number") << "NEFT FROM ACME 512345678901" << "NEFT FROM ACME" << "512345678901";
    QTest::newRow("token with a slash") << "LOAN EMI 2025/04/0012" << "LOAN EMI 2025/04/0012" << "";
    QTest::newRow("token alone") << "512345678901" << "512345678901" << "512345678901";
}

void TestLayoutsB::unionTrailingReference()
{
    QFETCH(QString, narration_in);
    const Transactions rows = _parse_union_bank_statement(
        QString::fromLatin1(kUnionHeader) + "01-04-2025 " + narration_in + " 500.00 9,500.00\n", "s");
    QCOMPARE(rows.size(), size_t(1));
    QTEST(rows[0].narration, "narration");
    QTEST(rows[0].reference, "reference");
}

void TestLayoutsB::unionUcoReconciled()
{
    // A printed 500.00 against a movement of 600.00: the keywords make it a
    // credit, and for UCO Bank the balance movement then corrects it.
    const QString text = "UCO BANK\n" + QString::fromLatin1(kUnionHeader) + "01-04-2025 CASH 1,000.00 10,000.00\n"
                                                                            "02-04-2025 CASH 500.00 9,400.00\n";
    QString layout;
    const Transactions rows = parse_statement_text(text, "s", &layout);
    QCOMPARE(layout, QString("_parse_union_bank_statement"));
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[1].debit, 600.0);
    QCOMPARE(rows[1].credit, 0.0);
    const Transactions plain = _parse_union_bank_statement(text.mid(9), "s");
    QCOMPARE(plain[1].credit, 500.0);
}

QTEST_APPLESS_MAIN(TestLayoutsB)
#include "test_layouts_b.moc"
