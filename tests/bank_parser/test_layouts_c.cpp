// Edge cases of the Punjab National Bank, Central Bank of India, South Indian
// Bank, Dhanlaxmi Bank and City Union Bank layouts. Each table states the rows
// a parser gives, before the dispatcher's clean-up and side settlement.
#include "bank_parser/layouts/layouts.h"
#include "layout_cases.h"

#include <QTest>

using namespace bank_parser;
using layout_cases::describe;
using layout_cases::rows;

namespace {

// Runs the parsers of five banks on short statement texts and compares whole results as text.
// describe turns the returned rows into one string and rows joins the expected ones, written like
// "2025-04-01|BY CASH||0.00|1000.00|6000.00|0.00": date, narration, reference, debit, credit,
// balance and a last amount. A missing, additional or misplaced row therefore fails just as a
// wrong figure does, and an empty QString means that no row is expected. Each _data function fills
// the table for the test of the same name; the Dhanlaxmi tests at the end of their section also
// check which reader takes a text.
const char* const kCentral = "CENTRAL BANK OF INDIA\n";
// The DATE PARTICULARS line is a condition and not decoration: the last case of cityUnion_data
// drops it and expects no rows.
const char* const kCityUnion =
    "CITY UNION BANK\nSTATEMENT OF ACCOUNT\nDATE PARTICULARS CHEQUE NO DEBIT CREDIT BALANCE\n";

// An empty opening leaves the whole line out instead of printing a blank balance, so the parser
// starts without a previous balance and must find the side from the words. The body brings its own
// line breaks.
QString city_union(const QString& opening, const QString& body)
{
    QString text = QString::fromLatin1(kCityUnion);
    if (!opening.isEmpty())
        text += "Opening Balance as on 01-Apr-2025 " + opening + "\n";
    return text + body;
}

} // namespace

class TestLayoutsC : public QObject
{
    Q_OBJECT

  private slots:
    void pnb_data();
    void pnb();
    void centralBank_data();
    void centralBank();
    void sib_data();
    void sib();
    void dhanlaxmiBalanceThenAmount_data();
    void dhanlaxmiBalanceThenAmount();
    void dhanlaxmiAmountFirst_data();
    void dhanlaxmiAmountFirst();
    void dhanlaxmiSingleLine_data();
    void dhanlaxmiSingleLine();
    void dhanlaxmiShapesInOrder();
    void dhanlaxmiNothingFitsGoesOn();
    void cityUnion_data();
    void cityUnion();
    void cityUnionMended_data();
    void cityUnionMended();
};

// ---- Punjab National Bank -----------------------------------------------------------

