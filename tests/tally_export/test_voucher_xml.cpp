// Dates and the voucher import document, checked against hand-written text.
#include "tally_export/golden_rows.h"
#include "tally_export/internal.h"

#include <QFile>

#include <QRandomGenerator>
#include <QTest>
#include <QXmlStreamReader>
#include <cstdio>

using tally_export::Transaction;
using tally_export::Transactions;

namespace {

// Makes a transaction from the fields most tests need. Balance and ledger keep the defaults of the
// type, so a test that depends on them sets them itself.
Transaction row(const QString& date, double debit, double credit,
                const QString& narration = QStringLiteral("N"), const QString& reference = QString(),
                const QString& source = QStringLiteral("s.txt"))
{
    Transaction t;
    t.date = date;
    t.debit = debit;
    t.credit = credit;
    t.narration = narration;
    t.reference = reference;
    t.source = source;
    return t;
}

// This block stands three times in a voucher: once for the voucher and once in each of its two
// ledger entries.
const QString AUDIT =
    QStringLiteral("<OLDAUDITENTRYIDS.LIST TYPE=\"Number\"><OLDAUDITENTRYIDS>-1</OLDAUDITENTRYIDS>"
                   "</OLDAUDITENTRYIDS.LIST>");

// Elements named `tag` in a parsed document, with their text.
QStringList element_texts(const QString& xml, const QString& tag, bool* well_formed = nullptr)
{
    // Reading the text of an element moves the reader past its end tag, so an element of the same
    // name nested inside is not listed separately. A malformed document ends the loop early with
    // the texts found so far; ask for well_formed where that matters.
    QStringList texts;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == tag)
            texts.append(reader.readElementText(QXmlStreamReader::IncludeChildElements));
    }
    if (well_formed)
        *well_formed = !reader.hasError();
    return texts;
}

} // namespace

// Checks the pieces first (dates, amounts, escaping) and then the document that tally_xml builds
// from them. That function rewrites the dates of the rows it is given, so the tests build fresh
// rows or copy them before a second call.
class TestVoucherXml : public QObject
{
    Q_OBJECT

  private slots:
    void tallyDate_data();
    void tallyDate();
    void tallyDateRejects_data();
    void tallyDateRejects();
    void normalizeRepairsFromNeighbours();
    void normalizeLeavesUnreadableListAlone();
    void amountText_data();
    void amountText();
    void amountTextAgreesWithPrintf();
    void paymentDocumentByteForByte();
    void emptyInputGivesEmptyRequestData();
    void voucherKinds_data();
    void voucherKinds();
    void escapesEveryFreeText();
    void charactersXmlForbidsBecomeBlanks_data();
    void charactersXmlForbidsBecomeBlanks();
    void narrationCannotOpenAnotherVoucher();
    void zeroReferenceFallsBack();
    void identityIsStableAndPositional();
    void contraMatchUsesFullCaseFolding();
    void documentWithoutRowLedgersUnchanged();
    void rowLedgers_data();
    void rowLedgers();
};

// Spellings that are accepted and the YYYYMMDD text they give. Where the year stands last the day
// comes first, so 05/04/2025 is 5 April and not 4 May.
void TestVoucherXml::tallyDate_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    const QString april5 = QStringLiteral("20250405");
    QTest::newRow("slashes") << "05/04/2025" << april5;
    QTest::newRow("dots") << "05.04.2025" << april5;
    QTest::newRow("short parts") << "5-4-2025" << april5;
    QTest::newRow("year first slashes") << "2025/04/05" << april5;
    QTest::newRow("iso") << "2025-04-05" << april5;
    QTest::newRow("iso one digit") << "2025-4-5" << april5;
    QTest::newRow("month abbreviation") << "05-Apr-2025" << april5;
    QTest::newRow("blank abbreviation upper") << "05 APR 2025" << april5;
    QTest::newRow("full month") << "05 April 2025" << april5;
    QTest::newRow("two digit year") << "05-04-25" << april5;
    QTest::newRow("abbreviation two digit year") << "05-Apr-25" << april5;
    // Eight digits without separators are ambiguous. Read year first this would have month 20, so
    // it is taken as day, month, year; the next row is a valid date with the year first.
    QTest::newRow("eight digits dmy") << "05042025" << april5;
    QTest::newRow("eight digits ymd") << "20250405" << april5;
    // Six digits are day, month and a two-digit year: 05, 04, 25.
    QTest::newRow("six digits") << "050425" << april5;
    // Blanks at the ends are dropped, and runs of blanks or tabs between the parts count as one
    // separator.
    QTest::newRow("padded and spaced") << "  05   Apr\t2025 " << april5;
    // Misread month names are repaired when separators set them apart: MOY is May, and in the rows
    // below N0W is November and DE3 is December.
    QTest::newRow("OCR MOY") << "05-MOY-2025"
                             << "20250505";
    QTest::newRow("OCR N0W") << "12 N0W 2025"
                             << "20251112";
    QTest::newRow("OCR DE3") << "25-DE3-2025"
                             << "20251225";
    QTest::newRow("OCR APPR") << "01-APPR-2026"
                              << "20260401";
    QTest::newRow("OCR ARP") << "01-ARP-2026"
                             << "20260401";
    QTest::newRow("OCR APRE") << "01 APRE 2026"
                              << "20260401";
    // Two-digit years turn over between 68 and 69: 68 is 2068, 69 is 1969.
    QTest::newRow("year 68 is 2068") << "05-04-68"
                                     << "20680405";
    QTest::newRow("year 69 is 1969") << "05-04-69"
                                     << "19690405";
    QTest::newRow("leap day") << "29-02-2024"
                              << "20240229";
}

