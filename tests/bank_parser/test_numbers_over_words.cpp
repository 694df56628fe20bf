// Statements shaped like real ones, whose narrations say DEBIT, CREDIT, DR,
// TOTAL, B/F or name another bank: the running balance and the table's own
// columns decide each row, never a word in a narration; no row is lost to a
// word, and a bank named in a narration does not pick the layout.
#include "bank_parser/internal.h"
#include "bank_parser/pdf.h"
#include "pdf_fixtures.h"

#include <QDate>
#include <QTemporaryDir>
#include <QTest>

using namespace bank_parser;

namespace {

struct Row
{
    QString date; // dd/MM/yyyy as printed
    QString narration;
    double debit = 0.0;
    double credit = 0.0;
    QStringList wrapped = {}; // narration lines printed under the row
};

QString amount_text(double value)
{
    if (value == 0.0)
        return QString();
    QString whole = QString::number(qint64(value));
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    const int paise = int(qRound64(value * 100) % 100);
    return QStringLiteral("%1.%2").arg(whole).arg(paise, 2, 10, QLatin1Char('0'));
}

struct Statement
{
    QString text;             // laid out with blanks, as typed or as a text layer reads
    QList<QStringList> pages; // the same as tab-separated cells, for drawing
    Transactions expected;
};

// A co-operative bank's statement: its letterhead, an optional opening
// balance, the heading `debit_label` / `credit_label` / "Balance" and the rows.
Statement make_statement(const QList<Row>& rows, double opening, bool print_opening,
                         const QString& debit_label = QStringLiteral("Withdrawal"),
                         const QString& credit_label = QStringLiteral("Deposit"))
{
    Statement s;
    QStringList text{QStringLiteral("THE SAHYADRI SAHAKARI CO-OPERATIVE BANK LTD"),
                     QStringLiteral("Statement of Account     A/c No 001200345     Branch: Kothrud, Pune")};
    QStringList cells{QStringLiteral("THE SAHYADRI SAHAKARI CO-OPERATIVE BANK LTD"),
                      QStringLiteral("Statement of Account  A/c No 001200345  Branch: Kothrud, Pune")};
    if (print_opening) {
        text << QStringLiteral("Opening Balance : %1").arg(amount_text(opening));
        cells << QStringLiteral("Opening Balance : %1").arg(amount_text(opening));
    }
    auto laid_out = [](const QString& date, const QString& narration, const QString& debit,
                       const QString& credit, const QString& balance) {
        return date.leftJustified(12) + narration.leftJustified(46) + debit.rightJustified(14) +
               credit.rightJustified(14) + balance.rightJustified(16);
    };
    text << laid_out(QStringLiteral("Date"), QStringLiteral("Particulars"), debit_label, credit_label,
                     QStringLiteral("Balance"));
    cells << QStringList{QStringLiteral("Date"), QStringLiteral("Particulars"), debit_label, credit_label,
                         QStringLiteral("Balance")}
                 .join(QLatin1Char('\t'));
    double balance = opening;
    for (const Row& row : rows) {
        balance = qRound64((balance - row.debit + row.credit) * 100) / 100.0;
        text << laid_out(row.date, row.narration, amount_text(row.debit), amount_text(row.credit),
                         amount_text(balance));
        cells << QStringList{row.date, row.narration, amount_text(row.debit), amount_text(row.credit),
                             amount_text(balance)}
                     .join(QLatin1Char('\t'));
        for (const QString& more : row.wrapped) {
            text << QString(12, QLatin1Char(' ')) + more;
            cells << QStringLiteral("\t") + more;
        }
        Transaction t;
        t.date = QDate::fromString(row.date, QStringLiteral("dd/MM/yyyy")).toString(Qt::ISODate);
        t.narration = (QStringList{row.narration} + row.wrapped).join(QLatin1Char(' '));
        t.debit = row.debit;
        t.credit = row.credit;
        t.balance = balance;
        s.expected.push_back(t);
    }
    text << QString() << QStringLiteral("Closing Balance : %1").arg(amount_text(balance))
         << QStringLiteral("This is a computer generated statement.");
    cells << QString() << QStringLiteral("Closing Balance : %1").arg(amount_text(balance));
    s.text = text.join(QLatin1Char('\n'));
    s.pages = {cells};
    return s;
}

// Narrations whose words contradict the side the balance proves.
QList<Row> contrary_rows()
{
    return {
        {"01/04/2025", "DEBIT CARD REFUND AMAZON TOTAL", 0, 2499.00},
        {"01/04/2025", "CREDIT CARD BILL PAYMENT HDFC", 18250.75, 0},
        {"02/04/2025", "NEFT DR REDDYS LABORATORIES", 0, 41300.00},
        {"02/04/2025", "CASH DEPOSIT REVERSAL", 5000.00, 0},
        {"03/04/2025", "POS TOTAL ENERGIES PUNE", 1500.00, 0},
        {"03/04/2025", "ATM", 2000.00, 0, {"WITHDRAWAL"}},
        {"04/04/2025", "ATM WITHDRAWAL REVERSAL", 0, 2000.00},
        {"04/04/2025", "Fuel Purchase Debit Card", 0, 3878.57},
        {"05/04/2025", "INTEREST DEBIT ADJUSTED", 0, 112.40},
        {"05/04/2025", "NEFT PAGE INDUSTRIES", 0, 15000.00},
        {"06/04/2025", "CUSTOMER CARE REFUND", 0, 350.00},
        {"06/04/2025", "IMPS B/F SHARMA TRADERS", 7200.00, 0},
        {"07/04/2025", "UPI/CR/509812/GROCERY MART", 640.00, 0},
        {"07/04/2025", "SUB TOTAL TRADING CO", 0, 9900.00},
        {"08/04/2025", "NEFT-SBIN224265876230-ITDTAX REFUND", 0, 12680.00},
        {"08/04/2025", "CLOSING BALANCE TRANSFER TO FD", 20000.00, 0},
        {"09/04/2025", "NEFT EMAIL MARKETING CO", 3300.00, 0},
    };
}

void compare_rows(const Transactions& actual, const Transactions& expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const QByteArray where = QByteArray::number(qulonglong(i)) + ": " + expected[i].narration.toUtf8();
        QVERIFY2(actual[i].date == expected[i].date, where.constData());
        QVERIFY2(actual[i].narration == expected[i].narration,
                 (where + " read as " + actual[i].narration.toUtf8()).constData());
        QVERIFY2(qFuzzyCompare(1.0 + actual[i].debit, 1.0 + expected[i].debit),
                 (where + " debit " + QByteArray::number(actual[i].debit)).constData());
        QVERIFY2(qFuzzyCompare(1.0 + actual[i].credit, 1.0 + expected[i].credit),
                 (where + " credit " + QByteArray::number(actual[i].credit)).constData());
        QVERIFY2(qFuzzyCompare(1.0 + actual[i].balance, 1.0 + expected[i].balance), where.constData());
    }
}

} // namespace

