// Edge cases of the Karur Vysya, Union Bank of India, Kotak Mahindra, Indian
// Bank and IDBI Bank layouts.
#include "bank_parser/layouts/layouts.h"

#include <QTest>

using namespace bank_parser;

namespace {

// Feeds short hand-written statement texts to the layout parsers of five banks and checks the rows
// that come back, one rule to a test. Most calls go straight to one parser; a few go through
// parse_statement_text, which picks the layout and can report its name. A function ending in _data
// fills a table, and QtTest then runs its partner once per table row: QFETCH reads the input and
// QTEST compares a result with the named column. Where the row count is compared first, a failed
// QCOMPARE leaves the function before rows[0] is read.
const char* const kKvbBranchHeader =
    "KARUR VYSYA BANK\nTransaction Date Value Date Branch Cheque No Description Debit Credit Balance\n";

// The opening balance goes in as text, so a caller can add a marker, as in "5,000.00 Dr". Nothing
// is appended after the rows: one row may end the text without a line break, but several rows must
// bring their own.
QString kvb_branch(const QString& opening, const QString& rows)
{
    return QString::fromLatin1(kKvbBranchHeader) + "Opening Balance (Balance B/F) " + opening + "\n" + rows;
}

// No bank name stands here; unionUcoReconciled puts one in front. Tests that need a balance before
// the first row add a line "10,000.00 10,000.00" below this heading.
const char* const kUnionHeader = "DATE PARTICULARS CHQ NUM WITHDRAWALS DEPOSITS BALANCE\n";

} // namespace

// QtTest finds the tests through the meta-object, so a test has to be a private slot. A _data slot
// is tied to its test by name alone: renaming one without the other leaves QFETCH without a table
// to read.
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
    // Kotak Mahindra Bank
    void kotakCurrentSidesFromOpening();
    void kotakCurrentDrBalance();
    void kotakOcrRowStarts_data();
    void kotakOcrRowStarts();
    void kotakOcrSkippedRowLine();
    void kotakOcrSummaryBlock();
    void kotakOcrOldestRowFromOpening();
    // Indian Bank
    void indianBankBranchRows();
    void indianBankActivity_data();
    void indianBankActivity();
    void indianBankActivityPageBreak();
    // IDBI Bank
    void idbiMarkerLines_data();
    void idbiMarkerLines();
    void idbiSerialRows();
    void idbiSerialOldestRow();
};

// ---- Karur Vysya Bank ---------------------------------------------------------

void TestLayoutsB::kvbBranchSides_data()
{
    // The four rows are read after an opening balance of 10,000.00. The last figure less 10,000.00
    // is the movement, and the figure before it is the printed amount.
    QTest::addColumn<QString>("row");
    QTest::addColumn<double>("debit");
    QTest::addColumn<double>("credit");
    // 10,000.00 to 9,000.00 is a fall of exactly the printed 1,000.00, which outweighs the credit
    // wording BY.
    QTest::newRow("fall by the amount is a debit whatever the words")
        << "01-04-2025 10:00:00 01-04-2025 1104 BY CASH 1,000.00 9,000.00" << 1000.0 << 0.0;
    // The mirror case: 11,000.00 is 1,000.00 above the opening balance, so the row is a credit
    // although DR stands in it as a word.
    QTest::newRow("rise by the amount is a credit")
        << "01-04-2025 10:00:00 01-04-2025 1104 TO DR X 1,000.00 11,000.00" << 0.0 << 1000.0;
    // The balance falls by 5,000.00 against a printed 1,000.00, so the movement proves nothing.
    // The word DR then gives the side, and the printed amount is kept.
    QTest::newRow("other movement, DR in narration")
        << "01-04-2025 10:00:00 01-04-2025 1104 ECS DR LIC 1,000.00 5,000.00" << 1000.0 << 0.0;
    // Same figures as the case before, but DR is only the start of DRAFT. A plain substring search
    // would make this a debit; the expected result is the credit used when no debit word is found.
    QTest::newRow("other movement, DR inside a word")
        << "01-04-2025 10:00:00 01-04-2025 1104 DRAFT 1,000.00 5,000.00" << 0.0 << 1000.0;
}