void TestLayoutsC::pnb_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Two amounts open a row, the text below is collected, and the date closes it. With no side
    // words and no earlier balance, debit and credit stay 0.00 and the amount is kept in the last
    // field.
    QTest::newRow("amounts, narration and date on three lines")
        << "1,000.00 26,000.00\nNEFT FROM ACME\n05/01/2025\n"
        << rows({"2025-01-05|NEFT FROM ACME||0.00|0.00|26000.00|1000.00"});
    // The first line comes before any amounts have opened a row, so it must not appear in the
    // narration of the row below.
    QTest::newRow("narration with nothing pending is dropped")
        << "NEFT FROM ACME\n1,000.00 26,000.00 CASH DEPOSIT 05/01/2025\n"
        << rows({"2025-01-05|CASH DEPOSIT||0.00|1000.00|26000.00|0.00"});
    // INTEREST speaks for a credit and WITHDRAWAL for a debit. The order of the two checks
    // decides, so exchanging them would turn this row round.
    QTest::newRow("interest and withdrawal: credit words first")
        << "500.00 26,500.00 INTEREST ON WITHDRAWAL 05-01-2025\n"
        << rows({"2025-01-05|INTEREST ON WITHDRAWAL||0.00|500.00|26500.00|0.00"});
    // The date is written with points and single digits, 5.1.2025. The reference begins at DR and
    // not at the long number.
    QTest::newRow("debit words")
        << "500.00 26,500.00 UPI/DR/123456789012/SHOP 5.1.2025\n"
        << rows({"2025-01-05|UPI/DR/123456789012/SHOP|DR/123456789012/SHOP|500.00|0.00|26500.00|0.00"});
    // The first row is settled by its words and has 0.00 in the last field. The others follow the
    // balance and keep their amount there: 26,000.00 to 25,600.00 is a fall of 400.00, then
    // 25,900.00 is a rise of 300.00.
    QTest::newRow("no side words: the balance movement decides")
        << "1,000.00 26,000.00 CASH DEPOSIT 05/01/2025\n400.00 25,600.00 IMPS TO X 06/01/2025\n"
           "300.00 25,900.00 CHEQUE 000123 07/01/2025\n"
        << rows({"2025-01-05|CASH DEPOSIT||0.00|1000.00|26000.00|0.00",
                 "2025-01-06|IMPS TO X||400.00|0.00|25600.00|400.00",
                 "2025-01-07|CHEQUE 000123|000123|0.00|300.00|25900.00|300.00"});
    // The page line must neither join the narration nor end the row that is waiting for its date.
    QTest::newRow("page line inside a pending row is passed over")
        << "1,000.00 26,000.00\nPage 2 of 3\nCASH DEPOSIT\n05/01/2025\n"
        << rows({"2025-01-05|CASH DEPOSIT||0.00|1000.00|26000.00|0.00"});
    // The date ends the attempt even when the row is incomplete. TRAILING TEXT then finds no open
    // row, and the next one starts with empty fields.
    QTest::newRow("one amount at the date: no row, and nothing is carried over")
        << "500.00 CASH 05/01/2025\nTRAILING TEXT\n1,000.00 26,000.00 CASH DEPOSIT 06/01/2025\n"
        << rows({"2025-01-06|CASH DEPOSIT||0.00|1000.00|26000.00|0.00"});
    // Both lines carry figures. If the disclaimer's 1.00 and 2.00 were read, they would disturb
    // the waiting pair of 1,000.00 and 26,000.00.
    QTest::newRow("summary and disclaimer lines are passed over")
        << "1,000.00 26,000.00\nClosing Balance 26,000.00\nDisclaimer: 1.00 2.00\nCASH DEPOSIT 05/01/2025\n"
        << rows({"2025-01-05|CASH DEPOSIT||0.00|1000.00|26000.00|0.00"});
    QTest::newRow("nothing readable") << "PUNJAB NATIONAL BANK\nSTATEMENT OF ACCOUNT NO 1\n" << QString();
}

// The second argument names the source of the rows; it does not appear in the compared text.
void TestLayoutsC::pnb()
{
    QFETCH(QString, text);
    QTEST(describe(_parse_pnb(text, "pnb.pdf")), "expected");
}

// ---- Central Bank of India ----------------------------------------------------------

