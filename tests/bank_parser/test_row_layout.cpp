// The generic reader of layouts described as data (_read_row_layout), on
// small layouts of its three cuts and statement texts shaped like real ones:
// wrapped rows, page breaks with the heading repeated, an opening balance or
// none, Dr/Cr markers and narration words that contradict the balance.
#include "bank_parser/row_layout.h"
#include "layout_cases.h"

#include <QTest>

using namespace bank_parser;
using layout_cases::describe;
using layout_cases::rows;

namespace {

// Date, Narration, Withdrawal, Deposit, Balance: one amount a row, sided by
// the running balance.
const RowLayout& withdrawal_deposit_layout()
{
    static const RowLayout layout{
        .body_start = _compile(u"Date\\s+Narration\\s+Chq/Ref\\s+No\\s+Withdrawal\\s+Deposit\\s+Balance"),
        .body_end = _compile(u"\\bClosing\\s+Balance\\b"),
        .opening = _compile(u"Opening\\s+Balance\\s+(\\d[\\d,]*\\.\\d{2})"),
        .cut = RowLayout::Cut::LineStarts,
        .row_start = _compile(u"\\d{2}-\\d{2}-\\d{4}\\s"),
        .row_head = _compile(u"^\\s*(\\d{2}-\\d{2}-\\d{4})\\s+"),
        .furniture = {_compile(u"\\bPage\\s+\\d+\\s+of\\s+\\d+\\b")},
        .side = RowLayout::Side::BalanceMovement,
    };
    return layout;
}

// Transaction and value dates, the amount marked Dr or Cr, the balance.
const RowLayout& marked_amount_layout()
{
    static const RowLayout layout{
        .body_end = _compile(u"\\bTRANSACTION\\s+TOTAL\\b"),
        .opening = _compile(u"\\bOPENING\\s+BALANCE\\s+(\\d[\\d,]*\\.\\d{2})"),
        .cut = RowLayout::Cut::DateChunks,
        .row_dates = QStringLiteral("\\d{2}/\\d{2}/\\d{4}\\s+\\d{2}/\\d{2}/\\d{4}"),
        .row_head = _compile(u"^(\\d{2}/\\d{2}/\\d{4})"),
        .furniture = {_compile(u"\\b(?:Tran\\s+Date|Statement\\s+of\\s+Account)\\b")},
        .amount_token = _compile(u"(?<![\\w/.,])\\d[\\d,]*\\.\\d{2}(?:\\s*(?:CR|DR)\\b)?"),
        .side = RowLayout::Side::MovementElseWords,
        .side_markers = true,
    };
    return layout;
}

// One line a row; its narration goes on over lines that begin with dots.
const RowLayout& dotted_lines_layout()
{
    static const RowLayout layout{
        .required_words = {QStringLiteral("VRINDAVAN CO-OPERATIVE BANK")},
        .opening = _compile(u"BROUGHT\\s+FORWARD\\s*:\\s*(\\d[\\d,]*\\.\\d{2})(CR|DR)?"),
        .opening_marker = true,
        .cut = RowLayout::Cut::DatedLines,
        .row_head = _compile(u"^\\s*(\\d{2}/\\d{2}/\\d{4})\\s+"),
        .continuation = _compile(u"^\\s*\\.\\s*\\."),
        .furniture = {_compile(u"\\b(?:Page\\s+Summary|Post\\s+Date\\s+Details)\\b")},
        .side = RowLayout::Side::WordsElseMovement,
        .debit_words = _compile(u"^TO\\b"),
        .credit_words = _compile(u"^BY\\b"),
    };
    return layout;
}

// A side word in the narration, else the amount is left for the reconciliation.
const RowLayout& side_words_layout()
{
    static const RowLayout layout{
        .cut = RowLayout::Cut::LineStarts,
        .row_start = _compile(u"\\d{2} [A-Za-z]{3} \\d{4}\\s"),
        .row_head = _compile(u"^\\s*(\\d{2} [A-Za-z]{3} \\d{4})\\s+"),
        .side = RowLayout::Side::WordsElseHint,
        .debit_words = _compile(u"\\bDEBIT\\b(?!\\s+CARD\\s+REFUND)"),
        .credit_words = _compile(u"\\bCREDIT\\b|\\bREFUND\\b"),
    };
    return layout;
}

const RowLayout& layout_named(const QString& name)
{
    if (name == QLatin1String("side-words"))
        return side_words_layout();
    if (name == QLatin1String("withdrawal-deposit"))
        return withdrawal_deposit_layout();
    if (name == QLatin1String("marked-amount"))
        return marked_amount_layout();
    return dotted_lines_layout();
}

// A two-page statement; `opening` is the line above its first row.
QString withdrawal_deposit(const QString& opening)
{
    return "SHREE GANESH SAHAKARI BANK LTD\n"
           "Statement of Account for 01-04-2025 to 30-04-2025\n"
           "Date Narration Chq/Ref No Withdrawal Deposit Balance\n" +
           opening +
           "01-04-2025 UPI/DR/509112345678/SWIGGY/YESB 450.00 9,550.00\n"
           "03-04-2025 NEFT CR-HDFC0000123-RAMESH KUMAR 5,000.00 14,550.00\n"
           "05-04-2025 DEBIT CARD REFUND AMAZON\n"
           "     RETAIL INDIA 1,200.00 15,750.00\n"
           "Page 1 of 2\n"
           "Date Narration Chq/Ref No Withdrawal Deposit Balance\n"
           "07-04-2025 ATM WDL CHQ 004512 CHENNAI 2,000.00 13,750.00\n"
           "Closing Balance 13,750.00\n";
}

} // namespace