class TestNumbersOverWords : public QObject
{
    Q_OBJECT

  private slots:
    void sidesFromBalanceAndColumns_data();
    void sidesFromBalanceAndColumns();
    void sidesFromBalanceAndColumnsInPdf_data();
    void sidesFromBalanceAndColumnsInPdf();
    void bankNamedInNarration_data();
    void bankNamedInNarration();
    void realSummaryLinesStayOut();
    void merchantNamedTotalInBankLayouts_data();
    void merchantNamedTotalInBankLayouts();
    void looseOcrRowsKeepTheirWords();
    void gluedSegmentsKeepTheirWords();
    void settlementKeepsDisagreeingRowsFlagged();
};

void TestNumbersOverWords::sidesFromBalanceAndColumns_data()
{
    QTest::addColumn<bool>("print_opening");
    QTest::addColumn<QString>("debit_label");
    QTest::addColumn<QString>("credit_label");
    QTest::newRow("opening balance, Withdrawal/Deposit") << true << "Withdrawal"
                                                         << "Deposit";
    QTest::newRow("no opening balance, Debit Amt/Credit Amt") << false << "Debit Amt"
                                                              << "Credit Amt";
    QTest::newRow("no opening balance, Withdrawals/Deposits") << false << "Withdrawals"
                                                              << "Deposits";
    QTest::newRow("no opening balance, Dr/Cr") << false << "Dr"
                                               << "Cr";
}

void TestNumbersOverWords::sidesFromBalanceAndColumns()
{
    QFETCH(bool, print_opening);
    QFETCH(QString, debit_label);
    QFETCH(QString, credit_label);
    const Statement s = make_statement(contrary_rows(), 50000.00, print_opening, debit_label, credit_label);
    QString layout;
    const Transactions rows = _prepare_transactions(parse_statement_text(s.text, "statement.txt", &layout));
    QCOMPARE(layout, QStringLiteral("_parse_generic"));
    compare_rows(rows, s.expected);
    QVERIFY(balance_mismatches(rows).empty());
}

