// IndusInd Bank, Bank of India, Federal Bank, CSB Bank, Allahabad Bank,
// Indian Overseas Bank and Bandhan Bank: each parser's edge cases, which rule
// claims each layout.
#include "bank_parser/layouts/layouts.h"
#include "layout_cases.h"

#include <QTest>

using namespace bank_parser;
using layout_cases::describe;
using layout_cases::rows;

namespace {

// Maps the short names used in the data rows to the parser functions. The table is built on the
// first call and shared afterwards. A name that is not a key yields an empty parser that cannot be
// called, so a new data row needs its key here first.
const QHash<QString, LayoutParser>& parsers()
{
    static const QHash<QString, LayoutParser> table = {
        {"indusind", _parse_indusind_split_date_statement},
        {"bank of india", _parse_bank_of_india_statement},
        {"federal", _parse_federal_bank_statement},
        {"csb", _parse_csb_statement},
        {"csb ocr", _parse_csb_ocr},
        {"allahabad", _parse_allahabad_bank},
        {"iob report", _parse_iob_html},
        {"iob columns", _parse_iob_debit_credit_balance_text},
        {"bandhan", _parse_bandhan_ocr},
    };
    return table;
}

// These heads end with a line break so that rows can be appended directly. They are wrapped in
// QString at the point of use because two character pointers cannot be added.
const char* const kIndusIndHead =
    "IndusInd Bank\nStatement of Account\nDate Particulars Ref No Debit Credit Balance\n";
const char* const kFederalHead =
    "Federal Bank FDRL0001234\nStatement of Account for the period 2025-04-01 to 2025-04-30\n"
    "Date Value Date Particulars Tran Type Cheque Details Withdrawals Deposits Balance\n";
const char* const kBandhanHead =
    "Bandhan Bank\nTransaction Date Value Date Description Amount Dr / Cr Balance\n";

} // namespace

class TestLayoutsD : public QObject
{
    Q_OBJECT

  private slots:
    void parser_data();
    void parser();
    void dispatch_data();
    void dispatch();
};

