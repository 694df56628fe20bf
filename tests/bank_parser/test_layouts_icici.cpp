// ICICI Bank: the account statement, the detailed statement (text layer and
// OCR), the mode-column statement and the OCR account statement.
#include "bank_parser/layouts/layouts.h"
#include "layout_cases.h"

#include <QTest>

using namespace bank_parser;
using layout_cases::describe;
using layout_cases::rows;

namespace {

// Starting at 20,000.00, the balance rises by 1,500.00 and falls by 500.00 to 21,000.00. The third
// row then takes off 22,200.00, which leaves -1,200.00, so the "?" before that balance has to be
// read as a minus sign. The second row has its amounts on the following line, whose words join the
// narration.
const char* const kAccountStatement =
    "ICICI BANK LIMITED\n"
    "ACCOUNT STATEMENT\n"
    "Opening Balance : 20,000.00\n"
    "S.No. Transaction ID Value Date Transaction Remarks Withdrawal Deposit Balance\n"
    "1 S12345678 05-Apr-2025 UPI/ICICI/PAYMENT 1,500.00 21,500.00\n"
    "2 S12345679 06-Apr-2025 ATM CASH WDL\n"
    "CITY MALL 500.00 21,000.00\n"
    "Page 1 of 2\n"
    "3 S12345680 07-Apr-2025 LOAN EMI 22,200.00 ?1,200.00\n"
    "4 S12345681 08-Apr-2025 Total 1.00 2.00\n";

// Dates are broken across lines: "05/Apr/2" and "025" make 05/Apr/2025. The dash before a balance
// is its sign even with a blank after it, so -5,000.00 plus 1,000.00 gives -4,000.00, and less
// 2,000.00 gives -6,000.00, itself printed as "6,000 .00". The row numbered 3 stops after its
// dates, without time or amounts, and must not swallow the row that follows.
const char* const kDetailedText =
    "ICICI BANK\n"
    "DETAILED STATEMENT\n"
    "Opening Bal: -5,000.00\n"
    "S No. Tran Id Value Date Transaction Date Transaction Remarks Withdrawal Deposit Balance\n"
    "1 S1234\n"
    "20250405\n"
    "05/Apr/2\n"
    "025\n"
    "05/04/2025\n"
    "10:15:20 AM\n"
    "NEFT-ACME TRADERS 1,000.00 - 4,000.00\n"
    "3 S1236\n"
    "20250407\n"
    "07/Apr/2\n"
    "025\n"
    "07/04/2025\n"
    "2 S1235 06/Apr/2\n"
    "025\n"
    "06/04/2025\n"
    "11:00:00 AM\n"
    "UPI/123456789012/SHOP\n"
    "PAYMENT\n"
    "2,000.00 - 6,000 .00\n";

const char* const kDetailedOcr =
    "VICICI BANK\n"
    "DETAILED STATEMENT\n"
    "A/C NO 123456789\n"
    "[ S No | Tran Id | Value Date | Transaction Remarks | Withdrawal | Deposit | Balance ]\n"
    "1 S101 05Apr-2025 NEFT ACME TRADERS NA 1,000.00 11,000.00\n"
    "2 S102 06-Apr - 2025 ATM WDL 500.00 NA 10,500.00\n"
    "3 S103 O7-Apr-2025 UPI/998877665544/SHOP 250.00 10,250.00\n"
    "Page 1 of 2\n"
    "4 | S104 | 08-Apr-2025 | CLG CHQ 4455 | 1,000.00 | NA | 9,250.00\n"
    "Statement Summary Opening Bal 11,000.00\n";

// Deposits come before withdrawals here, the reverse of the other samples. The B/F line gives the
// starting 10,000.00 and is not a transaction. The total line holds two amounts like a real row,
// but has no date and must not end up in the last narration.
const char* const kModeColumn = "ICICI BANK\n"
                                "Statement of Transactions in Savings Account\n"
                                "DATE MODE** PARTICULARS DEPOSITS WITHDRAWALS BALANCE\n"
                                "01-04-2025 B/F 10,000.00\n"
                                "02-04-2025 NEFT ACME TRADERS 5,000.00 15,000.00\n"
                                "03-04-2025 ATM CASH WDL 1,000.00 14,000.00\n"
                                "Page 1\n"
                                "DATE MODE** PARTICULARS DEPOSITS WITHDRAWALS BALANCE\n"
                                "04-04-2025 UPI/111122223333/GROCER 250.00 13,750.00\n"
                                "TOTAL 5,000.00 1,250.00\n";

// The year is cut off the date and turns up on the next line or, in the third row, inside the
// remarks, where the expected narration keeps it. The available balance of 10,900.00 precedes the
// opening one and must not be mistaken for it: 10,000.00 less 500.00 gives the first 9,500.00.
const char* const kAccountOcr = "ICICI BANK\n"
                                "Account Statement\n"
                                "Account Details Available Balance 10,900.00\n"
                                "Opening Balance: 10,000.00\n"
                                "Sl Transaction | Value Date | Remarks | Amount | Balance\n"
                                "1 S1001 05-Apr- UPI/PAYMENT 500.00 9,500.00\n"
                                "2025\n"
                                "2 $1002 06-Apr- NEFT CREDIT ACME 1,500.00 11,000.00\n"
                                "2025\n"
                                "3 S1003 07-Apr- ATM WDL 2025 100.00 10,900.00\n";

} // namespace