// Both sides are compared, so a row that filled debit and credit together would fail as surely as
// one with the sides exchanged.
void TestLayoutsB::kvbBranchSides()
{
    QFETCH(QString, row);
    const Transactions rows = _parse_kvb_branch_layout(kvb_branch("10,000.00", row), "s");
    QCOMPARE(rows.size(), size_t(1));
    QTEST(rows[0].debit, "debit");
    QTEST(rows[0].credit, "credit");
}

// These cases settle when the first token after the branch code 1104 leaves the narration and
// becomes the reference.
void TestLayoutsB::kvbBranchChequeNumber_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("narration");
    QTest::addColumn<QString>("reference");
    // Three characters are too few by length, but the leading 0 is enough to mark the token as a
    // cheque number.
    QTest::newRow("short number beginning with 0") << "012 CHQ PAID"
                                                   << "CHQ PAID"
                                                   << "012";
    QTest::newRow("six characters") << "A12345 CHQ PAID"
                                    << "CHQ PAID"
                                    << "A12345";
    // "12" is short and has no leading 0, so it stays in the narration and the reference is empty.
    QTest::newRow("short number") << "12 CHQ PAID"
                                  << "12 CHQ PAID"
                                  << "";
    // This token has six characters and a leading 0, yet taking it out would leave no narration,
    // so it stays where it is.
    QTest::newRow("token alone is the narration") << "000123"
                                                  << "000123"
                                                  << "";
}

// The figures agree, 10,000.00 - 500.00 = 9,500.00, so that only the handling of the description
// can make a case fail.
void TestLayoutsB::kvbBranchChequeNumber()
{
    QFETCH(QString, description);
    const Transactions rows = _parse_kvb_branch_layout(
        kvb_branch("10,000.00", "01-04-2025 10:00:00 01-04-2025 1104 " + description + " 500.00 9,500.00"),
        "s");
    QCOMPARE(rows.size(), size_t(1));
    QTEST(rows[0].narration, "narration");
    QTEST(rows[0].reference, "reference");
}