void TestVoucherXml::tallyDate()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(tally_export::tally_date(input), expected);
}

// Texts that must raise an error instead of a guessed date, since a wrong date would go into the
// books unnoticed.
void TestVoucherXml::tallyDateRejects_data()
{
    QTest::addColumn<QString>("input");
    // The same month is repaired in 05-MOY-2025; without separators it is not.
    QTest::newRow("glued OCR month") << "05MOY2025";
    // Read year first this is month 20 of 2012, which does not exist. The reading as 20 December
    // 2025 is not tried in its place.
    QTest::newRow("20 Dec 2025 as dmy digits") << "20122025";
    QTest::newRow("31 Feb 2025 as dmy digits") << "31022025";
    // A two-digit year after a month name is accepted with hyphens (05-Apr-25) but not with
    // blanks.
    QTest::newRow("blank form two digit year") << "05 Apr 25";
    // The other way round, a full month name is accepted with blanks (05 April 2025) but not with
    // hyphens.
    QTest::newRow("hyphen form full month") << "05-April-2025";
    QTest::newRow("no such day") << "2025-02-30";
    QTest::newRow("words") << "bad";
    QTest::newRow("empty") << "";
    // Digits of another script are refused even in ISO order, though Unicode counts them as digits
    // too.
    QTest::newRow("non ascii digits") << QStringLiteral("२०२५-०४-०५");
}

void TestVoucherXml::tallyDateRejects()
{
    QFETCH(QString, input);
    try {
        tally_export::tally_date(input);
        // Reached only when no exception came. The macro returns from the test, so the text below
        // is checked for real rejections alone.
        QFAIL("accepted");
    } catch (const tally_export::InvalidDateError& error) {
        // The message quotes the input as it was given, so the user can find it in the statement.
        QCOMPARE(error.message(),
                 QStringLiteral(
                     "Invalid transaction date '%1'. Use YYYYMMDD, DDMMYYYY, YYYY-MM-DD, or DD-MM-YYYY.")
                     .arg(input));
    }
}

// An unreadable date takes the date of the nearest readable row before it, or of the next one
// after it when there is none before.
void TestVoucherXml::normalizeRepairsFromNeighbours()
{
    // Row 1 has nothing before it and takes 5 April from row 2. Row 3 lies between 5 and 9 April
    // and takes the earlier one; row 5 takes 9 April from row 4.
    Transactions rows = {row("??", 1, 0), row("05/04/2025", 1, 0), row("bad", 1, 0), row("2025-04-09", 1, 0),
                         row("oops", 1, 0)};
    // The dates are changed in place. Row 2 is rewritten from 05/04/2025 to ISO form without a
    // warning, because only repaired rows are reported.
    const QStringList warnings = tally_export::normalize_transaction_dates(rows);
    QStringList dates;
    for (const Transaction& t : rows)
        dates.append(t.date);
    QCOMPARE(dates, (QStringList{"2025-04-05", "2025-04-05", "2025-04-05", "2025-04-09", "2025-04-09"}));
    // Rows are counted from 1. The question marks are escaped because two of them followed by an
    // apostrophe form a trigraph, which some language modes replace with another character.
    QCOMPARE(warnings, (QStringList{"Row 1: fixed invalid date '\?\?' to 2025-04-05.",
                                    "Row 3: fixed invalid date 'bad' to 2025-04-05.",
                                    "Row 5: fixed invalid date 'oops' to 2025-04-09."}));
}

// With no readable date in the whole list there is nothing to copy from: the rows stay as they
// are, no warning is given, and the error comes when the document is built.
void TestVoucherXml::normalizeLeavesUnreadableListAlone()
{
    Transactions rows = {row("x", 0, 0), row("y", 5, 0)};
    QVERIFY(tally_export::normalize_transaction_dates(rows).isEmpty());
    QCOMPARE(rows[0].date, QStringLiteral("x"));
    try {
        tally_export::tally_xml(rows, "C", "B", "S");
        QFAIL("built a document");
    } catch (const tally_export::InvalidDateError& error) {
        // Row 1 has no amount, so the first row met is row 2.
        QCOMPARE(
            error.message(),
            QStringLiteral("Invalid date at row 2: y. Use YYYYMMDD, DDMMYYYY, YYYY-MM-DD, or DD-MM-YYYY."));
    }
}