// Five parsers are checked directly on their own samples, then parse_statement_text has to reach
// the same ones without being told which. The samples are shared by the slots, so an edit to one
// of them also affects the dispatch counts, the preparation check and the truncation check.
class TestLayoutsIcici : public QObject
{
    Q_OBJECT

  private slots:
    void parsers_data();
    void parsers();
    void dispatch_data();
    void dispatch();
    void ocrOldestRowKeepsItsSide();
    void truncatedCopies();
};

void TestLayoutsIcici::parsers_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("account statement: opening balance, wrapped row, minus placeholder, total skipped")
        << 1 << kAccountStatement
        << rows({"2025-04-05|UPI/ICICI/PAYMENT|S12345678|0.00|1500.00|21500.00|0.00",
                 "2025-04-06|ATM CASH WDL CITY MALL|S12345679|500.00|0.00|21000.00|500.00",
                 "2025-04-07|LOAN EMI|S12345680|22200.00|0.00|-1200.00|22200.00"});
    // With no opening balance and no earlier row, nothing shows whether 1,500.00 came in or went
    // out. Debit and credit stay zero, and the amount is kept in the last field.
    QTest::newRow("account statement: one row keeps its side open")
        << 1
        << "ICICI ACCOUNT STATEMENT TRANSACTION\n12 S12345678 05-Apr-2025 UPI/ICICI/PAYMENT 1,500.00 "
           "23,400.50\n"
        << rows({"2025-04-05|UPI/ICICI/PAYMENT|S12345678|0.00|0.00|23400.50|1500.00"});
    // The remarks are cut to plain UPI as well, because UPI/ICICI/PAYMENT would put the bank's
    // word back into the text.
    QTest::newRow("account statement: not ICICI") << 1
                                                  << "ACCOUNT STATEMENT TRANSACTION\n"
                                                     "12 S12345678 05-Apr-2025 UPI 1,500.00 23,400.50\n"
                                                  << QString();
    QTest::newRow("detailed text: overdrawn, split and compact rows, six-line row skipped")
        << 2 << kDetailedText
        << rows({"2025-04-05|NEFT-ACME TRADERS||0.00|1000.00|-4000.00|1000.00",
                 "2025-04-06|UPI/123456789012/SHOP PAYMENT|123456789012/SHOP|2000.00|0.00|-6000.00|2000.00"});
    // The first narration keeps its NA, while the NA after an amount is left out in the second and
    // fourth rows. The cheque number 4455 appears neither in the narration nor in the reference.
    QTest::newRow("detailed OCR: NA markers, broken dates, bars")
        << 3 << kDetailedOcr
        << rows({"2025-04-05|NEFT ACME TRADERS NA||0.00|1000.00|11000.00|1000.00",
                 "2025-04-06|ATM WDL||500.00|0.00|10500.00|0.00",
                 "2025-04-07|UPI/998877665544/SHOP|998877665544/SHOP|250.00|0.00|10250.00|0.00",
                 "2025-04-08|CLG CHQ||1000.00|0.00|9250.00|0.00"});
    QTest::newRow("mode column: B/F opens, page header repeated, total cut")
        << 4 << kModeColumn
        << rows({"2025-04-02|NEFT ACME TRADERS||0.00|5000.00|15000.00|5000.00",
                 "2025-04-03|ATM CASH WDL||1000.00|0.00|14000.00|1000.00",
                 "2025-04-04|UPI/111122223333/GROCER|111122223333/GROCER|250.00|0.00|13750.00|250.00"});
    // The transaction has a date, an amount and a balance, but without the column heading above it
    // no row may come out.
    QTest::newRow("mode column: no header") << 4 << "ICICI\n02-04-2025 NEFT 5,000.00 15,000.00\n"
                                            << QString();
    QTest::newRow("account OCR: year apart, $ for S, opening balance")
        << 5 << kAccountOcr
        << rows({"2025-04-05|UPI/PAYMENT|S1001|500.00|0.00|9500.00|0.00",
                 "2025-04-06|NEFT CREDIT ACME|S1002|0.00|1500.00|11000.00|1500.00",
                 "2025-04-07|ATM WDL 2025|S1003|100.00|0.00|10900.00|100.00"});
    // Neither the row nor a following line supplies a year, so the date cannot be completed and
    // the row is dropped.
    QTest::newRow("account OCR: no year in the row")
        << 5 << "Transaction | Remarks\n1 S1001 05-Apr- UPI/PAYMENT 500.00 9,500.00\n"
        << QString();
}