// The row is still open when the page line comes: TRADERS and the two amounts below must reach it,
// the page line must not. The closing line carries three figures that must neither make a second
// row nor replace 500.00 and 9,500.00.
void TestLayoutsB::kvbBranchPageBreak()
{
    const Transactions rows = _parse_kvb_branch_layout(
        kvb_branch("10,000.00",
                   "01-04-2025 10:00:00 01-04-2025 1104 NEFT ACME\nPage No. 2\nTRADERS 500.00 9,500.00\n"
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
    // From -5,000.00 to -6,000.00 is a fall of 1,000.00, and from -6,000.00 to -4,000.00 a rise of
    // 2,000.00. Both narrations read BY CASH, so the words cannot be what tells the two rows
    // apart.
    QCOMPARE(rows[0].debit, 1000.0);
    QCOMPARE(rows[0].balance, -6000.0);
    QCOMPARE(rows[1].credit, 2000.0);
}

// Each field stands on its own line here. The B/F block gives a balance but no row, and the column
// heading between the two later blocks must not run into either narration.
void TestLayoutsB::kvbPipeBroughtForwardAndHeader()
{
    const QString text = "Karur Vysya Bank\n"
                         "01/04/2025\n01/04/2025\nB/F\n10,000.00\n"
                         "02/04/2025\n02/04/2025\n1104\nNEFT ACME\n000451\n1,000.00\n9,000.00\n"
                         "Txn\nDate\nParticulars\n"
                         "03/04/2025\n03/04/2025\nCASH\n500.00\n9,500.00\n";
    const Transactions rows = _parse_kvb_pipe_layout(text, "s");
    QCOMPARE(rows.size(), size_t(2));
    // The branch code 1104 above the narration is left out of it, while the number line below
    // becomes the reference.
    QCOMPARE(rows[0].narration, QString("NEFT ACME"));
    QCOMPARE(rows[0].reference, QString("000451"));
    QCOMPARE(rows[0].debit, 1000.0); // from the brought-forward balance
    // 9,000.00 to 9,500.00 is a rise of 500.00. This block has neither branch code nor cheque
    // number, so both have to be optional.
    QCOMPARE(rows[1].credit, 500.0);
    QCOMPARE(rows[1].narration, QString("CASH"));
}

void TestLayoutsB::kvbPaginatedReferenceLine()
{
    const QString text =
        "01-Apr-2025\n10:15:00 01-Apr-2025 NEFT INW\nACME TRADERS\n512345\n0.00 1,000.00 11,000.00\n"
        "02-Apr-2025\n11:00:00 02-Apr-2025 ATM WDL 500.00 0.00 10,500.00\n";
    const Transactions rows = _parse_kvb_paginated_layout(text, "s");
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].narration, QString("NEFT INW ACME TRADERS"));
    // A line of digits alone goes to the reference, not between the words of the narration.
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
    // Four dated lines give three rows: GRAND TOTAL has the shape of a row, with two dates and two
    // figures, but must be left out.
    const Transactions rows = _parse_kvb_same_line_layout(text, "s");
    QCOMPARE(rows.size(), size_t(3));
    // 11,000.00 - 10,500.00 = 500.00. Here the amount and the balance stand on lines of their own
    // below the narration.
    QCOMPARE(rows[1].debit, 500.0);
    QCOMPARE(rows[1].narration, QString("ATM"));
    // The rise from 10,500.00 to 11,500.00 is 1,000.00, and 3 x 400.00 = 1,200.00 lies above it,
    // so the credit is 1,000.00 and not the printed 400.00.
    QCOMPARE(rows[2].credit, 1000.0);
    QCOMPARE(rows[0].amount_hint, 1000.0); // no opening balance: the oldest row's side is not known
}

// This one goes through parse_statement_text, with "KVB" in front to name the bank. The opening
// balance settles the oldest row: 12,000.00 - 11,000.00 = 1,000.00, a debit.
void TestLayoutsB::kvbSameLineOldestRowFromOpening()
{
    const QString text = "Opening Balance 12,000.00\n"
                         "01-04-2025 01-04-2025 NEFT A 1,000.00 11,000.00\n"
                         "02-04-2025 02-04-2025 ATM 500.00 10,500.00\n";
    const Transactions rows = parse_statement_text("KVB\n" + text, "s");
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].debit, 1000.0);
    // Preparing the returned rows must drop neither of them.
    QCOMPARE(_prepare_transactions(rows).size(), size_t(2));
}

// One real row is followed by two traps: a dated TOTAL with three figures, and a dated entry below
// the ACCOUNT SUMMARY heading. Neither may add a row. The month is written Apr on the date line
// and APR on the row line, so case must not matter.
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

// The bank's own entry function returns an empty result for a row with a single amount. In the
// second text the row has two amounts in none of the bank's shapes, and the dispatcher must go on
// to the generic parser in spite of the bank name.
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
    // The side comes from the marker joined to the amount, (Dr) or (cr), in either case of
    // letters. The balance keeps its minus sign and its Indian grouping: -2,45,000.00 is -245000.
    const Transactions rows = _parse_union_bank_loan(
        "01/04/2025 INTEREST APPLIED 5,000.00(Dr) -2,45,000.00\n02/04/2025 EMI 1,000.00(cr) -2,44,000.00\n",
        "s");
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].debit, 5000.0);
    QCOMPARE(rows[0].balance, -245000.0);
    QCOMPARE(rows[0].narration, QString("INTEREST APPLIED"));
    QCOMPARE(rows[1].credit, 1000.0);
}