// Each case feeds one parser directly, so a text can break a rule of that parser without the
// dispatch rules getting in the way. Where a statement gives no earlier balance and no other sign
// of the side, as in the first IndusInd case, the row keeps zero debit and credit and its amount
// appears only in the last field.
void TestLayoutsD::parser_data()
{
    QTest::addColumn<QString>("parser");
    QTest::addColumn<QString>("text");
    // An empty text means that the parser must return no rows.
    QTest::addColumn<QString>("expected");

    // IndusInd Bank.
    QTest::newRow("indusind: date split after the year")
        << "indusind"
        << QString(kIndusIndHead) +
               "2025-\n04-16 NEFT ACME 1,000.00 11,000.00\n2025-\n04-17 UPI SHOP 200.00 10,800.00\n"
        << rows({"2025-04-16|NEFT ACME||0.00|0.00|11000.00|1000.00",
                 "2025-04-17|UPI SHOP||200.00|0.00|10800.00|200.00"});
    // The second entry has only 2025- in front of it, so it takes 2025-04-16 from the entry
    // before. Sides follow the running balance: 5,000.00 to 6,000.00 is a credit, 6,000.00 to
    // 5,500.00 a debit.
    QTest::newRow("indusind: a bare year opens a second row of the chunk's date")
        << "indusind"
        << QString(kIndusIndHead) + "Opening Balance 5,000.00\n2025-04-16 NEFT ACME 1,000.00 6,000.00 2025- "
                                    "ATM CASH 500.00 5,500.00\n"
        << rows({"2025-04-16|NEFT ACME||0.00|1000.00|6000.00|1000.00",
                 "2025-04-16|ATM CASH||500.00|0.00|5500.00|500.00"});
    // A row needs both an amount and a balance; a single figure cannot be told to be one or the
    // other.
    QTest::newRow("indusind: one amount gives no row")
        << "indusind" << QString(kIndusIndHead) + "2025-04-16 NEFT ACME 1,000.00\n"
        << QString();
    // 10,000.00 to 9,000.00 is a debit of 1,000.00. Without the opening line this row would have
    // no side, like the first row of the split-date case.
    QTest::newRow("indusind: the opening balance sides the oldest row")
        << "indusind"
        << QString(kIndusIndHead) + "Opening Balance : 10,000.00\n2025-04-16 ATM CASH 1,000.00 9,000.00\n"
        << rows({"2025-04-16|ATM CASH||1000.00|0.00|9000.00|1000.00"});
    // Neither the text nor the file name passed by the test names the bank, so the parser itself
    // has to refuse a row it could otherwise read.
    QTest::newRow("indusind: other banks' statements are not read")
        << "indusind"
        << "Statement of Account\n2025-04-16 NEFT ACME 1,000.00 11,000.00\n"
        << QString();

    // Bank of India.
    QTest::newRow("bank of india: a date followed by an amount stays in the row above")
        << "bank of india"
        << "Opening Balance 5,000.00\nDate Narration Cheque No. Withdrawals Deposits Balance\n"
           "01-04-2025 NEFT ACME\n02-04-2025 1,000.00 6,000.00\n03-04-2025 ATM 500.00 5,500.00\n"
        << rows({"2025-04-01|NEFT ACME 02-04-2025||0.00|1000.00|6000.00|0.00",
                 "2025-04-03|ATM||500.00|0.00|5500.00|0.00"});
    // The reference 101 is taken from the narration, which keeps it too. REVERSAL leaves the
    // balance at 4,200.00, so neither side can be chosen and its 10.00 survives only in the last
    // field.
    QTest::newRow("bank of india: opening balance, then an unchanged balance")
        << "bank of india"
        << "Opening Balance 5,000.00\n01-04-2025 CHQ 101 800.00 4,200.00\n02-04-2025 REVERSAL 10.00 "
           "4,200.00\n"
        << rows({"2025-04-01|CHQ 101|101|800.00|0.00|4200.00|0.00",
                 "2025-04-02|REVERSAL||0.00|0.00|4200.00|10.00"});
    // The notice ends in two figures, just as a row does. If it were joined to the row above, 1.00
    // and 2.00 could replace the real 100.00 and 900.00.
    QTest::newRow("bank of india: the notices on the last page are not narration")
        << "bank of india"
        << "Opening Balance 1,000.00\n01-04-2025 UPI SHOP 100.00 900.00\nBeware of cyber criminals 1.00 "
           "2.00\n"
        << rows({"2025-04-01|UPI SHOP||100.00|0.00|900.00|0.00"});

    // Federal Bank.
    QTest::newRow("federal: year moved below the value date")
        << "federal"
        << QString(kFederalHead) + "05-Apr- 05-04-2025 UPI/512345678901/SHOP D 500.00 9,500.00\n2025\n"
        << rows({"2025-04-05|UPI/512345678901/SHOP|512345678901/SHOP|500.00|0.00|9500.00|0.00"});
    // The letter D outweighs the word CREDIT in the narration, so 50.00 is a debit. The second
    // line has two dates and two figures but no C or D, and is dropped instead of being sided by
    // its balance.
    QTest::newRow("federal: the type column decides; no type, no row")
        << "federal"
        << QString(kFederalHead) + "06-Apr-2025 06-04-2025 CREDIT INTEREST D 50.00 9,450.00\n"
                                   "07-Apr-2025 07-04-2025 NOTE ONLY 1.00 2.00\n"
        << rows({"2025-04-06|CREDIT INTEREST||50.00|0.00|9450.00|0.00"});
    // Narration goes on after the amounts, so TRADERS PVT joins NEFT FROM ACME across the page
    // marker. The time after the value date is removed as well, and GRAND TOTAL adds neither text
    // nor a row.
    QTest::newRow("federal: continuation below the amounts, without page marker and print stamp")
        << "federal"
        << QString(kFederalHead) + "08-Apr-2025 08-04-2025 10:15:00 AM NEFT FROM ACME C 2,000.00 11,450.00\n"
                                   "Page 1 of 2 2025 10:15:00 AM\nTRADERS PVT\nGRAND TOTAL 1.00\n"
        << rows({"2025-04-08|NEFT FROM ACME TRADERS PVT||0.00|2000.00|11450.00|0.00"});

    // Both the page marker and the heading lie between two rows, where a continuation of ATM CASH
    // could also stand, so they have to be recognised and left out.
    QTest::newRow("federal: the heading repeated on the next page is not narration")
        << "federal"
        << QString(kFederalHead) +
               "09-Apr-2025 09-04-2025 ATM CASH D 450.00 11,000.00\nPage 1 of 2\n"
               "Date Value Date Particulars Tran Type Cheque Details Withdrawals Deposits Balance\n"
               "10-Apr-2025 10-04-2025 UPI REFUND C 50.00 11,050.00\n"
        << rows({"2025-04-09|ATM CASH||450.00|0.00|11000.00|0.00",
                 "2025-04-10|UPI REFUND||0.00|50.00|11050.00|0.00"});

    // CSB Bank.
    const QString csbHead =
        "CSB Bank\nOpening Balance INR 10,000.00\nDate Details Ref Debit Credit Balance\n";
    // Words come before the balance. DEBITREVERSAL counts as a credit although it contains DEBIT,
    // and CREDIT ADJUSTMENT : DEBIT counts as a debit. CHQ 512 has no such word, so the fall from
    // 10,930.00 to 10,900.00 decides; in this case it is also the only row whose last field
    // repeats the amount.
    QTest::newRow("csb: sides from the narration's words")
        << "csb"
        << csbHead + "01 Apr 2025 DEBIT CARD POS SHOP INR 100.00 INR 9,900.00\n"
                     "02 Apr 2025 NEFT CREDIT ACME INR 1,000.00 INR 10,900.00\n"
                     "03 Apr 2025 UPI DEBITREVERSAL INR 50.00 INR 10,950.00\n"
                     "04 Apr 2025 CREDIT ADJUSTMENT : DEBIT INR 20.00 INR 10,930.00\n"
                     "05 Apr 2025 CHQ 512 INR 30.00 INR 10,900.00\n"
        << rows({"2025-04-01|DEBIT CARD POS SHOP||100.00|0.00|9900.00|0.00",
                 "2025-04-02|NEFT CREDIT ACME||0.00|1000.00|10900.00|0.00",
                 "2025-04-03|UPI DEBITREVERSAL||0.00|50.00|10950.00|0.00",
                 "2025-04-04|CREDIT ADJUSTMENT : DEBIT||20.00|0.00|10930.00|0.00",
                 "2025-04-05|CHQ 512|512|30.00|0.00|10900.00|30.00"});
    // Dr makes the balance negative: 10,000.00 less 10,500.00 is -500.00. The sign matters for the
    // next row, where -500.00 to 500.00 is a credit of 1,000.00; read as plain 500.00, the balance
    // would seem unchanged. The row after the legends is well formed but must not be read.
    QTest::newRow("csb: a balance marked Dr, a page break, the legends")
        << "csb"
        << csbHead + "01 Apr 2025 CHQ 77 INR 10,500.00 INR 500.00 Dr\nPage 1 of 2\nCSB Bank\n"
                     "02 Apr 2025 DEPOSIT INR 1,000.00 INR 500.00\nLegends for transactions\n"
                     "03 Apr 2025 AFTER INR 1.00 INR 501.00\n"
        << rows({"2025-04-01|CHQ 77|77|10500.00|0.00|-500.00|10500.00",
                 "2025-04-02|DEPOSIT||0.00|1000.00|500.00|1000.00"});
    // The opening figure stands on a dated line below its label and must not become a row. The
    // entry of 02 Apr has no Cr after its balance and is skipped, so 03 Apr is compared with
    // 1,500.00, giving a debit of 300.00. The mark may be in small letters, and the stray bar
    // leaves the narration.
    QTest::newRow("csb ocr: opening balance, balance without Cr")
        << "csb ocr"
        << "CSB Bank\nOpening Balance\n01 Apr 2025 INR 1,000.00\nDate Details\n"
           "01 Apr 2025 UPI ACME INR 500.00 INR 1,500.00 Cr\n02 Apr 2025 ATM INR 200.00 INR 1,300.00\n"
           "03 Apr 2025 ATM | INR 300.00 INR 1,200.00 cr\n"
        << rows({"2025-04-01|UPI ACME||0.00|500.00|1500.00|500.00",
                 "2025-04-03|ATM||300.00|0.00|1200.00|300.00"});

    // Allahabad Bank.
    const QString allahabadHead =
        "ALLAHABAD BANK\nStatement of Account\nPost Date Value Date Description DR CR Balance\n";
    // DR balances are negative. BY makes the first row a credit. The second rises from -12,500.00
    // to -10,000.00, so it is a credit despite TO. In the third the balance moves by 1,000.00, not
    // by the printed 100.00, and the expected credit agrees with BY. In the last row only the
    // final two figures are amount and balance; 1.00 2.00 CR stays in the narration.
    QTest::newRow("allahabad: first rows from the narration, then from the balance")
        << "allahabad"
        << allahabadHead + "01/04/2025 01/04/2025 BY TRANSFER ACME 1,000.00 12,500.00 DR\n"
                           "02/04/2025 02/04/2025 TO CHQ 55 2,500.00 10,000.00 DR\n"
                           "03/04/2025 03/04/2025 BY CASH 100.00 11,000.00 DR\n"
                           "04/04/2025 04/04/2025 TO ~ CHARGES 1.00 2.00 CR 30.00 11,030.00 DR\n"
        << rows({"2025-04-01|BY TRANSFER ACME||0.00|1000.00|-12500.00|0.00",
                 "2025-04-02|TO CHQ 55|55|0.00|2500.00|-10000.00|0.00",
                 "2025-04-03|BY CASH||0.00|100.00|-11000.00|0.00",
                 "2025-04-04|TO CHARGES 1.00 2.00 CR||30.00|0.00|-11030.00|0.00"});
    // TRADERS, below the amounts, is not added to the narration. STRAY has two figures but no
    // dates, so it gives no row and leaves the balance alone: the next row is still measured from
    // 5,000.00, a debit of 1,000.00.
    QTest::newRow("allahabad: a row continued on the next page")
        << "allahabad"
        << allahabadHead + "01/04/2025 01/04/2025 NEFT ACME 1,000.00 5,000.00 CR\nTRADERS\nAllahabad Bank\n"
                           "Post Date Value Date Description DR CR Balance\nSTRAY 9.00 9.00 CR\n"
                           "02/04/2025 02/04/2025 TO SELF 1,000.00 4,000.00 CR\n"
        << rows({"2025-04-01|NEFT ACME||1000.00|0.00|5000.00|0.00",
                 "2025-04-02|TO SELF||1000.00|0.00|4000.00|0.00"});

    // Indian Overseas Bank, report style.
    const QString iobHead = "INDIAN OVERSEAS BANK\nDATE PARTICULARS DEBIT AMT CREDIT AMT BALANCE\n";
    // DR makes the opening balance -5,000.00, and the rise to -4,000.00 is a credit of 1,000.00.
    // Of the two dates the second is kept, and C12 345 is left out of the narration. Brought
    // Forward repeats a balance and is no transaction.
    QTest::newRow("iob report: opening balance in debit, value date chunk")
        << "iob report"
        << iobHead + "Account Opening balance : 5,000.00DR\n01-04-2025 02-04-2025 C12 345 NEFT ACME 1,000.00 "
                     "4,000.00DR\n"
                     "03-04-2025 Brought Forward 4,000.00 4,000.00DR\n"
        << rows({"2025-04-02|NEFT ACME||0.00|1000.00|-4000.00|1000.00"});
    // The page marker is on the same line as the ATM row and must not hide its figures or move it
    // behind the next page's row. Order matters because each side comes from the balance before:
    // 900.00 to 700.00 is a debit, 700.00 to 1,000.00 a credit.
    QTest::newRow("iob report: the last row of a page keeps its place")
        << "iob report"
        << iobHead +
               "Account Opening balance : 1,000.00CR\n01-04-2025 UPI SHOP 100.00 900.00CR\n"
               "02-04-2025 ATM 200.00 700.00CR Page 1 of 2\nINDIAN OVERSEAS BANK Report for the Period\n"
               "03-04-2025 DEPOSIT 300.00 1,000.00CR\nClosing Balance 1,000.00CR\n"
        << rows({"2025-04-01|UPI SHOP||100.00|0.00|900.00|100.00",
                 "2025-04-02|ATM||200.00|0.00|700.00|200.00",
                 "2025-04-03|DEPOSIT||0.00|300.00|1000.00|300.00"});

    // Indian Overseas Bank, column statement.
    const QString iobColumns = "Date Particulars Debit(Rs) Credit(Rs) Balance(Rs)\n";
    // A dash stands for the empty column, so its place gives the side without any earlier balance:
    // before 2,500.00 it means credit, after 300.00 it means debit. The bracketed note is removed
    // even though it spans two lines, and the year 25 becomes 2025.
    QTest::newRow("iob columns: credit, debit, bracketed note, two-digit year")
        << "iob columns"
        << iobColumns + "01-Apr-25\n(Transfer\nnote) NEFT ACME - 2,500.00 12,000.00\n02-Apr-25\nATM CASH "
                        "300.00 - 11,700.00\n"
                        "Page 1 of 2\n"
        << rows({"2025-04-01|NEFT ACME||0.00|2500.00|12000.00|0.00",
                 "2025-04-02|ATM CASH||300.00|0.00|11700.00|0.00"});
    // The row is the one read above; only the missing column heading makes the result empty.
    QTest::newRow("iob columns: no header, no rows") << "iob columns"
                                                     << "01-Apr-25\nATM CASH 300.00 - 11,700.00\n"
                                                     << QString();

    // Bandhan Bank.
    QTest::newRow("bandhan: month-first dates and OCR repairs")
        << "bandhan"
        << QString(kBandhanHead) +
               "April 05, 2025 April 05, 2025 | UPI SHOP INR 1,250 00 Dr INR 15,000_50\n"
               "Apr05,2025 Apr05,2025 NEFT ACME INR 1,25,000 cr INR 16,250.50\nWRAPPED TEXT\n"
               "Apnil O5, 2025 April 05, 2025 IMPS INR 100.00 Dr INR 16,150.50\nStatement Summary 1.00\n"
        << rows({"2025-04-05|UPI SHOP||1250.00|0.00|15000.50|0.00",
                 "2025-04-05|NEFT ACME WRAPPED TEXT||0.00|1250.00|16250.50|0.00",
                 "2025-04-05|IMPS||100.00|0.00|16150.50|0.00"});
    // Only the heading is dropped. The page marker is expected to stay in the narration of the row
    // above, unlike in the Federal Bank case.
    QTest::newRow("bandhan: the heading repeated on the next page is not narration")
        << "bandhan"
        << QString(kBandhanHead) +
               "April 06, 2025 April 06, 2025 ATM CASH INR 100.00 Dr INR 900.00\nPage 1 of 2\n"
               "Transaction Date Value Date Description Amount Dr / Cr Balance\n"
               "April 07, 2025 April 07, 2025 UPI REFUND INR 50.00 Cr INR 950.00\n"
        << rows({"2025-04-06|ATM CASH Page 1 of 2||100.00|0.00|900.00|0.00",
                 "2025-04-07|UPI REFUND||0.00|50.00|950.00|0.00"});
}