void TestLayoutsC::centralBank_data()
{
    // Wrapping kCentral in a QString makes the + a string concatenation; two plain character
    // pointers cannot be added.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // -5,000.00 to -4,000.00 is a rise of 1,000.00. Comparing 5,000.00 with 4,000.00 without their
    // signs would give a debit.
    QTest::newRow("overdrawn brought forward: a smaller DR balance is a credit")
        << QString(kCentral) +
               "BROUGHT FORWARD : 5,000.00DR\n01/04/2025 01/04/2025 CASH 1,000.00 4,000.00DR\n"
        << rows({"2025-04-01|CASH||0.00|1000.00|-4000.00|0.00"});
    // The balances contradict the words on purpose: it rises from 5,000.00 to 6,000.00 on the TO
    // row and falls on the BY row, yet TO stays a debit and BY a credit. The second row also has a
    // short date, 2/4/25.
    QTest::newRow("TO and BY decide before the balance")
        << QString(kCentral) + "BROUGHT FORWARD : 5,000.00\n01/04/2025 01/04/2025 TO SELF 1,000.00 6,000.00\n"
                               "2/4/25 2/4/25 BY CASH 1,000.00 5,000.00\n"
        << rows({"2025-04-01|TO SELF||1000.00|0.00|6000.00|0.00",
                 "2025-04-02|BY CASH||0.00|1000.00|5000.00|0.00"});
    // The incomplete CHARGES line must still end the row before it. Otherwise the dotted line
    // would be added to BY CASH, to which it does not belong.
    QTest::newRow("single amount opens no row; its dotted line is not attached")
        << QString(kCentral) + "01/04/2025 01/04/2025 BY CASH 1,000.00 6,000.00\n"
                               "02/04/2025 02/04/2025 CHARGES 50.00\n..MORE TEXT\n"
        << rows({"2025-04-01|BY CASH||0.00|1000.00|6000.00|0.00"});
    // The points around the text are removed before it joins the narration, and the long number in
    // it fills the reference that the row itself lacked.
    QTest::newRow("dotted line gives the missing reference")
        << QString(kCentral) +
               "01/04/2025 01/04/2025 TO NEFT ACME 1,000.00 4,000.00\n. . SBIN 512345678901 .\n"
        << rows({"2025-04-01|TO NEFT ACME SBIN 512345678901|512345678901|1000.00|0.00|4000.00|0.00"});
    // Once a heading has closed the row, the dotted line has nothing to attach to and is dropped.
    QTest::newRow("heading between a row and its dotted line closes the row")
        << QString(kCentral) +
               "01/04/2025 01/04/2025 TO NEFT ACME 1,000.00 4,000.00\nPage Summary\n..MORE TEXT\n"
        << rows({"2025-04-01|TO NEFT ACME||1000.00|0.00|4000.00|0.00"});
    // The movement is 0.00 against an amount of 10.00, so neither words nor balance help and the
    // debit is the fallback.
    QTest::newRow("unchanged balance, neither TO nor BY: debit")
        << QString(kCentral) + "BROUGHT FORWARD : 5,000.00CR\n01/04/2025 01/04/2025 CHARGES 10.00 5,000.00\n"
        << rows({"2025-04-01|CHARGES||10.00|0.00|5000.00|0.00"});
    // The row is well formed, but the parser itself looks for the bank name and gives nothing
    // without it.
    QTest::newRow("not a Central Bank of India text") << "01/04/2025 01/04/2025 BY CASH 1,000.00 6,000.00\n"
                                                      << QString();
}

void TestLayoutsC::centralBank()
{
    QFETCH(QString, text);
    QTEST(describe(_parse_central_bank(text, "cbi.pdf")), "expected");
}

// ---- South Indian Bank --------------------------------------------------------------