// The page line falls between two halves of a narration and must leave no trace there. The second
// dated line has no amounts and gives no row.
void TestLayoutsB::unionLoanPageFooter()
{
    const Transactions rows = _parse_union_bank_loan(
        "01/04/2025 INTEREST\nPage No 1 of 3\nAPPLIED 5,000.00(Dr) -2,45,000.00\n01/05/2025 NO AMOUNTS\n",
        "s");
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].narration, QString("INTEREST APPLIED"));
}

// The NEFT line stands after a finished row and before the next date. It must open the next
// narration and not extend CASH. The debit follows from 10,500.00 - 1,000.00 = 9,500.00.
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

// Four text lines wait before the first dated row, and the three nearest to it are kept: "Alpha
// one" is dropped. The limit stops a long heading from filling the first narration.
void TestLayoutsB::unionLeadBufferKeepsThree()
{
    const QString text = QString::fromLatin1(kUnionHeader) +
                         "Alpha one\nBravo two\nCharlie three\nDelta four\n"
                         "01-04-2025 CASH 500.00 10,500.00\n";
    const Transactions rows = _parse_union_bank_statement(text, "s");
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].narration, QString("Bravo two Charlie three Delta four CASH"));
}

void TestLayoutsB::unionSides_data()
{
    // The balance before each of these rows is 10,000.00, supplied by the line of two equal
    // figures that unionSides adds.
    QTest::addColumn<QString>("row");
    QTest::addColumn<double>("debit");
    QTest::addColumn<double>("credit");
    QTest::newRow("fall by the amount") << "01-04-2025 CASH 500.00 9,500.00" << 500.0 << 0.0;
    // The balance falls by 500.01 against a printed 500.00. The difference of 0.01 is within the
    // tolerance, so the movement still decides.
    QTest::newRow("within 0.02") << "01-04-2025 CASH 500.00 9,499.99" << 500.0 << 0.0;
    // A fall of 600.00 does not match 500.00, so the words are asked. CASH is no debit word and
    // the row becomes a credit, although the balance went down.
    QTest::newRow("other movement, no debit words") << "01-04-2025 CASH 500.00 9,400.00" << 0.0 << 500.0;
    QTest::newRow("other movement, charges") << "01-04-2025 SMS Charges 500.00 9,400.00" << 500.0 << 0.0;
    // TO counts here as a word of its own, and the printed 500.00 is kept although the balance
    // moved by 600.00.
    QTest::newRow("other movement, TO a word") << "01-04-2025 TO SELF 500.00 9,400.00" << 500.0 << 0.0;
}

void TestLayoutsB::unionSides()
{
    QFETCH(QString, row);
    const Transactions rows = _parse_union_bank_statement(
        QString::fromLatin1(kUnionHeader) + "10,000.00 10,000.00\n" + row + "\n", "s");
    QCOMPARE(rows.size(), size_t(1));
    QTEST(rows[0].debit, "debit");
    QTEST(rows[0].credit, "credit");
}

void TestLayoutsB::unionTrailingReference_data()
{
    QTest::addColumn<QString>("narration_in");
    QTest::addColumn<QString>("narration");
    QTest::addColumn<QString>("reference");
    // The last token moves out of the narration into the reference when it looks like a reference
    // number.
    QTest::newRow("UTR number") << "NEFT FROM ACME 512345678901"
                                << "NEFT FROM ACME"
                                << "512345678901";
    // The slashes keep this last token in the narration, and it is not copied to the reference
    // either.
    QTest::newRow("token with a slash") << "LOAN EMI 2025/04/0012"
                                        << "LOAN EMI 2025/04/0012"
                                        << "";
    // With nothing else to serve as narration, the number is used for both fields. This differs
    // from the Karur Vysya branch layout, where a lone token leaves the reference empty.
    QTest::newRow("token alone") << "512345678901"
                                 << "512345678901"
                                 << "512345678901";
}