void TestLayoutsD::parser()
{
    QFETCH(QString, parser);
    QFETCH(QString, text);
    // The file name names no bank, so a parser that checks for its bank has to find it in the
    // text.
    QTEST(describe(parsers().value(parser)(text, "d.pdf")), "expected");
}

// Every text here must give at least one row, because the test rejects an empty result before it
// looks at the layout name.
void TestLayoutsD::dispatch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("layout");
    QTest::newRow("indusind") << QString(kIndusIndHead) + "2025-04-16 NEFT ACME 1,000.00 11,000.00\n"
                                                          "2025-04-17 UPI SHOP 200.00 10,800.00\n"
                              << "_parse_indusind_split_date_statement";
    QTest::newRow("bank of india") << "BANK OF INDIA\nBranch MAIN\n01-04-2025 NEFT ACME 1,000.00 "
                                      "11,000.00\n02-04-2025 ATM 100.00 10,900.00\n"
                                   << "_parse_bank_of_india_statement";
    // Same bank and same entries as the case above, but both entries share one line after a
    // leading balance, and that is enough to send the text to a different parser.
    QTest::newRow("bank of india, glued rows")
        << "BANK OF INDIA\nBranch MAIN\nBalance -- 10,000.00 01-04-2025 NEFT ACME 1,000.00 11,000.00 "
           "02-04-2025 ATM 100.00 10,900.00\n"
        << "_parse_glued_date_segments";
    QTest::newRow("federal") << QString(kFederalHead) + "06-Apr-2025 06-04-2025 ATM D 50.00 9,450.00\n"
                             << "_parse_federal_bank_statement";
    QTest::newRow("csb")
        << "CSB Bank\nOpening Balance INR 1,000.00\nDate Details\n01 Apr 2025 NEFT CREDIT INR 500.00 "
           "INR 1,500.00\n"
        << "_parse_csb_statement";
    // The OCR reader is tried when the text-layer reader keeps no row: here the
    // narration was lost and only the OCR reader finds the opening balance below its label.
    QTest::newRow("csb ocr") << "CSB Bank\nOpening Balance\n01 Apr 2025 INR 1,000.00\nDate Details\n"
                                "01 Apr 2025 INR 500.00 INR 1,500.00 Cr\n"
                             << "_parse_csb_ocr";
    QTest::newRow("allahabad") << "ALLAHABAD BANK\nStatement of Account\nPost Date Value Date\n01/04/2025 "
                                  "01/04/2025 BY CASH 100.00 100.00 CR\n"
                               << "_parse_allahabad_bank";
    // The two layouts of this bank are told apart by their headings: DEBIT AMT and CREDIT AMT
    // here, Debit(Rs) and Credit(Rs) in the next case.
    QTest::newRow("iob report")
        << "INDIAN OVERSEAS BANK DEBIT AMT CREDIT AMT\n01-04-2025 ATM 100.00 900.00CR\n"
           "02-04-2025 ATM 100.00 800.00CR\n"
        << "_parse_iob_html";
    QTest::newRow("iob columns")
        << "Indian Overseas Bank\nDebit(Rs) Credit(Rs) Balance(Rs)\n01-Apr-25\nATM 100.00 - 800.00\n"
        << "_parse_iob_debit_credit_balance_text";
    QTest::newRow("bandhan") << QString(kBandhanHead) +
                                    "April 05, 2025 April 05, 2025 UPI INR 1.00 Dr INR 9.00\n"
                             << "_parse_bandhan_ocr";
}

void TestLayoutsD::dispatch()
{
    QFETCH(QString, text);
    QString layout;
    // This call also fills in the layout name, so it has to run before the comparison below. The
    // neutral file name leaves the choice of layout to the text alone.
    QVERIFY(!parse_statement_text(text, "statement.pdf", &layout).empty());
    QTEST(layout, "layout");
}

// No application object is created; the parsers work on plain text and need no event loop.
QTEST_APPLESS_MAIN(TestLayoutsD)
#include "test_layouts_d.moc"