void TestLayoutsC::sib_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // With no earlier balance the amount is compared with the balance: 15,000.00 is above
    // 2,000.00, so money is taken to have been there before.
    QTest::newRow("no B/F: balance above the amount starts with a credit")
        << "01-05-2025 NEFT ACME 2,000.00 15,000.00\n"
        << rows({"2025-05-01|NEFT ACME||0.00|2000.00|15000.00|2000.00"});
    // The boundary of that comparison: a balance that is equal to the amount, not above it, gives
    // a debit.
    QTest::newRow("no B/F: balance equal to the amount starts with a debit")
        << "01-05-2025 NEFT ACME 2,000.00 2,000.00\n"
        << rows({"2025-05-01|NEFT ACME||2000.00|0.00|2000.00|2000.00"});
    // The row of the first case again, now with a known start: 17,000.00 - 2,000.00 = 15,000.00
    // turns the credit into a debit.
    QTest::newRow("B/F decides the first row")
        << "B/F 17,000.00\n01-05-2025 NEFT ACME 2,000.00 15,000.00\n"
        << rows({"2025-05-01|NEFT ACME||2000.00|0.00|15000.00|2000.00"});
    // The balance ends the row, so KOCHI is not added. The bar between GROCERY and MART is part of
    // the narration and not a field separator. The reference keeps its closing slash.
    QTest::newRow("wrapped particulars; lines after the balance stay out")
        << "B/F 10,000.00\n01-05-25 UPI/512212345678/\nGROCERY | MART 450.00 9,550.00\nKOCHI\n"
        << rows({"2025-05-01|UPI/512212345678/ GROCERY | MART|512212345678/|450.00|0.00|9550.00|450.00"});
    // The DATE: line holds a date and two figures and could pass for a row. It must be cut away
    // with the rest of the heading, so that the CASH row follows from 9,000.00 to 9,500.00.
    QTest::newRow("page total and the next heading are cut off the row")
        << "B/F 10,000.00\n01-05-2025 RENT 1,000.00 9,000.00\nPage Total 1,000.00 0.00\nSTATEMENT OF "
           "ACCOUNT\n"
           "DATE:01-05-2025 7.00 8.00\n02-05-2025 CASH 500.00 9,500.00\n"
        << rows({"2025-05-01|RENT||1000.00|0.00|9000.00|1000.00",
                 "2025-05-02|CASH||0.00|500.00|9500.00|500.00"});
    // Compare DATE:01-05-2025 in the case above, where the value is joined to the colon and the
    // line is cut off. Here blanks surround the colon, and the words belong to the narration.
    QTest::newRow("a colon keyword followed by a blank is not furniture")
        << "B/F 10,000.00\n01-05-2025 TRANSFER TYPE : NEFT 1,000.00 9,000.00\n"
        << rows({"2025-05-01|TRANSFER TYPE : NEFT||1000.00|0.00|9000.00|1000.00"});
    // Words do not decide: a row naming a total is a row when its balance
    // follows on, and a dated total line is none when it does not.
    QTest::newRow("a row naming a total whose balance follows on is a row")
        << "B/F 10,000.00\n01-05-2025 TOTAL CHARGES 10.00 9,990.00\n02-05-2025 CASH 10.00 10,000.00\n"
        << rows({"2025-05-01|TOTAL CHARGES||10.00|0.00|9990.00|10.00",
                 "2025-05-02|CASH||0.00|10.00|10000.00|10.00"});
    // The last row left 10,010.00. An amount of 0.00 cannot lead from there to a balance of 10.00,
    // so the line is rejected.
    QTest::newRow("a dated total line gives no row")
        << "B/F 10,000.00\n01-05-2025 CASH 10.00 10,010.00\n31-05-2025 TOTAL 0.00 10.00\n"
        << rows({"2025-05-01|CASH||0.00|10.00|10010.00|10.00"});
    // The row below would continue the balance, 10,010.00 + 10.00 = 10,020.00, so it is the Grand
    // Total line that stops the reading and not a failed sum.
    QTest::newRow("nothing after Grand Total is read")
        << "B/F 10,000.00\n01-05-2025 CASH 10.00 10,010.00\nGrand Total 0.00 10.00\n02-05-2025 CASH 10.00 "
           "10,020.00\n"
        << rows({"2025-05-01|CASH||0.00|10.00|10010.00|10.00"});
    QTest::newRow("one amount") << "01-05-2025 CASH 10.00\n" << QString();
}

void TestLayoutsC::sib()
{
    QFETCH(QString, text);
    QTEST(describe(_parse_sib(text, "sib.pdf")), "expected");
}

// ---- Dhanlaxmi Bank -----------------------------------------------------------------

void TestLayoutsC::dhanlaxmiBalanceThenAmount_data()
{
    // In this shape the balance is printed before the amount, so a row is held as a candidate
    // until an amount marked Dr or Cr completes it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two dates and a reference, then the amount with Dr")
        << "01/04/2025 NEFT ACME 01/04/2025 N0912 Balance : 9,000.00\n1,000.00 Dr\n"
        << rows({"2025-04-01|NEFT ACME|N0912|1000.00|0.00|9000.00|0.00"});
    QTest::newRow("amount with Cr on the balance line closes the row")
        << "01/04/2025 CASH 01/04/2025 0 Balance : 11,000.00 1,000.00 Cr\n"
        << rows({"2025-04-01|CASH||0.00|1000.00|11000.00|0.00"});
    // A printed reference of 0 counts as none, and one is then taken from the narration. The
    // lower-case dr is accepted as a marker.
    QTest::newRow("narration lines above the balance line, reference 0 replaced")
        << "UPI-509212345678-RAVI\nKUMAR\n02/04/2025 02/04/2025 0 Balance : 9,250.00\n750.00 dr\n"
        << rows({"2025-04-02|UPI-509212345678-RAVI KUMAR|509212345678-RAVI|750.00|0.00|9250.00|0.00"});
    // The first line has a balance but no date, so it opens no candidate and ends up as narration
    // text. The line of colons between balance and amount is passed over.
    QTest::newRow("one date: the text after it is the narration")
        << "Balance : 5.00\n03/04/2025 SALARY Balance : 12,000.00\n::\n3,000.00 Cr\n"
        << rows({"2025-04-03|Balance : 5.00 SALARY||0.00|3000.00|12000.00|0.00"});
    // From 1,000.00, X first would give 1,200.00 and not its printed 1,100.00. Y first gives
    // 900.00, and X then 900.00 + 200.00 = 1,100.00, so Y is put before X.
    QTest::newRow("rows of one date put in the order their balances follow")
        << "01/04/2025 A 01/04/2025 0 Balance : 1,000.00 1,000.00 Cr\n"
           "05/04/2025 X 05/04/2025 0 Balance : 1,100.00 200.00 Cr\n"
           "05/04/2025 Y 05/04/2025 0 Balance : 900.00 100.00 Dr\n"
        << rows({"2025-04-01|A||0.00|1000.00|1000.00|0.00", "2025-04-05|Y||100.00|0.00|900.00|0.00",
                 "2025-04-05|X||0.00|200.00|1100.00|0.00"});
    // B begins before A has found its amount, so A is dropped. The 100.00 Dr then belongs to B and
    // must not complete A.
    QTest::newRow("a candidate without its amount is given up")
        << "01/04/2025 A 01/04/2025 0 Balance : 1,000.00\n02/04/2025 B 02/04/2025 0 Balance : 900.00\n100.00 "
           "Dr\n"
        << rows({"2025-04-02|B||100.00|0.00|900.00|0.00"});
}