class TestRowLayout : public QObject
{
    Q_OBJECT

  private slots:
    void reads_statement_data();
    void reads_statement();
};

void TestRowLayout::reads_statement_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("line starts: wrapped row, page break, opening balance")
        << "withdrawal-deposit" << withdrawal_deposit("Opening Balance 10,000.00\n")
        << rows({"2025-04-01|UPI/DR/509112345678/SWIGGY/YESB|DR/509112345678/SWIGGY/"
                 "YESB|450.00|0.00|9550.00|0.00",
                 "2025-04-03|NEFT CR-HDFC0000123-RAMESH KUMAR||0.00|5000.00|14550.00|0.00",
                 "2025-04-05|DEBIT CARD REFUND AMAZON RETAIL INDIA||0.00|1200.00|15750.00|0.00",
                 "2025-04-07|ATM WDL CHQ 004512 CHENNAI|004512|2000.00|0.00|13750.00|0.00"});
    QTest::newRow("line starts: no opening balance leaves the first row unsided")
        << "withdrawal-deposit" << withdrawal_deposit(QString())
        << rows({"2025-04-01|UPI/DR/509112345678/SWIGGY/YESB|DR/509112345678/SWIGGY/"
                 "YESB|0.00|0.00|9550.00|450.00",
                 "2025-04-03|NEFT CR-HDFC0000123-RAMESH KUMAR||0.00|5000.00|14550.00|0.00",
                 "2025-04-05|DEBIT CARD REFUND AMAZON RETAIL INDIA||0.00|1200.00|15750.00|0.00",
                 "2025-04-07|ATM WDL CHQ 004512 CHENNAI|004512|2000.00|0.00|13750.00|0.00"});
    QTest::newRow("date chunks: Dr/Cr markers, then the movement, then words")
        << "marked-amount"
        << QString("AXIOM BANK\nStatement of Account\nTran Date Value Date Particulars Amount Balance\n"
                   "OPENING BALANCE 25,000.00\n"
                   "02/05/2025 02/05/2025 IMPS/P2A/512211223344/RAVI 1,500.00 Dr 23,500.00\n"
                   "04/05/2025 04/05/2025 DEBIT CARD REFUND FLIPKART 800.00 24,300.00\n"
                   "Statement of Account Page 2\n"
                   "Tran Date Value Date Particulars Amount Balance\n"
                   "06/05/2025 06/05/2025 NEFT CR-SBIN0001234-ACME\n"
                   "TRADERS PVT LTD 10,000.00 CR 34,300.00\n"
                   // The balance does not move by this amount: the words decide.
                   "09/05/2025 09/05/2025 CASH DEPOSIT BRANCH 3,000.00 40,000.00\n"
                   "TRANSACTION TOTAL 4,500.00 13,800.00\n")
        << rows({"2025-05-02|IMPS/P2A/512211223344/RAVI|P2A/512211223344/RAVI|1500.00|0.00|23500.00|0.00",
                 "2025-05-04|DEBIT CARD REFUND FLIPKART||0.00|800.00|24300.00|0.00",
                 "2025-05-06|NEFT CR-SBIN0001234-ACME TRADERS PVT LTD||0.00|10000.00|34300.00|0.00",
                 "2025-05-09|CASH DEPOSIT BRANCH||0.00|3000.00|40000.00|0.00"});
    QTest::newRow("dated lines: continuation, TO/BY words, a summary closes the row")
        << "dotted-lines"
        << QString("VRINDAVAN CO-OPERATIVE BANK\nPost Date Details Debit Credit Balance\n"
                   "BROUGHT FORWARD : 8,000.00CR\n"
                   "10/06/2025 TO CLG CHQ 000123 ARUN 1,000.00 7,000.00\n"
                   " . . KOTAK MAHINDRA BANK\n"
                   "11/06/2025 BY TRANSFER UPI/CR/516698765432 2,500.00 9,500.00\n"
                   "Page Summary 1,000.00 2,500.00\n"
                   " . . not a narration after the summary\n"
                   "12/06/2025 INTEREST ON DEPOSIT 120.00 9,620.00\n")
        << rows({"2025-06-10|TO CLG CHQ 000123 ARUN KOTAK MAHINDRA BANK|000123|1000.00|0.00|7000.00|0.00",
                 "2025-06-11|BY TRANSFER UPI/CR/516698765432|CR/516698765432|0.00|2500.00|9500.00|0.00",
                 "2025-06-12|INTEREST ON DEPOSIT||0.00|120.00|9620.00|0.00"});
    QTest::newRow("line starts: side words, else an amount hint")
        << "side-words"
        << QString("Date Particulars Amount Balance\n"
                   "02 Jul 2025 ACH DEBIT LIC OF INDIA 2,150.00 47,850.00\n"
                   "04 Jul 2025 DEBIT CARD REFUND MYNTRA 999.00 48,849.00\n"
                   "05 Jul 2025 NEFT CREDIT INFOSYS LTD 55,000.00 1,03,849.00\n"
                   "07 Jul 2025 CHQ 004411 CLEARING 5,000.00 98,849.00\n")
        << rows({"2025-07-02|ACH DEBIT LIC OF INDIA||2150.00|0.00|47850.00|0.00",
                 "2025-07-04|DEBIT CARD REFUND MYNTRA||0.00|999.00|48849.00|0.00",
                 "2025-07-05|NEFT CREDIT INFOSYS LTD||0.00|55000.00|103849.00|0.00",
                 "2025-07-07|CHQ 004411 CLEARING|004411|0.00|0.00|98849.00|5000.00"});
    QTest::newRow("dated lines: another bank's statement gives no rows")
        << "dotted-lines" << QString("OTHER BANK\n10/06/2025 TO CLG CHQ 000123 ARUN 1,000.00 7,000.00\n")
        << QString();
}

void TestRowLayout::reads_statement()
{
    QFETCH(QString, layout);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(describe(_read_row_layout(text, layout_named(layout), QStringLiteral("statement.pdf"))),
             expected);
}

QTEST_APPLESS_MAIN(TestRowLayout)
#include "test_row_layout.moc"