// Amounts have two decimals, a point, no grouping and a minus sign where negative.
void TestVoucherXml::amountText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one decimal") << 234.5 << "234.50";
    // The nearest double to 2.675 lies slightly below it, so it rounds down to 2.67 and not up to
    // 2.68.
    QTest::newRow("held below half") << 2.675 << "2.67";
    QTest::newRow("negative") << -1000.0 << "-1000.00";
    QTest::newRow("no separators") << 1234567.891 << "1234567.89";
    QTest::newRow("zero") << 0.0 << "0.00";
    // Negative zero keeps its sign, as printf writes it.
    QTest::newRow("negative zero") << -0.0 << "-0.00";
    QTest::newRow("paise only") << 0.05 << "0.05";
    QTest::newRow("negative paise") << -0.07 << "-0.07";
    // 0.125 is held exactly in binary, so this is a true tie, and it goes to the even digit: 0.12
    // and not 0.13.
    QTest::newRow("half paisa held above") << 0.125 << "0.12";
    QTest::newRow("below a paisa") << 0.004 << "0.00";
    QTest::newRow("ten crore") << 100000000.0 << "100000000.00";
    // This row and the next stand on both sides of 1e13; the text must have the same form on
    // either side.
    QTest::newRow("under the limit") << 9999999999999.99 << "9999999999999.99";
    QTest::newRow("at the limit") << 1e13 << "10000000000000.00";
}

void TestVoucherXml::amountText()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(tally_export::_amount(value), expected);
}

// Whole paise take a short path; every figure must still read as printf's
// "%.2f" writes it.
void TestVoucherXml::amountTextAgreesWithPrintf()
{
    // The fixed seed gives the same figures in every run, so a failure can be repeated.
    QRandomGenerator random(20261215);
    for (int i = 0; i < 20000; ++i) {
        // The cast comes before the multiplication because the product reaches about
        // 14,000,000,000, more than 32 bits hold. The sign changes with every step.
        const qint64 paise = static_cast<qint64>(random.bounded(2000000000)) * (i % 7 + 1) * (i % 2 ? -1 : 1);
        // Four ways to reach a figure: whole paise by division, the same with 0 to 9 thousandths
        // added, a product with 0.01 that can differ from the division in its last bit, and a
        // figure with three decimals. The last digits decide the rounding, so all of them are
        // compared.
        for (const double value :
             {paise / 100.0, paise / 100.0 + 0.001 * (i % 10), paise * 0.01, paise / 1000.0}) {
            char expected[512];
            std::snprintf(expected, sizeof expected, "%.2f", value);
            QCOMPARE(tally_export::_amount(value), QString::fromLatin1(expected));
        }
    }
}