void TestLayoutsC::dhanlaxmiBalanceThenAmount()
{
    QFETCH(QString, text);
    QTEST(describe(_parse_dhanalaxmi_balance_then_amount(text, "dlb.pdf")), "expected");
}

// Here the marked amount opens a block and the Balance line completes it, the reverse of the table
// above.
void TestLayoutsC::dhanlaxmiAmountFirst_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // TRADERS KOCHI comes after the balance and still joins the first row, because a new row does
    // not begin until the next amount line.
    QTest::newRow("free text after a row goes on with that row")
        << "1,000.00 Cr\n01/04/2025 NEFT ACME 01/04/2025 N0912\nBalance : 11,000.00\nTRADERS KOCHI\n"
           "500.00 Dr\n02/04/2025 ATM 02/04/2025 0\nBalance : 10,500.00\n"
        << rows({"2025-04-01|NEFT ACME TRADERS KOCHI|N0912|0.00|1000.00|11000.00|0.00",
                 "2025-04-02|ATM||500.00|0.00|10500.00|0.00"});
    QTest::newRow("reference 0 replaced from the narration")
        << "750.00 Dr\n02/04/2025 02/04/2025 0\nUPI-509212345678-RAVI\nBalance : 9,250.00\n"
        << rows({"2025-04-02|UPI-509212345678-RAVI|509212345678-RAVI|750.00|0.00|9250.00|0.00"});
    // Text left of the amount and text on the line below are joined in printed order, and the bar
    // between them is dropped.
    QTest::newRow("text before the amount and before the date line")
        << "IMPS | 2,000.00 Cr\nFROM SUPPLIER\n03/04/2025 03/04/2025 0\nBalance : 12,000.00\n"
        << rows({"2025-04-03|IMPS FROM SUPPLIER||0.00|2000.00|12000.00|0.00"});
    // SELF stands on the balance line itself and is added without its dash. The missing reference
    // must not make the date line unreadable.
    QTest::newRow("date line without a reference; balance line text joins")
        << "2,000.00 Cr\n03/04/2025 CASH 03/04/2025\nSELF - Balance : 12,000.00\n"
        << rows({"2025-04-03|CASH SELF||0.00|2000.00|12000.00|0.00"});
    // A new amount line ends the unfinished block, so the 2,000.00 Cr is lost and cannot be
    // combined with the balance of the ATM row.
    QTest::newRow("a block without its balance is given up")
        << "2,000.00 Cr\n03/04/2025 CASH 03/04/2025 0\n100.00 Dr\n04/04/2025 ATM 04/04/2025 0\nBalance : "
           "9,900.00\n"
        << rows({"2025-04-04|ATM||100.00|0.00|9900.00|0.00"});
}

void TestLayoutsC::dhanlaxmiAmountFirst()
{
    QFETCH(QString, text);
    QTEST(describe(_parse_dhanalaxmi_line_statement(text, "dlb.pdf")), "expected");
}