void TestNumbersOverWords::sidesFromBalanceAndColumnsInPdf_data()
{
    QTest::addColumn<bool>("print_opening");
    QTest::newRow("opening balance") << true;
    QTest::newRow("no opening balance") << false;
}

void TestNumbersOverWords::sidesFromBalanceAndColumnsInPdf()
{
    QFETCH(bool, print_opening);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Statement s = make_statement(contrary_rows(), 50000.00, print_opening, "Debit Amt", "Credit Amt");
    const QString path = dir.filePath("statement.pdf");
    QVERIFY(pdf_fixtures::write_table_pdf(path, s.pages,
                                          {{24, false}, {90, false}, {390, true}, {470, true}, {570, true}}));
    const PdfStatement read = parse_pdf(path, false);
    QCOMPARE(read.method(), QStringLiteral("PDF text"));
    compare_rows(read.rows, s.expected);
}

void TestNumbersOverWords::bankNamedInNarration_data()
{
    QTest::addColumn<QString>("narration");
    QTest::addColumn<QString>("credit_label"); // Canara's own heading says Withdrawals/Deposits
    QTest::newRow("Axis") << "UPI/9820594012@upi/UPI/Axis Bank Ltd/427"
                          << "Deposit";
    QTest::newRow("Axis, CRED") << "UPI/cred.club@axisb/payment on CRED/Axis"
                                << "Deposit";
    QTest::newRow("HDFC") << "HDFC BANK OD LIMIT RENEWAL FEE"
                          << "Deposit";
    QTest::newRow("ICICI") << "NEFT-ICICI BANK ACCOUNT STATEMENT TRANSACTION FEE"
                           << "Deposit";
    QTest::newRow("SBI") << "NEFT-SBIN0001234-STATE BANK OF INDIA-RENT"
                         << "Deposit";
    QTest::newRow("Canara") << "IMPS/CANARA BANK/RAMESH KUMAR"
                            << "Deposits";
    QTest::newRow("Kotak") << "NEFT-KKBK0000123-KOTAK SAVINGS ACCOUNT TRANSACTIONS"
                           << "Deposit";
    QTest::newRow("Bank of Baroda") << "NEFT-BARB0VJKOTH-BANK OF BARODA-SUPPLIER"
                                    << "Deposit";
    QTest::newRow("Bank of India") << "NEFT-BKID0001234-BANK OF INDIA-LANDLORD"
                                   << "Deposit";
    QTest::newRow("Central Bank") << "RTGS CENTRAL BANK OF INDIA CONTRACTOR"
                                  << "Deposit";
    QTest::newRow("City Union") << "NEFT-CIUB0000123-RAJ AGENCIES"
                                << "Deposit";
    QTest::newRow("Karur Vysya") << "IMPS/KVB/ACME STEELS"
                                 << "Deposit";
    QTest::newRow("IDBI") << "IDBI BANK LOAN EMI 0045"
                          << "Deposit";
    QTest::newRow("South Indian") << "NEFT SOUTH INDIAN BANK PATIL"
                                  << "Deposit";
    QTest::newRow("IndusInd") << "INDUSIND BANK CREDIT CARD PAYMENT"
                              << "Deposit";
    QTest::newRow("Dhanlaxmi") << "NEFT DHANLAXMI BANK GOLD LOAN"
                               << "Deposit";
    QTest::newRow("Federal") << "NEFT-FDRL0001234-FEDERAL BANK"
                             << "Deposit";
    QTest::newRow("Union Bank loan") << "UNION BANK OF INDIA LOAN ACCOUNT EMI"
                                     << "Deposit";
}