// Fixes the complete document for one payment. A change in a tag, its order or its text fails
// here, so a wanted change of the format has to be made in this text as well.
void TestVoucherXml::paymentDocumentByteForByte()
{
    Transactions rows = {row("05/04/2025", 1000, 0, QStringLiteral("Rent & <b>"), QStringLiteral("REF1"))};
    // The balance is not written as an element of its own, but it is part of the text behind the
    // GUID, as 5000.00. Another value here would change the expected GUID.
    rows[0].balance = 5000;
    const QString xml = tally_export::tally_xml(rows, "My Co", "HDFC Bank", "Suspense");
    // These two flags close the common part of both ledger entries.
    const QString flags_tail = QStringLiteral("<ISCAPVATTAXALTERED>No</ISCAPVATTAXALTERED>"
                                              "<ISCAPVATNOTCLAIMED>No</ISCAPVATNOTCLAIMED>");
    // The Suspense entry comes first with -1000.00, the bank entry second with 1000.00, so the two
    // sum to zero. Only the bank entry has a filled BANKALLOCATIONS.LIST; it repeats the amount
    // and names Suspense as the other party.
    const QString expected =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ENVELOPE><HEADER><TALLYREQUEST>Import Data"
            "</TALLYREQUEST></HEADER><BODY><IMPORTDATA><REQUESTDESC><REPORTNAME>Vouchers</REPORTNAME>"
            "<STATICVARIABLES><SVCURRENTCOMPANY>My Co</SVCURRENTCOMPANY></STATICVARIABLES></REQUESTDESC>"
            "<REQUESTDATA><TALLYMESSAGE xmlns:UDF=\"TallyUDF\"><VOUCHER VCHTYPE=\"Payment\" "
            "ACTION=\"Create\" OBJVIEW=\"Accounting Voucher View\">") +
        AUDIT +
        // The name-based UUID of
        // "corvane-pdf-to-tally/2025-04-05|REF1|Rent & <b>|1000.00|0.00|5000.00|1"
        // (date, reference, narration, debit, credit, balance, occurrence).
        QStringLiteral(
            "<GUID>cc95f684-3b81-5bcc-96fb-41c94cbbf539</GUID><DATE>20250405</DATE>"
            "<VOUCHERTYPENAME>Payment</VOUCHERTYPENAME><PARTYLEDGERNAME>HDFC Bank</PARTYLEDGERNAME>"
            "<REFERENCE>REF1</REFERENCE><NARRATION>Rent &amp; &lt;b&gt;</NARRATION>"
            "<EFFECTIVEDATE>20250405</EFFECTIVEDATE><PERSISTEDVIEW>Accounting Voucher View"
            "</PERSISTEDVIEW><ISINVOICE>No</ISINVOICE><ALLLEDGERENTRIES.LIST>") +
        AUDIT +
        QStringLiteral("<LEDGERNAME>Suspense</LEDGERNAME><GSTCLASS/><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE>"
                       "<LEDGERFROMITEM>No</LEDGERFROMITEM><REMOVEZEROENTRIES>No</REMOVEZEROENTRIES>"
                       "<ISPARTYLEDGER>No</ISPARTYLEDGER><ISLASTDEEMEDPOSITIVE>Yes</ISLASTDEEMEDPOSITIVE>") +
        flags_tail +
        QStringLiteral("<AMOUNT>-1000.00</AMOUNT><VATEXPAMOUNT>-1000.00</VATEXPAMOUNT><BANKALLOCATIONS.LIST>"
                       "</BANKALLOCATIONS.LIST><BILLALLOCATIONS.LIST></BILLALLOCATIONS.LIST>"
                       "</ALLLEDGERENTRIES.LIST><ALLLEDGERENTRIES.LIST>") +
        AUDIT +
        QStringLiteral("<LEDGERNAME>HDFC Bank</LEDGERNAME><GSTCLASS/><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE>"
                       "<LEDGERFROMITEM>No</LEDGERFROMITEM><REMOVEZEROENTRIES>No</REMOVEZEROENTRIES>"
                       "<ISPARTYLEDGER>Yes</ISPARTYLEDGER><ISLASTDEEMEDPOSITIVE>No</ISLASTDEEMEDPOSITIVE>") +
        flags_tail +
        QStringLiteral(
            "<AMOUNT>1000.00</AMOUNT><VATEXPAMOUNT>1000.00</VATEXPAMOUNT><BANKALLOCATIONS.LIST>"
            "<DATE>20250405</DATE><INSTRUMENTDATE>20250405</INSTRUMENTDATE><NAME>REF1</NAME>"
            "<TRANSACTIONTYPE>Cheque</TRANSACTIONTYPE><PAYMENTFAVOURING>Suspense</PAYMENTFAVOURING>"
            "<CHEQUECROSSCOMMENT>A/c Payee</CHEQUECROSSCOMMENT><UNIQUEREFERENCENUMBER>REF1"
            "</UNIQUEREFERENCENUMBER><STATUS>No</STATUS><PAYMENTMODE>Transacted</PAYMENTMODE>"
            "<BANKPARTYNAME>Suspense</BANKPARTYNAME><ISCONNECTEDPAYMENT>No</ISCONNECTEDPAYMENT>"
            "<ISSPLIT>No</ISSPLIT><ISCONTRACTUSED>No</ISCONTRACTUSED><ISACCEPTEDWITHWARNING>No"
            "</ISACCEPTEDWITHWARNING><ISTRANSFORCED>No</ISTRANSFORCED><AMOUNT>1000.00</AMOUNT>"
            "<CONTRACTDETAILS.LIST></CONTRACTDETAILS.LIST><BANKSTATUSINFO.LIST></BANKSTATUSINFO.LIST>"
            "</BANKALLOCATIONS.LIST><BILLALLOCATIONS.LIST></BILLALLOCATIONS.LIST>"
            "</ALLLEDGERENTRIES.LIST></VOUCHER></TALLYMESSAGE></REQUESTDATA></IMPORTDATA></BODY>"
            "</ENVELOPE>");
    QCOMPARE(xml, expected);
    // The rows passed in are normalised in place.
    QCOMPARE(rows[0].date, QStringLiteral("2025-04-05"));
}

// A row without debit and credit gives no voucher, and a list without rows gives the same empty
// frame. The element is written with a start and an end tag, not in the short form.
void TestVoucherXml::emptyInputGivesEmptyRequestData()
{
    Transactions rows = {row("2025-04-05", 0, 0)};
    const QString xml = tally_export::tally_xml(rows, "C", "B", "S");
    QVERIFY(xml.endsWith(QStringLiteral("<REQUESTDATA></REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>")));
    Transactions none;
    QVERIFY(
        tally_export::tally_xml(none, "C", "B", "S").contains(QStringLiteral("<REQUESTDATA></REQUESTDATA>")));
}