void TestLayoutsC::dhanlaxmiSingleLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The reader looks one line ahead for the amount and consumes that line. Reading it again
    // would put TRANSFER into the narration of the second row.
    QTest::newRow("amount on the next line is taken and not read again")
        << "NEFT ACME\n01/04/2025 01/04/2025 N0912 Balance : 11,000.00\n1,000.00 Cr TRANSFER\n"
           "UPI SHOP\n02/04/2025 02/04/2025 0 Balance : 10,500.00 500.00 Dr\n"
        << rows({"2025-04-01|NEFT ACME|N0912|0.00|1000.00|11000.00|0.00",
                 "2025-04-02|UPI SHOP||500.00|0.00|10500.00|0.00"});
    // Ten lines wait above the row, and the oldest two, L1 and L2, are dropped.
    QTest::newRow("only the last eight narration lines")
        << "L1\nL2\nL3\nL4\nL5\nL6\nL7\nL8\nL9\nL10\n01/04/2025 01/04/2025 N0912 Balance : 11,000.00 1.00 "
           "Cr\n"
        << rows({"2025-04-01|L3 L4 L5 L6 L7 L8 L9 L10|N0912|0.00|1.00|11000.00|0.00"});
    // The heading clears OLD from the waiting lines. The text in front of the dates is kept as
    // narration, without its dash.
    QTest::newRow("Txn Date heading empties the narration lines; prefix kept")
        << "OLD\nTxn Date Value Date\nNEFT - 01/04/2025 01/04/2025 N0912 Balance : 11,000.00 1.00 Cr\n"
        << rows({"2025-04-01|NEFT|N0912|0.00|1.00|11000.00|0.00"});
    // The failed row line also clears the waiting text, so OLD does not turn up in the next
    // narration.
    QTest::newRow("row line without any amount gives no row")
        << "OLD\n01/04/2025 01/04/2025 N0912 Balance : 11,000.00\nNEFT\n"
           "02/04/2025 02/04/2025 UPI/509212345678 Balance : 10,000.00 1,000.00 Dr\n"
        << rows({"2025-04-02|NEFT|UPI/509212345678|1000.00|0.00|10000.00|0.00"});
}

void TestLayoutsC::dhanlaxmiSingleLine()
{
    QFETCH(QString, text);
    QTEST(describe(_parse_dhanalaxmi_single_line(text, "dlb.pdf")), "expected");
}

void TestLayoutsC::dhanlaxmiShapesInOrder()
{
    // An amount-first text gives nothing to the balance-then-amount reader
    // (its balance line holds no date), so the second reader takes it.
    const QString amount_first = "1,000.00 Cr\n01/04/2025 NEFT ACME 01/04/2025 N0912\nBalance : 11,000.00\n";
    QCOMPARE(_parse_dhanalaxmi_balance_then_amount(amount_first, "s").size(), size_t(0));
    QCOMPARE(describe(_parse_dhanalaxmi(amount_first, "s")),
             rows({"2025-04-01|NEFT ACME|N0912|0.00|1000.00|11000.00|0.00"}));
    // The single-line reader is the last resort: an amount line with text
    // after its marker is none of the block readers' amount lines.
    const QString single_line = "01/04/2025 01/04/2025 N0912 Balance : 11,000.00\n1,000.00 Cr TRANSFER\n";
    // No row from the second reader here, so the row expected below cannot be its work.
    QCOMPARE(_parse_dhanalaxmi_line_statement(single_line, "s").size(), size_t(0));
    // There is no narration above the row line, and TRANSFER after the marker is not used for it,
    // so the fixed text "Bank transaction" stands in.
    QCOMPARE(describe(_parse_dhanalaxmi(single_line, "s")),
             rows({"2025-04-01|Bank transaction|N0912|0.00|1000.00|11000.00|0.00"}));
}

// The bank's readers must return nothing instead of a half-read row, because that lets the
// dispatcher go on. The generic parser then finds the one row in the same text.
void TestLayoutsC::dhanlaxmiNothingFitsGoesOn()
{
    const QString text = "DHANLAXMI BANK\n05-01-2025 NEFT ACME 1,000.00 26,000.00\n";
    QCOMPARE(_parse_dhanalaxmi(text, "s").size(), size_t(0));
    QString layout;
    QCOMPARE(parse_statement_text(text, "s", &layout).size(), size_t(1));
    QCOMPARE(layout, QString("_parse_generic"));
}