void TestNumbersOverWords::bankNamedInNarration()
{
    QFETCH(QString, narration);
    QFETCH(QString, credit_label);
    QList<Row> rows;
    for (int i = 0; i < 12; ++i) {
        const QString date = QStringLiteral("%1/05/2025").arg(i + 2, 2, 10, QLatin1Char('0'));
        if (i % 4 == 0)
            rows.append({date, QStringLiteral("UPI/RAJ STORES/%1").arg(4100 + i), 350.0 + i, 0});
        else if (i % 4 == 1)
            rows.append({date, narration, 0, 12000.0 + i * 10});
        else if (i % 4 == 2)
            rows.append({date, QStringLiteral("NEFT SALARY MAY ACME LTD"), 0, 1000.0 * i});
        else
            rows.append({date, QStringLiteral("CHQ 000451 RENT"), 8000.0, 0});
    }
    // The last row's narration also wraps onto a line of its own.
    rows.last().wrapped = {narration};
    const QString debit_label =
        credit_label == "Deposits" ? QStringLiteral("Withdrawals") : QStringLiteral("Withdrawal");
    const Statement s = make_statement(rows, 25000.00, true, debit_label, credit_label);
    QString layout;
    const Transactions read = _prepare_transactions(parse_statement_text(s.text, "statement.txt", &layout));
    QCOMPARE(layout, QStringLiteral("_parse_generic"));
    compare_rows(read, s.expected);
}

void TestNumbersOverWords::realSummaryLinesStayOut()
{
    const QString text =
        QStringLiteral("Date        Particulars          Withdrawal    Deposit      Balance\n"
                       "01/04/2025  B/F                                           10,000.00\n"
                       "02/04/2025  NEFT ACME              500.00                  9,500.00\n"
                       "03/04/2025  TOTAL                  500.00      0.00        9,500.00\n"
                       "04/04/2025  POS TOTAL ENERGIES     250.00                  9,250.00\n"
                       "            Total                  750.00      0.00\n"
                       "30/04/2025  Closing Balance                                9,250.00\n");
    const Transactions rows = _prepare_transactions(parse_statement_text(text, "statement.txt"));
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].narration, QStringLiteral("NEFT ACME"));
    QCOMPARE(rows[0].debit, 500.0);
    QCOMPARE(rows[1].narration, QStringLiteral("POS TOTAL ENERGIES"));
    QCOMPARE(rows[1].debit, 250.0);
}