// How debit, credit and narration choose the voucher type, the order of the two ledgers and the
// signs.
void TestVoucherXml::voucherKinds_data()
{
    QTest::addColumn<double>("debit");
    QTest::addColumn<double>("credit");
    QTest::addColumn<QString>("narration");
    QTest::addColumn<QStringList>("presets");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("ledgers");
    QTest::addColumn<QStringList>("amounts"); // every AMOUNT in document order
    QTest::addColumn<QStringList>("party");
    // The presets differ from the narrations in case, and one is blank: it must match nothing, or
    // the NEFT and IMPS rows would turn into Contras.
    const QStringList presets = {"Cash Withdrawal", "  ", "deposit"};
    // Three amounts for two entries: -100.00 for Ctr, 100.00 for Bank, and 100.00 again in the
    // allocation inside the bank entry.
    QTest::newRow("payment") << 100.0 << 0.0 << "NEFT" << presets << "Payment" << QStringList{"Ctr", "Bank"}
                             << QStringList{"-100.00", "100.00", "100.00"} << QStringList{"No", "Yes"};
    // Money coming in turns the signs round, while the ledger order stays as in a payment.
    QTest::newRow("receipt") << 0.0 << 250.5 << "IMPS" << presets << "Receipt" << QStringList{"Ctr", "Bank"}
                             << QStringList{"250.50", "-250.50", "-250.50"} << QStringList{"No", "Yes"};
    // In a Contra the order depends on the direction. For a withdrawal the bank entry comes first,
    // so its allocation is the second amount and Till closes with -500.00.
    QTest::newRow("contra withdrawal")
        << 500.0 << 0.0 << "ATM CASH WITHDRAWAL 123" << presets << "Contra" << QStringList{"Bank", "Till"}
        << QStringList{"500.00", "500.00", "-500.00"} << QStringList{"Yes", "No"};
    // For a deposit Till comes first with 700.00, and the bank entry and its allocation follow
    // with -700.00.
    QTest::newRow("contra deposit") << 0.0 << 700.0 << "Cash DEPOSIT by self" << presets << "Contra"
                                    << QStringList{"Till", "Bank"}
                                    << QStringList{"700.00", "-700.00", "-700.00"}
                                    << QStringList{"No", "Yes"};
    // With both sides filled the debit of 10 is used and the credit of 20 does not appear.
    QTest::newRow("both sides go by debit")
        << 10.0 << 20.0 << "X" << QStringList{} << "Payment" << QStringList{"Ctr", "Bank"}
        << QStringList{"-10.00", "10.00", "10.00"} << QStringList{"No", "Yes"};
    // The same kind of narration is an ordinary payment when no preset is given.
    QTest::newRow("no presets no contra")
        << 500.0 << 0.0 << "ATM CASH WITHDRAWAL" << QStringList{} << "Payment" << QStringList{"Ctr", "Bank"}
        << QStringList{"-500.00", "500.00", "500.00"} << QStringList{"No", "Yes"};
}

void TestVoucherXml::voucherKinds()
{
    QFETCH(double, debit);
    QFETCH(double, credit);
    QFETCH(QString, narration);
    QFETCH(QStringList, presets);
    QFETCH(QString, type);
    QFETCH(QStringList, ledgers);
    QFETCH(QStringList, amounts);
    QFETCH(QStringList, party);
    Transactions rows = {row("2025-04-05", debit, credit, narration)};
    const QString xml = tally_export::tally_xml(rows, "C", "Bank", "Ctr", presets, "Till");
    QCOMPARE(element_texts(xml, "VOUCHERTYPENAME"), QStringList{type});
    QCOMPARE(element_texts(xml, "LEDGERNAME"), ledgers);
    QCOMPARE(element_texts(xml, "AMOUNT"), amounts);
    QCOMPARE(element_texts(xml, "ISPARTYLEDGER"), party);
    // The bank allocation names the ledger on the other side: Till for a Contra, the default
    // ledger otherwise. It occurs once because only the bank entry has an allocation.
    const QString counterpart =
        type == QLatin1String("Contra") ? QStringLiteral("Till") : QStringLiteral("Ctr");
    QCOMPARE(element_texts(xml, "BANKPARTYNAME"), QStringList{counterpart});
    // ISDEEMEDPOSITIVE follows the sign of each entry's own amount.
    QStringList deemed;
    // VATEXPAMOUNT stands once in each entry, while AMOUNT occurs again in the bank allocation and
    // would give one value too many.
    for (const QString& amount : element_texts(xml, "VATEXPAMOUNT"))
        deemed.append(amount.startsWith('-') ? "Yes" : "No");
    QCOMPARE(element_texts(xml, "ISDEEMEDPOSITIVE"), deemed);
    QCOMPARE(element_texts(xml, "ISLASTDEEMEDPOSITIVE"), deemed);
    // Without this check two empty lists would compare as equal and hide a missing entry.
    QCOMPARE(deemed.size(), 2);
}