// ---- City Union Bank ----------------------------------------------------------------

void TestLayoutsC::cityUnion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("particulars on two lines above the date line")
        << city_union("10,000.00", "NEFT/CIUB123\nACME TRADERS\n05-Apr-2025 PAYMENT 250.00 9,750.00\n")
        << rows({"2025-04-05|NEFT/CIUB123 ACME TRADERS PAYMENT|CIUB123|250.00|0.00|9750.00|0.00"});
    // The two figures are far apart and in reverse order. 10,000.00 - 250.00 = 9,750.00 shows that
    // the first is the balance.
    QTest::newRow("balance, particulars, amount")
        << city_union("10,000.00", "05-Apr-2025 9,750.00 NEFT ACME 250.00\n")
        << rows({"2025-04-05|NEFT ACME||250.00|0.00|9750.00|0.00"});
    // Two readings continue the balance: 250.00 leading to 9,750.00, and 9,750.00 leading to
    // 250.00. The smaller amount is preferred. The unused 1,234.00 stays in the narration.
    QTest::newRow("pair search: the smaller amount wins over the reverse pairing")
        << city_union("10,000.00", "05-Apr-2025 TRANSFER 9,750.00 250.00 1,234.00\n")
        << rows({"2025-04-05|TRANSFER 1,234.00||250.00|0.00|9750.00|0.00"});
    // Both figures of 250.00 would lead to 9,750.00. The one next to the balance is taken, and the
    // other stays in the narration with the remaining figures.
    QTest::newRow("pair search: equal pairs, the one standing together wins")
        << city_union("10,000.00", "05-Apr-2025 A 250.00 9,750.00 B 5.00 C 250.00 D 1.00\n")
        << rows({"2025-04-05|A B 5.00 C 250.00 D 1.00||250.00|0.00|9750.00|0.00"});
    // 10,000.00 + 500.00 = 10,500.00 is the fitting pair, with the balance printed before the
    // amount and a word between them.
    QTest::newRow("pair search: a credit")
        << city_union("10,000.00", "05-Apr-2025 X 10,500.00 Y 500.00 Z 2.00\n")
        << rows({"2025-04-05|X Y Z 2.00||0.00|500.00|10500.00|0.00"});
    // Neither 10,300.00 nor 9,700.00 is printed, so amount and balance are read in that order and
    // BY gives the credit.
    QTest::newRow("no pair continues the balance: the printed order stands")
        << city_union("10,000.00", "05-Apr-2025 BY CASH 300.00 9,000.00\n")
        << rows({"2025-04-05|BY CASH||0.00|300.00|9000.00|0.00"});
    // The first row is complete when the footer comes and is closed there, so MORE TEXT opens the
    // next narration instead of extending this one.
    QTest::newRow("a footer flushes a row that has its two amounts")
        << city_union("10,000.00", "05-Apr-2025 NEFT ACME 100.00 9,900.00\nPage 1 of 2\nMORE TEXT\n"
                                   "06-Apr-2025 CASH 100.00 10,000.00\n")
        << rows({"2025-04-05|NEFT ACME||100.00|0.00|9900.00|0.00",
                 "2025-04-06|MORE TEXT CASH||0.00|100.00|10000.00|0.00"});
    // The opposite case: closing here would lose the row, because its amounts stand below the
    // footer.
    QTest::newRow("a footer leaves a row without its amounts open")
        << city_union("10,000.00", "05-Apr-2025 NEFT ACME\nPage 1 of 2\n100.00 9,900.00\n")
        << rows({"2025-04-05|NEFT ACME||100.00|0.00|9900.00|0.00"});
    // The website line carries a figure, 1.00, which must not be counted among the amounts of the
    // open row.
    QTest::newRow("footer lines inside an open row are left out")
        << city_union("10,000.00",
                      "05-Apr-2025 NEFT ACME\nTelephone No 0435\nWebsite:www 1.00\n100.00 9,900.00\n")
        << rows({"2025-04-05|NEFT ACME||100.00|0.00|9900.00|0.00"});
    // Without an opening line nothing can be subtracted, so in this and the next two cases the
    // words alone give the side.
    QTest::newRow("no previous balance: BY at the start is a credit")
        << city_union(QString(), "05-Apr-2025 BY CASH 100.00 1,100.00\n")
        << rows({"2025-04-05|BY CASH||0.00|100.00|1100.00|0.00"});
    QTest::newRow("no previous balance: TO is a debit")
        << city_union(QString(), "05-Apr-2025 TO SELF 100.00 1,000.00\n")
        << rows({"2025-04-05|TO SELF||100.00|0.00|1000.00|0.00"});
    QTest::newRow("no previous balance: /CR/ is a credit")
        << city_union(QString(), "05-Apr-2025 NEFT/CR/ACME 10.00 1,010.00\n")
        << rows({"2025-04-05|NEFT/CR/ACME||0.00|10.00|1010.00|0.00"});
    // -1,000.00 to -500.00 is a rise of 500.00. Without the minus signs it would look like a
    // debit.
    QTest::newRow("overdrawn opening balance")
        << city_union("-1,000.00", "05-Apr-2025 TRANSFER 500.00 -500.00\n")
        << rows({"2025-04-05|TRANSFER||0.00|500.00|-500.00|0.00"});
    QTest::newRow("without DATE PARTICULARS nothing is read")
        << "CITY UNION BANK\nSTATEMENT OF ACCOUNT\n05-Apr-2025 BY CASH 100.00 1,100.00\n"
        << QString();
}