// The input column is called narration_in because narration is the expected text, which QTEST
// looks up by name. No opening balance is given, and the side is not checked.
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
    const QString text = "UCO BANK\n" + QString::fromLatin1(kUnionHeader) +
                         "01-04-2025 CASH 1,000.00 10,000.00\n"
                         "02-04-2025 CASH 500.00 9,400.00\n";
    QString layout;
    const Transactions rows = parse_statement_text(text, "s", &layout);
    QCOMPARE(layout, QString("_parse_union_bank_statement"));
    QCOMPARE(rows.size(), size_t(2));
    // 10,000.00 - 9,400.00 = 600.00 replaces the printed 500.00, and the credit is emptied, so the
    // side changes together with the amount.
    QCOMPARE(rows[1].debit, 600.0);
    QCOMPARE(rows[1].credit, 0.0);
    // mid(9) cuts off "UCO BANK" and its line break, 8 + 1 characters; the number must follow any
    // change to that prefix. Read directly by the parser, the same rows keep the credit of 500.00,
    // which shows that the correction comes later.
    const Transactions plain = _parse_union_bank_statement(text.mid(9), "s");
    QCOMPARE(plain[1].credit, 500.0);
}

// ---- Kotak Mahindra Bank ---------------------------------------------------------

namespace {
// The constant ends with a line break, so rows can be appended directly.
const char* const kKotakCurrentHeader = "Current Account Transactions\n# Date Description Chq/Ref Balance\n";
}

// The first row is settled by the opening balance: 50,000.00 - 48,000.00 = 2,000.00, equal to the
// printed amount.
void TestLayoutsB::kotakCurrentSidesFromOpening()
{
    const QString text = QString::fromLatin1(kKotakCurrentHeader) +
                         "Opening Balance - - 50,000.00\n"
                         "1 01 Apr 2025 NEFT ACME 2,000.00 48,000.00\n"
                         "2 02 Apr 2025 CASH 700.00 47,500.00\n";
    const Transactions rows = _parse_kotak_current_account_text(text, "s");
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].debit, 2000.0);
    // No hint remains once movement and printed amount agree. The second row keeps its hint
    // because they differ.
    QCOMPARE(rows[0].amount_hint, 0.0);
    // The balance moved by 500.00, not by the 700.00 printed: the side comes
    // from the running balance and the printed amount stays.
    QCOMPARE(rows[1].amount_hint, 700.0);
    // 48,000.00 to 47,500.00 is a fall, hence a debit, with the printed figure as its amount.
    QCOMPARE(rows[1].debit, 700.0);
}

// DR after a balance makes it negative. From -1,200.00 to 300.00 is a rise of 1,500.00, so losing
// the sign would turn the second row into a fall of 900.00.
void TestLayoutsB::kotakCurrentDrBalance()
{
    // fromUtf8 is needed for the rupee sign, which takes several bytes; fromLatin1 would read each
    // byte as a character. The escape takes exactly four hex digits, so the 1 after 20b9 already
    // belongs to the amount.
    const QString text = QString::fromLatin1(kKotakCurrentHeader) +
                         QString::fromUtf8("1 01 Apr 2025 CHARGES 200.00 \u20b91,200.00 DR\nPage 1 of 2\n"
                                           "2 02 Apr 2025 CASH 1,500.00 300.00\n");
    const Transactions rows = _parse_kotak_current_account_text(text, "s");
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].balance, -1200.0);
    QCOMPARE(rows[0].narration, QString("CHARGES"));
    QCOMPARE(rows[1].credit, 1500.0);
}