// The helper is checked alone first, then in the elements of the document that hold free text.
void TestVoucherXml::escapesEveryFreeText()
{
    QCOMPARE(tally_export::_escape("A & B's"), QStringLiteral("A &amp; B&#x27;s"));
    // Text that already looks like an escape is escaped again, so it reads in TallyPrime as it
    // stood in the statement.
    QCOMPARE(tally_export::_escape("&lt; \"q\" <x> 'a'"),
             QStringLiteral("&amp;lt; &quot;q&quot; &lt;x&gt; &#x27;a&#x27;"));
    Transactions rows = {row("2025-04-05", 1, 0, "n&<>\"'", "r&<>\"'")};
    const QString xml = tally_export::tally_xml(rows, "C&<>\"'", "B&<>\"'", "S&<>\"'", {}, "K");
    const QString escaped = QStringLiteral("&amp;&lt;&gt;&quot;&#x27;");
    // Each piece is a start tag with the first letter of its value, which ties the escaped text to
    // that element. On failure the piece is printed, so the element at fault is named.
    for (const char* piece :
         {"<SVCURRENTCOMPANY>C", "<PARTYLEDGERNAME>B", "<NARRATION>n", "<REFERENCE>r", "<LEDGERNAME>S",
          "<LEDGERNAME>B", "<NAME>r", "<PAYMENTFAVOURING>S", "<UNIQUEREFERENCENUMBER>r", "<BANKPARTYNAME>S"})
        QVERIFY2(xml.contains(QLatin1String(piece) + escaped), piece);
    QVERIFY(!xml.contains(QLatin1Char('\n')));
    bool well_formed = false;
    // Reading the narration back with a parser must give the original characters, which shows that
    // the escapes are also undone correctly.
    QCOMPARE(element_texts(xml, "NARRATION", &well_formed), QStringList{"n&<>\"'"});
    QVERIFY(well_formed);
}

// XML 1.0 forbids some characters even as escapes, so they cannot be kept in another form. Each
// becomes one blank.
void TestVoucherXml::charactersXmlForbidsBecomeBlanks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("U+0001 and form feed") << QStringLiteral("a\u0001b\fc") << "a b c";
    // The length is given because a NUL would otherwise end the text. Three forbidden characters
    // in a row give three blanks; they are not merged.
    QTest::newRow("NUL, vertical tab, escape") << QString::fromUtf16(u"x\u0000\u000b\u001by", 5) << "x   y";
    // These three are the control characters that XML 1.0 does allow.
    QTest::newRow("tab, line feed, carriage return stay") << "a\tb\nc\rd"
                                                          << "a\tb\nc\rd";
    QTest::newRow("U+FFFE and U+FFFF") << QStringLiteral("a\ufffeb\uffff") << "a b ";
    // Put together from single units, since a literal may not contain half of a surrogate pair.
    QTest::newRow("lone high surrogate") << QString(u'a') + QChar(0xd83d) + u'b' << "a b";
    // Here the text ends at the lone half, so there is no next unit to look at.
    QTest::newRow("lone low surrogate at the end") << QString(u'a') + QChar(0xdca9) << "a ";
    // A complete pair is one valid character and must not be taken for two lone halves.
    QTest::newRow("surrogate pair stays")
        << QStringLiteral("\U0001F4A9 & x") << QStringLiteral("\U0001F4A9 &amp; x");
    QTest::newRow("escapes and controls together") << QStringLiteral("<\u0002>") << "&lt; &gt;";
}

void TestVoucherXml::charactersXmlForbidsBecomeBlanks()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(tally_export::_escape(text), escaped);
    // Every free text of the document goes through the same helper: the
    // document parses whatever the statement held.
    Transactions rows = {row("2025-04-05", 1, 0, text, text), row("2025-04-06", 0, 2, text)};
    // The same text serves as company, ledgers, preset, narration and reference, so one place that
    // skipped the helper would make the document malformed.
    const QString xml = tally_export::tally_xml(rows, text, text, text, {text}, text);
    bool well_formed = false;
    QCOMPARE(element_texts(xml, "VOUCHER", &well_formed).size(), 2);
    QVERIFY(well_formed);
    // The request for the ledger list escapes its company name in the same way.
    QVERIFY(tally_export::ledger_list_xml(text).contains(escaped));
}

// Markup in a narration must stay text. This one closes its element, voucher and message and then
// opens a voucher of another type.
void TestVoucherXml::narrationCannotOpenAnotherVoucher()
{
    const QString attack = QStringLiteral("x</NARRATION></VOUCHER></TALLYMESSAGE><TALLYMESSAGE><VOUCHER "
                                          "VCHTYPE=\"Journal\"><NARRATION>y");
    Transactions rows = {row("2025-04-05", 1, 0, attack)};
    const QString xml = tally_export::tally_xml(rows, "C", "B", "S");
    bool well_formed = false;
    QCOMPARE(element_texts(xml, "VOUCHER", &well_formed).size(), 1);
    QVERIFY(well_formed);
    // The narration comes back whole, so it was escaped and neither cut nor dropped.
    QCOMPARE(element_texts(xml, "NARRATION"), QStringList{attack});
}