void TestLayoutsIcici::parsers()
{
    QFETCH(int, layout);
    QFETCH(QString, text);
    // The order must follow the numbers 1 to 5 in the data table, since layout - 1 is the index. A
    // number outside that range would read beyond the array, so a new parser needs its entry here
    // before a row uses it.
    const LayoutParser parsers[] = {_parse_icici_account_statement, _parse_icici_detailed_statement,
                                    _parse_icici_detailed_ocr_statement, _parse_icici_statement,
                                    _parse_icici_ocr};
    QTEST(describe(parsers[layout - 1](text, "icici.pdf")), "expected");
}

void TestLayoutsIcici::dispatch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("rows");
    QTest::newRow("account statement") << kAccountStatement << ""
                                       << "_parse_icici_account_statement" << 3;
    QTest::newRow("detailed text") << kDetailedText << ""
                                   << "_parse_icici_detailed_statement" << 2;
    // Both detailed layouts share the DETAILED STATEMENT heading, so the text parser has to return
    // no rows for this sample before the OCR parser gets its turn. Loosening the former could take
    // the sample away from the latter.
    QTest::newRow("detailed OCR after the text layout finds nothing")
        << kDetailedOcr << ""
        << "_parse_icici_detailed_ocr_statement" << 4;
    QTest::newRow("mode column") << kModeColumn << ""
                                 << "_parse_icici_statement" << 3;
    QTest::newRow("account OCR after the account statement finds nothing") << kAccountOcr << ""
                                                                           << "_parse_icici_ocr" << 3;
}

void TestLayoutsIcici::dispatch()
{
    QFETCH(QString, text);
    QFETCH(QString, source);
    QString layout;
    const Transactions parsed = parse_statement_text(text, source, &layout);
    QTEST(layout, "layout");
    QTEST(int(parsed.size()), "rows");
}

// The first amount can be placed because 10,000.00 less 500.00 is 9,500.00; losing the opening
// balance would leave that row without this proof of its side.
void TestLayoutsIcici::ocrOldestRowKeepsItsSide()
{
    // Read from the opening balance, the oldest row survives preparation.
    const Transactions prepared = _prepare_transactions(parse_statement_text(kAccountOcr, "icici.pdf"));
    // QCOMPARE leaves the test on a mismatch, so this check also keeps prepared[0] from being read
    // out of an empty result.
    QCOMPARE(prepared.size(), size_t(3));
    QCOMPARE(prepared[0].debit, 500.0);
    QVERIFY(balance_mismatches(prepared).empty());
}

void TestLayoutsIcici::truncatedCopies()
{
    // QVERIFY returns at the first false, so the samples later in the list are not tried in that
    // run.
    for (const char* text : {kAccountStatement, kDetailedText, kDetailedOcr, kModeColumn, kAccountOcr})
        QVERIFY(layout_cases::survives_truncation(text, "icici.pdf"));
}

QTEST_APPLESS_MAIN(TestLayoutsIcici)
#include "test_layouts_icici.moc"