void TestLayoutsB::kotakOcrRowStarts_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("narration");
    // The serial number 1 was read as the letter I; the line must still count as the start of a
    // row.
    QTest::newRow("misread serial") << "I 05 Apr 2025 NEFT X 1.00 2.00"
                                    << "2025-04-05"
                                    << "NEFT X";
    // The day has the letter O for a zero and the date has no blanks, so both repairs are needed
    // to read 05 Apr 2025.
    QTest::newRow("O for 0, no blanks") << "12. O5Apr2025 NEFT X 1.00 2.00"
                                        << "2025-04-05"
                                        << "NEFT X";
    QTest::newRow("S for 5") << "3 0S Apr 2025 NEFT X 1.00 2.00"
                             << "2025-04-05"
                             << "NEFT X";
    // The bars must go before the fields are read, or they would end up in the narration.
    QTest::newRow("table bars") << "| 4 | 05 Apr 2025 | NEFT X | 1.00 | 2.00 |"
                                << "2025-04-05"
                                << "NEFT X";
    // The third letter is mended when the narration is built, so UP! and, in the next case, UP1
    // both come out as UPI.
    QTest::newRow("UP! read as UPI") << "5 05 Apr 2025 UP!-50912 X 1.00 2.00"
                                     << "2025-04-05"
                                     << "UPI-50912 X";
    QTest::newRow("UP1 read as UPI") << "5 05 Apr 2025 UP1-50912 X 1.00 2.00"
                                     << "2025-04-05"
                                     << "UPI-50912 X";
}

// One row without an opening balance has no proven side, so the amount is checked as the hint.
// Amount and balance differ, 1.00 and 2.00, so mistaking one for the other would show.
void TestLayoutsB::kotakOcrRowStarts()
{
    QFETCH(QString, line);
    const Transactions rows = _parse_kotak_ocr(line + "\n", "s");
    QCOMPARE(rows.size(), size_t(1));
    QTEST(rows[0].date, "date");
    QTEST(rows[0].narration, "narration");
    QCOMPARE(rows[0].amount_hint, 1.0);
}

// A line with CASH DEPOSIT gives no row in this layout although it has a serial number, a date and
// two figures. The row after it must still be read, with nothing of the skipped line in its
// narration.
void TestLayoutsB::kotakOcrSkippedRowLine()
{
    const Transactions rows = _parse_kotak_ocr("1 05 Apr 2025 CASH DEPOSIT 1.00 2.00\n"
                                               "2 06 Apr 2025 NEFT 1.00 3.00\n",
                                               "s");
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].narration, QString("NEFT"));
}

void TestLayoutsB::kotakOcrSummaryBlock()
{
    // The summary block that opens with a date gives no row; the one under
    // the last row no longer takes that row with it.
    const Transactions rows =
        _parse_kotak_ocr("01 Apr 2025 to 30 Apr 2025\nMonthly Average Balance 5,000.00 6,000.00\n"
                         "1 05 Apr 2025 NEFT 1.00 2.00\n"
                         "2 06 Apr 2025 ATM 1.00 1.00\n"
                         "Monthly Average Balance 5,000.00\nCRN 1234\n",
                         "s");
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[1].narration, QString("ATM"));
    // The balance goes from 2.00 to 1.00, a fall equal to the printed 1.00.
    QCOMPARE(rows[1].debit, 1.0);
}

// The same rows are read twice. With the opening balance, 1,100.00 - 1,000.00 = 100.00 proves a
// credit; without it the amount is kept only as a hint, so that no side is invented.
void TestLayoutsB::kotakOcrOldestRowFromOpening()
{
    const QString rows_text = "1 05 Apr 2025 NEFT 100.00 1,100.00\n2 06 Apr 2025 ATM 50.00 1,050.00\n";
    const Transactions with_opening = _parse_kotak_ocr("Opening Balance 1,000.00\n" + rows_text, "s");
    QCOMPARE(with_opening[0].credit, 100.0);
    const Transactions without = _parse_kotak_ocr(rows_text, "s");
    QCOMPARE(without[0].credit, 0.0);
    QCOMPARE(without[0].amount_hint, 100.0);
}