// A reference of zeros or blanks is replaced by one made from the date and the row number.
void TestVoucherXml::zeroReferenceFallsBack()
{
    // The second row has no amount and gives no voucher, yet it is counted: the third row gets
    // 000003 although its voucher is the second in the document.
    Transactions rows = {row("2025-04-05", 1, 0, "a", "R1"), row("2025-04-06", 0, 0),
                         row("2025-04-07", 3, 0, "c", "000"), row("2025-04-08", 0, 4, "d", " ")};
    const QString xml = tally_export::tally_xml(rows, "C", "B", "S");
    QCOMPARE(element_texts(xml, "REFERENCE"),
             (QStringList{"R1", "PDF-20250407-000003", "PDF-20250408-000004"}));
    // The identity is computed from the reference as held, not the fallback.
    QCOMPARE(element_texts(xml, "GUID")[1], tally_export::_voucher_identity(rows[2], 1));
    // The copy holds the fallback as its own reference and gets another identity. Computing the
    // GUID from the fallback would therefore give these vouchers new GUIDs.
    Transaction copy = rows[2];
    copy.reference = QStringLiteral("PDF-20250407-000003");
    QVERIFY(tally_export::_voucher_identity(copy, 1) != tally_export::_voucher_identity(rows[2], 1));
}