void TestLayoutsC::cityUnion()
{
    QFETCH(QString, text);
    QTEST(describe(_parse_city_union_bank(text, "cub.pdf")), "expected");
}

// Rows the layout's own reading got wrong: the balance printed first on a row
// whose particulars stand above it, a cheque number taken for a balance, and a
// balance-first row that does not continue the balance.
void TestLayoutsC::cityUnionMended_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The balance alone cannot decide: 10,000.00 less either figure gives the other. The smaller
    // one is taken as the amount.
    QTest::newRow("debit printed balance first below its particulars")
        << city_union("10,000.00", "UPI/509112345678/RAVI\nKUMAR\n05-Apr-2025 9,750.00 250.00\n")
        << rows({"2025-04-05|UPI/509112345678/RAVI KUMAR|509112345678/RAVI|250.00|0.00|9750.00|0.00"});
    // Here one reading fits: 10,000.00 + 250.00 = 10,250.00. With 250.00 as the balance, an amount
    // of 10,250.00 could not be reached from 10,000.00.
    QTest::newRow("credit printed balance first below its particulars")
        << city_union("10,000.00", "NEFT FROM ACME\n05-Apr-2025 10,250.00 250.00\n")
        << rows({"2025-04-05|NEFT FROM ACME||0.00|250.00|10250.00|0.00"});
    // The same two figures as in the first case in the other printed order must give the same row,
    // so a narration above the date line does not by itself mean that the balance comes first.
    QTest::newRow("amount then balance below particulars printed above the date line")
        << city_union("10,000.00", "NEFT TO ACME\n05-Apr-2025 PAID\n250.00 9,750.00\n")
        << rows({"2025-04-05|NEFT TO ACME PAID||250.00|0.00|9750.00|0.00"});
    // 004512 has no decimals and stays in the narration. It is not moved to the reference either.
    QTest::newRow("a cheque number at the start is not a balance")
        << city_union("10,000.00", "05-Apr-2025 004512 CHQ PAID 250.00 9,750.00\n")
        << rows({"2025-04-05|004512 CHQ PAID||250.00|0.00|9750.00|0.00"});
    // 250.00 stands where a balance-first row has its balance but does not follow from 10,000.00.
    // The search then finds 10,000.00 + 250.00 = 10,250.00, a credit.
    QTest::newRow("balance first, not continuing the balance: the pair is searched")
        << city_union("10,000.00", "05-Apr-2025 250.00 NEFT 10,250.00\n")
        << rows({"2025-04-05|NEFT||0.00|250.00|10250.00|0.00"});
}

void TestLayoutsC::cityUnionMended()
{
    QFETCH(QString, text);
    QTEST(describe(_parse_city_union_bank(text, "cub.pdf")), "expected");
}

// As with the other layout tests, main() comes from this macro, and the moc file below is needed
// for the class with Q_OBJECT defined here.
QTEST_APPLESS_MAIN(TestLayoutsC)
#include "test_layouts_c.moc"