// ---- Indian Bank ------------------------------------------------------------------

void TestLayoutsB::indianBankBranchRows()
{
    // The first block has its value date broken over two lines, "01/04/" and "2025", and carries
    // S123 and TR, which must stay out of the narration. The closing notice ends in two figures,
    // like a row, but must not add one.
    const QString text = "INDIAN BANK\nBALANCE B/F 10,000.00\n"
                         "01/04/2025\n01/04/\n2025\nS123\nTR\nNEFT CR ACME\n2,500.00 12,500.00\n"
                         "02/04/2025\n02/04/2025\nCHARGES\n13,000.00 500.00 Dr\n"
                         "03/04/2025\n03/04/2025\nCASH\n1,000.00 500.00\n"
                         "Unless a constituent notifies 9.00 10.00\n";
    const Transactions rows = _parse_indian_bank(text, "s");
    QCOMPARE(rows.size(), size_t(3));
    QCOMPARE(rows[0].narration, QString("NEFT CR ACME"));
    QCOMPARE(rows[0].credit, 2500.0);
    // 12,500.00 - 13,000.00 = -500.00. Without the sign the fall would be 12,000.00, which
    // contradicts the printed amount, and the next row would seem to leave the balance at 500.00.
    QCOMPARE(rows[1].balance, -500.0);
    QCOMPARE(rows[1].debit, 13000.0);
    QCOMPARE(rows[2].balance, 500.0);
    QCOMPARE(rows[2].credit, 1000.0);
}

void TestLayoutsB::indianBankActivity_data()
{
    // A count of 0 means that no row is expected; the amounts in such a case are fillers and are
    // not compared.
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("debit");
    QTest::addColumn<double>("credit");
    // A dash stands for an empty column, so its place gives the side: before the amount it is the
    // debit column that is empty, after it the credit column.
    QTest::newRow("credit column") << "05 Apr 2025 NEFT X - INR 2,500.00 INR 40,100.00" << 1 << 0.0 << 2500.0;
    QTest::newRow("debit column") << "05 Apr 2025 NEFT X INR 2,500.00 - INR 37,600.00" << 1 << 2500.0 << 0.0;
    QTest::newRow("one amount") << "05 Apr 2025 NEFT X INR 2,500.00" << 0 << 0.0 << 0.0;
}

// The checks on rows[0] depend on count, because a case without rows has no first element to read.
void TestLayoutsB::indianBankActivity()
{
    QFETCH(QString, row);
    QFETCH(int, count);
    const Transactions rows = _parse_indian_bank_activity(
        "ACCOUNT ACTIVITY\nDate Transaction Details Debits Credits Balance\n" + row + "\n", "s");
    QCOMPARE(int(rows.size()), count);
    if (count) {
        QTEST(rows[0].debit, "debit");
        QTEST(rows[0].credit, "credit");
        QCOMPARE(rows[0].narration, QString("NEFT X"));
    }
}

// A repeated column heading cuts the word BRANCH in two. Once the heading is gone, "BR" and "ANCH"
// must be joined without a blank, while a blank is expected before the slash.
void TestLayoutsB::indianBankActivityPageBreak()
{
    const Transactions rows = _parse_indian_bank_activity(
        "ACCOUNT ACTIVITY\nDate Transaction Details Debits Credits Balance\n"
        "05 Apr 2025 UPI/123/SHOP/ BR\nDate Transaction Details Debits Credits Balance\nANCH : MAIN "
        "INR 2,500.00 - INR 37,600.00\n",
        "s");
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].narration, QString("UPI/123/SHOP /BRANCH : MAIN"));
}

// ---- IDBI Bank ------------------------------------------------------------------