// Bank layouts whose rows name TotalEnergies fuel stations or firms by
// initials that read like "C/F", and whose own total lines sit right under
// the last row: every row is read, on the side its balance shows, and the
// totals and balance lines stay out.
void TestNumbersOverWords::merchantNamedTotalInBankLayouts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("expected"); // date|narration|debit|credit|balance, one row a line

    QTest::newRow("South Indian Bank, total line under the last row")
        << QStringLiteral("SOUTH INDIAN BANK\n"
                          "STATEMENT OF ACCOUNT\n"
                          "A/c No :0123053000004567 TYPE :SB GENERAL\n"
                          "DATE:01-06-2025 TO 30-06-2025\n"
                          "PARTICULARSDATE CHQ.NO. WITHDRAWALS DEPOSITS BALANCE\n"
                          "B/F 10,000.00\n"
                          "02-06-2025 DEBIT CARD REFUND FLIPKART 500.00 10,500.00 Cr\n"
                          "04-06-2025 POS TOTAL ENERGIES 1,000.00 9,500.00 Cr\n"
                          "05-06-2025 CREDIT INTEREST REVERSAL DR 25.00 9,475.00 Cr\n"
                          "TOTAL 1,025.00 500.00\n"
                          "Visit us at www.southindianbank.com\n")
        << QStringLiteral("_parse_sib")
        << QStringLiteral("2025-06-02|DEBIT CARD REFUND FLIPKART|0.00|500.00|10500.00\n"
                          "2025-06-04|POS TOTAL ENERGIES|1000.00|0.00|9500.00\n"
                          "2025-06-05|CREDIT INTEREST REVERSAL DR|25.00|0.00|9475.00");
    QTest::newRow("South Indian Bank, merchant on the wrapped line")
        << QStringLiteral("SOUTH INDIAN BANK\n"
                          "STATEMENT OF ACCOUNT\n"
                          "PARTICULARSDATE CHQ.NO. WITHDRAWALS DEPOSITS BALANCE\n"
                          "B/F 9,400.00\n"
                          "02-06-2025 UPI/512212345678/\n"
                          "TOTAL ENERGIES MUMBAI 400.00 9,000.00 Cr\n"
                          "04-06-2025 NEFT:ACME TRADERS 1,000.00 10,000.00 Cr\n"
                          "Grand Total 400.00 1,000.00\n")
        << QStringLiteral("_parse_sib")
        << QStringLiteral("2025-06-02|UPI/512212345678/ TOTAL ENERGIES MUMBAI|400.00|0.00|9000.00\n"
                          "2025-06-04|NEFT:ACME TRADERS|0.00|1000.00|10000.00");
    QTest::newRow("Central Bank of India, one line a row")
        << QStringLiteral("CENTRAL BANK OF INDIA\n"
                          "Account Statement for Account No. 3012345678\n"
                          "Value Post Details Chq.No. Debit Credit Balance\n"
                          "Date Date\n"
                          "BROUGHT FORWARD : 25,000.00CR\n"
                          "01/04/2025 01/04/2025 BY CASH DEPOSIT 10,000.00 35,000.00CR\n"
                          "03/04/2025 03/04/2025 TO POS TOTAL ENERGIES NAGPUR 750.00 34,250.00CR\n"
                          "04/04/2025 04/04/2025 BY TRANSFER FROM SHAH AND SONS 12,250.00 46,500.00CR\n"
                          "Page Summary Debit 750.00 Credit 22,250.00\n")
        << QStringLiteral("_parse_central_bank")
        << QStringLiteral("2025-04-01|BY CASH DEPOSIT|0.00|10000.00|35000.00\n"
                          "2025-04-03|TO POS TOTAL ENERGIES NAGPUR|750.00|0.00|34250.00\n"
                          "2025-04-04|BY TRANSFER FROM SHAH AND SONS|0.00|12250.00|46500.00");
    QTest::newRow("Central Bank of India, a firm's initials read like C/F")
        << QStringLiteral("CENTRAL BANK OF INDIA\n"
                          "Account Statement for Account No. 3012345678\n"
                          "Value Post Details Chq.No. Debit Credit Balance\n"
                          "Date Date\n"
                          "BROUGHT FORWARD : 25,000.00CR\n"
                          "01/04/2025 01/04/2025 BY CASH DEPOSIT 10,000.00 35,000.00CR\n"
                          "02/04/2025 02/04/2025 TO NEFT C F AGENCIES 4,500.00 30,500.00CR\n"
                          "..UTR N092251234567890\n"
                          "03/04/2025 03/04/2025 BY TRANSFER FROM SHAH AND SONS 12,250.00 42,750.00CR\n"
                          "30/04/2025 30/04/2025 CLOSING BALANCE 42,750.00CR\n")
        << QStringLiteral("_parse_central_bank")
        << QStringLiteral("2025-04-01|BY CASH DEPOSIT|0.00|10000.00|35000.00\n"
                          "2025-04-02|TO NEFT C F AGENCIES UTR N092251234567890|4500.00|0.00|30500.00\n"
                          "2025-04-03|BY TRANSFER FROM SHAH AND SONS|0.00|12250.00|42750.00");
    QTest::newRow("ICICI Bank, TOTAL line closes the table")
        << QStringLiteral("ICICI BANK LIMITED\n"
                          "Statement of Transactions in Savings Account XXXXXXXX4567\n"
                          "DATE MODE** PARTICULARS DEPOSITS WITHDRAWALS BALANCE\n"
                          "01-04-2025 B/F 50,000.00\n"
                          "01-04-2025 NEFT ACME TRADERS INV 101 15,000.00 65,000.00\n"
                          "03-04-2025 POS 4321XXXX9876 TOTAL ENERGIES 2,100.50 62,899.50\n"
                          "CARD XX1234\n"
                          "05-04-2025 SALARY CREDIT APRIL 42,000.00 1,04,899.50\n"
                          "TOTAL 57,000.00 2,100.50\n"
                          "Legends for transactions in the statement\n")
        << QStringLiteral("_parse_icici_statement")
        << QStringLiteral("2025-04-01|NEFT ACME TRADERS INV 101|0.00|15000.00|65000.00\n"
                          "2025-04-03|POS 4321XXXX9876 TOTAL ENERGIES|2100.50|0.00|62899.50\n"
                          "2025-04-05|SALARY CREDIT APRIL|0.00|42000.00|104899.50");
}

void TestNumbersOverWords::merchantNamedTotalInBankLayouts()
{
    QFETCH(QString, text);
    QFETCH(QString, layout);
    QFETCH(QString, expected);
    QString used;
    const Transactions rows = parse_statement_text(text, QStringLiteral("statement.pdf"), &used);
    QStringList read;
    for (const Transaction& row : rows) {
        read << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(row.date, row.narration, QString::number(row.debit, 'f', 2),
                         QString::number(row.credit, 'f', 2), QString::number(row.balance, 'f', 2));
    }
    QCOMPARE(used, layout);
    QCOMPARE(read.join(QLatin1Char('\n')), expected);
}