// The same rows must give the same GUIDs in every export, while equal rows within one export must
// still be told apart.
void TestVoucherXml::identityIsStableAndPositional()
{
    Transactions rows = {row("05/04/2025", 10, 0, "same"), row("05/04/2025", 10, 0, "same")};
    // Copied before the first call, because that call rewrites the dates in rows.
    Transactions again = rows;
    const QString first = tally_export::tally_xml(rows, "C", "B", "S");
    QCOMPARE(tally_export::tally_xml(again, "C", "B", "S"), first);
    const QStringList guids = element_texts(first, "GUID");
    QCOMPARE(guids.size(), 2);
    // Equal rows differ in the occurrence number at the end of the text behind the GUID: 1 for the
    // first, 2 for its twin.
    QVERIFY(guids[0] != guids[1]);
    QCOMPARE(element_texts(first, "REFERENCE"), (QStringList{"PDF-20250405-000001", "PDF-20250405-000002"}));
    // The pattern of a name-based UUID: the third group begins with version 5, the fourth with 8,
    // 9, a or b, and the letters are lower case.
    QVERIFY(QRegularExpression(
                QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                .match(guids[0])
                .hasMatch());
}

void TestVoucherXml::contraMatchUsesFullCaseFolding()
{
    // Full case folding turns the sharp s into ss, which plain lower-casing would not do. The
    // blanks around the preset are trimmed before the search.
    QVERIFY(tally_export::_matches_contra_narration(QStringLiteral("PAID STRASSE 5"),
                                                    {QStringLiteral(" straße ")}));
    // Trimmed, this preset is empty, and an empty text is contained in every narration. It has to
    // be skipped, or each row would become a Contra.
    QVERIFY(!tally_export::_matches_contra_narration(QStringLiteral("anything"), {QStringLiteral("   ")}));
    QVERIFY(!tally_export::_matches_contra_narration(QStringLiteral("anything"), {}));
    // The narration itself is not trimmed: the blank belongs to the preset test.
    QVERIFY(
        tally_export::_matches_contra_narration(QStringLiteral("cash dep"), {QStringLiteral("CASH DEP")}));
}

void TestVoucherXml::documentWithoutRowLedgersUnchanged()
{
    // The document as it was written before rows had ledgers of their own:
    // receipts, payments, Contras by preset, a zero reference, escapes,
    // twin rows and a row without an amount.
    QFile golden(QStringLiteral(CORVANE_TEST_SOURCE_DIR "/golden/voucher_document.xml"));
    // Opened without text mode, so line ends are not translated and the comparison sees the file
    // as it is stored.
    QVERIFY(golden.open(QIODevice::ReadOnly));
    const QString expected = QString::fromUtf8(golden.readAll());
    const QStringList presets = {"ATM CASH WDL", "CASH DEP"};
    // Fresh rows for each of the three documents, because building one rewrites the dates.
    Transactions rows = golden_rows();
    QCOMPARE(
        tally_export::tally_xml(rows, "Sharma Electricals", "HDFC Bank A/c", "Suspense", presets, "Cash"),
        expected);
    // The contra ledgers change nothing for rows without a ledger of their own.
    rows = golden_rows();
    // The list of contra ledgers is looked at only for a row's own ledger. A preset or default
    // ledger does not become a Contra through it, even where the names agree.
    QCOMPARE(tally_export::tally_xml(rows, "Sharma Electricals", "HDFC Bank A/c", "Suspense", presets, "Cash",
                                     {"Cash", "Petty Cash", "SBI Current"}),
             expected);
    // Nor does a row set by hand to the very ledger it would post against.
    rows = golden_rows();
    // Each row gets by hand the ledger that the preset rule would choose: Cash where the narration
    // matches, Suspense elsewhere. The document must not depend on who chose the ledger.
    for (Transaction& t : rows) {
        t.ledger = tally_export::_matches_contra_narration(t.narration, presets) ? "Cash" : "Suspense";
        t.ledger_from = core::LedgerFrom::User;
    }
    QCOMPARE(
        tally_export::tally_xml(rows, "Sharma Electricals", "HDFC Bank A/c", "Suspense", presets, "Cash"),
        expected);
}

// A ledger set on the row goes before presets and the default, and it also decides the voucher
// type.
void TestVoucherXml::rowLedgers_data()
{
    QTest::addColumn<QString>("narration");
    QTest::addColumn<double>("debit");
    QTest::addColumn<QString>("ledger");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("ledgers"); // LEDGERNAME in document order
    const QString neft = "NEFT-HDFC0000123-ACME TRADERS";
    QTest::newRow("payment to the row's ledger") << neft << 100.0 << "Acme Traders"
                                                 << "Payment" << QStringList{"Acme Traders", "Bank"};
    // A debit of 0 makes the test fill in a credit of 250, so this row is a receipt.
    QTest::newRow("receipt from the row's ledger") << neft << 0.0 << "Acme Traders"
                                                   << "Receipt" << QStringList{"Acme Traders", "Bank"};
    // Till is the cash ledger passed to tally_xml, so posting to it is a Contra without a matching
    // narration.
    QTest::newRow("cash ledger is a contra") << "SELF" << 100.0 << "Till"
                                             << "Contra" << QStringList{"Bank", "Till"};
    // The cash ledger is recognised whatever its case, but the document writes the name as the row
    // holds it.
    QTest::newRow("cash ledger in another case") << "SELF" << 100.0 << "TILL"
                                                 << "Contra" << QStringList{"Bank", "TILL"};
    // Petty Cash is a Contra because it is in the list of contra ledgers the test passes. As a
    // credit it stands before the bank.
    QTest::newRow("cash-in-hand ledger is a contra") << "SELF" << 0.0 << "Petty Cash"
                                                     << "Contra" << QStringList{"Petty Cash", "Bank"};
    QTest::newRow("bank accounts ledger is a contra") << "TRF TO SBI" << 100.0 << "SBI Current"
                                                      << "Contra" << QStringList{"Bank", "SBI Current"};
    // The narration matches the preset, yet the row's ledger is neither the cash ledger nor in the
    // list, so this stays a payment. The next row has the same narration without a ledger, and
    // there the preset makes the Contra.
    QTest::newRow("own ledger overrides the preset") << "ATM CASH WDL 1234" << 100.0 << "Drawings"
                                                     << "Payment" << QStringList{"Drawings", "Bank"};
    QTest::newRow("preset without own ledger") << "ATM CASH WDL 1234" << 100.0 << ""
                                               << "Contra" << QStringList{"Bank", "Till"};
    QTest::newRow("default ledger") << neft << 100.0 << ""
                                    << "Payment" << QStringList{"Ctr", "Bank"};
}

void TestVoucherXml::rowLedgers()
{
    QFETCH(QString, narration);
    QFETCH(double, debit);
    QFETCH(QString, ledger);
    QFETCH(QString, type);
    QFETCH(QStringList, ledgers);
    Transactions rows = {row("2025-04-05", debit, debit == 0 ? 250.0 : 0.0, narration)};
    rows[0].ledger = ledger;
    // An empty ledger goes with the origin Default, a filled one with Rule, so the two fields
    // agree with each other.
    rows[0].ledger_from = ledger.isEmpty() ? core::LedgerFrom::Default : core::LedgerFrom::Rule;
    const QString xml = tally_export::tally_xml(rows, "C", "Bank", "Ctr", {"ATM CASH WDL"}, "Till",
                                                {"Petty Cash", "SBI Current"});
    QCOMPARE(element_texts(xml, "VOUCHERTYPENAME"), QStringList{type});
    QCOMPARE(element_texts(xml, "LEDGERNAME"), ledgers);
    // The bank stands first in a Contra withdrawal and last in the other rows, so the counterpart
    // is whichever of the two ledgers is not the bank.
    const QString counterpart = ledgers.first() == QLatin1String("Bank") ? ledgers.last() : ledgers.first();
    QCOMPARE(element_texts(xml, "BANKPARTYNAME"), QStringList{counterpart});
}

// As these tests only build and read text, an application without a display is enough.
QTEST_GUILESS_MAIN(TestVoucherXml)
#include "test_voucher_xml.moc"