void TestLayoutsB::idbiMarkerLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("debit");
    QTest::addColumn<double>("credit");
    QTest::addColumn<double>("balance");
    // The amount and the value date run together as "1,000.0001/04/2025". The amount has to end
    // after two decimals, leaving 1,000.00 and 01/04/2025.
    QTest::newRow("debit, negative balance")
        << "01/04/2025 NEFT ACME Dr. INR 1,000.0001/04/2025 10:15:20 AM12345 -5,000.00" << 1 << 1000.0 << 0.0
        << -5000.0;
    // The date now begins with the year, so the text to split is "1,000.002025-04-01", and further
    // digits are joined to the time. The balance must still be the last figure.
    QTest::newRow("credit, millisecond time")
        << "01/04/2025 NEFT ACME Cr. INR 1,000.002025-04-01 10:15:20.12399 6,000.00" << 1 << 0.0 << 1000.0
        << 6000.0;
    // The blank after the amount is enough to make the line fit no longer: this layout is known by
    // the value date joined to the amount.
    QTest::newRow("blank before the value date")
        << "01/04/2025 NEFT ACME Cr. INR 1,000.00 01/04/2025 10:15:20 AM12345 6,000.00" << 0 << 0.0 << 0.0
        << 0.0;
    // The shape is that of a valid row; the words Opening Balance alone keep it out.
    QTest::newRow("opening balance line")
        << "01/04/2025 Opening Balance Cr. INR 1,000.0001/04/2025 10:15:20 AM12345 6,000.00" << 0 << 0.0
        << 0.0 << 0.0;
}

void TestLayoutsB::idbiMarkerLines()
{
    QFETCH(QString, line);
    QFETCH(int, count);
    const Transactions rows = _parse_idbi_cr_dr(line + "\n", "s");
    QCOMPARE(int(rows.size()), count);
    if (count) {
        QTEST(rows[0].debit, "debit");
        QTEST(rows[0].credit, "credit");
        QTEST(rows[0].balance, "balance");
        QCOMPARE(rows[0].narration, QString("NEFT ACME"));
    }
}

// Row 2 has no amounts of its own, and the footer below it carries two figures that must not be
// taken for them. Row 4 has a single amount. Rows 1 and 3 remain.
void TestLayoutsB::idbiSerialRows()
{
    const QString text = "1 01/04/2025 10:00:00 01/04/2025 NEFT ACME 1,000.00 11,000.00\n"
                         "2 02/04/2025 10:00:00 02/04/2025 ATM\nIDBI Bank Ltd. Page 1 99.00 98.00\n"
                         "3 03/04/2025 10:00:00 03/04/2025 CASH 500.00 10,500.00\n"
                         "4 04/04/2025 10:00:00 04/04/2025 ONE AMOUNT 500.00\n";
    const Transactions rows = _parse_idbi(text, "s");
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[1].narration, QString("CASH"));
    // With row 2 gone the balance is followed from row 1: 11,000.00 - 500.00 = 10,500.00.
    QCOMPARE(rows[1].debit, 500.0);
}

// Without an opening balance the first row has just a hint. With 10,000.00 in front, the rise to
// 11,000.00 proves a credit of 1,000.00, and the second row follows from there.
void TestLayoutsB::idbiSerialOldestRow()
{
    const QString rows_text = "1 01/04/2025 10:00:00 01/04/2025 NEFT ACME 1,000.00 11,000.00\n"
                              "2 02/04/2025 10:00:00 02/04/2025 ATM 500.00 10,500.00\n";
    const Transactions without = _parse_idbi(rows_text, "s");
    QCOMPARE(without[0].amount_hint, 1000.0);
    QCOMPARE(without[0].credit, 0.0);
    const Transactions with_opening = _parse_idbi("Opening Balance : 10,000.00\n" + rows_text, "s");
    QCOMPARE(with_opening[0].credit, 1000.0);
    QCOMPARE(with_opening[1].debit, 500.0);
}

// The macro supplies main() without creating an application object, which these text-only tests do
// not need. The moc file is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_APPLESS_MAIN(TestLayoutsB)
#include "test_layouts_b.moc"