void TestNumbersOverWords::looseOcrRowsKeepTheirWords()
{
    // OCR text whose rows begin with a table rule: only the loose parser reads it.
    const QString text = QStringLiteral("| Date | Particulars | Amount | Balance |\n"
                                        "| 01/04/2025 | NEFT ACME TRADERS | 1,000.00 | 11,000.00 |\n"
                                        "| 02/04/2025 | DEBIT CARD REFUND AMAZON | 499.00 | 11,499.00 |\n"
                                        "| 03/04/2025 | POS TOTAL ENERGIES PUNE | 1,500.00 | 9,999.00 |\n"
                                        "| 04/04/2025 | CUSTOMER REFUND BRANCH | 250.00 | 10,249.00 |\n"
                                        "| 05/04/2025 | CREDIT CARD BILL PAYMENT | 2,000.00 | 8,249.00 |\n"
                                        "Closing Balance 8,249.00\n");
    QString layout;
    const Transactions rows = _prepare_transactions(parse_statement_text(text, "scan.pdf", &layout));
    QCOMPARE(layout, QStringLiteral("_parse_loose_ocr_statement"));
    // The oldest row has no figure to be sided by: it keeps its amount, and
    // the side its words suggest is marked for the user to check.
    QCOMPARE(rows.size(), size_t(5));
    QCOMPARE(rows[0].debit + rows[0].credit, 1000.0);
    QVERIFY(rows[0].source.endsWith(SIDE_UNPROVEN_MARK));
    QCOMPARE(rows[1].credit, 499.0);
    QCOMPARE(rows[2].narration, QStringLiteral("POS TOTAL ENERGIES PUNE"));
    QCOMPARE(rows[2].debit, 1500.0);
    QCOMPARE(rows[3].credit, 250.0);
    QCOMPARE(rows[4].debit, 2000.0);
    for (size_t i = 1; i < rows.size(); ++i)
        QVERIFY(!rows[i].source.endsWith(SIDE_UNPROVEN_MARK));
}

void TestNumbersOverWords::gluedSegmentsKeepTheirWords()
{
    const QString text =
        QStringLiteral("Opening Balance 10,000.00\n"
                       "01/04/2025 NEFT ACME 1,000.00 11,000.00 02/04/2025 POS TOTAL ENERGIES 1,500.00 "
                       "9,500.00 03/04/2025 DEBIT CARD REFUND 500.00 10,000.00");
    const Transactions rows = _prepare_transactions(_parse_glued_date_segments(text, "baroda.pdf"));
    QCOMPARE(rows.size(), size_t(3));
    QCOMPARE(rows[0].credit, 1000.0);
    QCOMPARE(rows[1].debit, 1500.0);
    QCOMPARE(rows[2].credit, 500.0);
}

void TestNumbersOverWords::settlementKeepsDisagreeingRowsFlagged()
{
    // A printed amount that is not the balance movement keeps its words' side
    // and stays a mismatch for the user to see; the agreeing row is settled.
    Transactions rows(3);
    rows[0].date = "2025-04-01";
    rows[0].balance = 1000.0;
    rows[1].date = "2025-04-02";
    rows[1].debit = 300.0; // the balance rose by 300: a credit
    rows[1].balance = 1300.0;
    rows[2].date = "2025-04-03";
    rows[2].debit = 50.0; // the balance fell by 80
    rows[2].balance = 1220.0;
    _settle_sides_from_balance(rows);
    QCOMPARE(rows[1].credit, 300.0);
    QCOMPARE(rows[1].debit, 0.0);
    QCOMPARE(rows[2].debit, 50.0);
    QCOMPARE(balance_mismatches(rows).size(), size_t(1));

    // Opening balance printed above the table settles the oldest row.
    Transactions first(1);
    first[0].date = "2025-04-01";
    first[0].debit = 500.0; // "DEBIT CARD REFUND"
    first[0].balance = 50500.0;
    _settle_sides_from_balance(first, 50000.0);
    QCOMPARE(first[0].credit, 500.0);
    QCOMPARE(first[0].debit, 0.0);
}

QTEST_MAIN(TestNumbersOverWords)
#include "test_numbers_over_words.moc"
