#include "bank_parser/internal.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace bank_parser;

class TestFieldReaders : public QObject
{
    Q_OBJECT

  private slots:
    void parseDate_data();
    void parseDate();
    void money_data();
    void money();
    void moneySigned_data();
    void moneySigned();
    void balanceMarkers();
    void extractReference_data();
    void extractReference();
    void decimalAmountPattern_data();
    void decimalAmountPattern();
    void summaryPattern_data();
    void summaryPattern();
    void bankAddressNoisePattern_data();
    void bankAddressNoisePattern();
    void excelFooterPattern_data();
    void excelFooterPattern();
    void datePatternStartsRows_data();
    void datePatternStartsRows();
    void cleanBankText();
    void round2TiesToEven_data();
    void round2TiesToEven();
    void round2MatchesPrintedRounding();
};

void TestFieldReaders::parseDate_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("slashes") << "05/01/2025"
                             << "2025-01-05";
    QTest::newRow("points, two-digit year") << "05.01.25"
                                            << "2025-01-05";
    QTest::newRow("year first with points") << "2025.1.5"
                                            << "2025-01-05";
    QTest::newRow("blank form needs four-digit year") << "05 Jan 25"
                                                      << "05 Jan 25";
    QTest::newRow("Sept is not an abbreviation") << "05-Sept-2025"
                                                 << "05-Sept-2025";
    QTest::newRow("OCR S for 5") << "0S Jan 2025"
                                 << "2025-01-05";
    QTest::newRow("OCR O for 0") << "O5-03-2025"
                                 << "2025-03-05";
    QTest::newRow("OCR 4 for 1 in day") << "42-Jan-2025"
                                        << "2025-01-12";
    QTest::newRow("OCR MOY") << "05-MOY-2025"
                             << "2025-05-05";
    QTest::newRow("OCR N0W") << "05-N0W-2025"
                             << "2025-11-05";
    QTest::newRow("OCR D3E") << "05-D3E-2025"
                             << "2025-12-05";
    QTest::newRow("OCR APRR") << "05-APRR-2025"
                              << "2025-04-05";
    QTest::newRow("glued short date") << "26-05-3126"
                                      << "2026-05-31";
    QTest::newRow("table bars") << "|05-Jan-2025|"
                                << "2025-01-05";
    QTest::newRow("blanks around dashes") << "05 - 01 - 2025"
                                          << "2025-01-05";
    QTest::newRow("blanks only") << "05 01 2025"
                                 << "05 01 2025";
    QTest::newRow("six digits") << "050125"
                                << "2025-01-05";
    QTest::newRow("19YY from 69") << "05-01-70"
                                  << "1970-01-05";
    QTest::newRow("20YY up to 68") << "05-01-68"
                                   << "2068-01-05";
    QTest::newRow("impossible day") << "31-02-2025"
                                    << "31-02-2025";
    QTest::newRow("full month name") << "05-January-2025"
                                     << "2025-01-05";
    QTest::newRow("full month blank form") << "5 March 2025"
                                           << "2025-03-05";
    QTest::newRow("glued text month") << "05Jan2025"
                                      << "2025-01-05";
    QTest::newRow("month abbreviation any case") << "05-jAN-25"
                                                 << "2025-01-05";
    QTest::newRow("mixed separators") << "05/01-2025"
                                      << "2025-01-05";
    QTest::newRow("not a date") << "NEFT"
                                << "NEFT";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("unchanged argument, not repaired copy") << " 31 / 02 / 2025 "
                                                           << " 31 / 02 / 2025 ";
    QTest::newRow("day 00") << "00-01-2025"
                            << "00-01-2025";
    QTest::newRow("year 0000") << "0000-01-01"
                               << "0000-01-01";
}

void TestFieldReaders::parseDate()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(_parse_date(input), expected);
}

void TestFieldReaders::money_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<double>("expected");
    QTest::newRow("brackets") << "(1,234.50)" << 1234.50;
    QTest::newRow("sign and Dr") << "-1,234.50 Dr" << 1234.50;
    QTest::newRow("decimal comma") << "234,5" << 234.50;
    QTest::newRow("Indian grouping") << "1,23,456.00" << 123456.00;
    QTest::newRow("whole number with comma") << "1,234" << 1234.00;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("Nil") << "Nil" << 0.0;
    QTest::newRow("INR prefix") << "INR 500.00" << 500.0;
    QTest::newRow("OCR gap after point") << "1,234. 50" << 1234.50;
    QTest::newRow("trailing point") << "1,000." << 1000.0;
    QTest::newRow("not a number") << "12/05/2025" << 0.0;
    QTest::newRow("no infinity") << "inf" << 0.0;
    QTest::newRow("no nan") << "nan" << 0.0;
    QTest::newRow("overflow") << "1e999" << 0.0;
}

void TestFieldReaders::money()
{
    QFETCH(QString, input);
    QFETCH(double, expected);
    QCOMPARE(_money(input), expected);
}

void TestFieldReaders::moneySigned_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<double>("expected");
    QTest::newRow("minus") << "-500.00" << -500.0;
    QTest::newRow("brackets are a sign") << "(500.00)" << -500.0;
    QTest::newRow("Dr is not a sign") << "1,000.00 Dr" << 1000.0;
    QTest::newRow("plus") << "+75.25" << 75.25;
}

void TestFieldReaders::moneySigned()
{
    QFETCH(QString, input);
    QFETCH(double, expected);
    QCOMPARE(_money_signed(input), expected);
}

void TestFieldReaders::balanceMarkers()
{
    QCOMPARE(_money_with_balance_marker("500.00 Dr"), -500.0);
    QCOMPARE(_money_with_balance_marker("500.00 Dr."), -500.0);
    QCOMPARE(_money_with_balance_marker("500.00 Cr"), 500.0);
    QCOMPARE(_money_with_balance_marker("-500.00"), -500.0);
    QCOMPARE(_money_with_balance_marker("500.00Dr"), 500.0); // not a whole word

    QCOMPARE(_balance_money("500.00Dr."), -500.0);
    QCOMPARE(_balance_money("500.00 dr  "), -500.0);
    QCOMPARE(_balance_money("Dr 500.00"), 500.0);
    QCOMPARE(_balance_money("-500.00"), 500.0);

    QCOMPARE(_signed_balance("500.00", "Dr"), -500.0);
    QCOMPARE(_signed_balance("500.00", "dr."), -500.0);
    QCOMPARE(_signed_balance("500.00", "Cr"), 500.0);
    QCOMPARE(_signed_balance("500.00"), 500.0);
}

void TestFieldReaders::extractReference_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("UPI token runs on") << "UPI/412345678901/PAYMENT TO X"
                                       << "412345678901/PAYMENT";
    QTest::newRow("NEFT needs a separator") << "NEFT 412345678901"
                                            << "412345678901";
    QTest::newRow("cheque") << "CHQ 512"
                            << "512";
    QTest::newRow("CHQ NO holds no digit") << "CHQ NO 512"
                                           << "";
    QTest::newRow("no reference") << "TO SELF"
                                  << "";
    QTest::newRow("UTR with colon") << "UTR: SBIN123456"
                                    << "SBIN123456";
    QTest::newRow("any case") << "neft-n123456789"
                              << "n123456789";
    QTest::newRow("first pattern wins over later") << "IMPS/998877 REF 42"
                                                   << "42";
    QTest::newRow("long number") << "BY CLG 123456789012345"
                                 << "123456789012345";
    QTest::newRow("nine digits are not enough") << "BY CLG 123456789"
                                                << "";
    QTest::newRow("23 digits are too many") << "X 12345678901234567890123"
                                            << "";
}

void TestFieldReaders::extractReference()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(_extract_reference(input), expected);
}

void TestFieldReaders::decimalAmountPattern_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("match"); // the whole match, or empty for none
    QTest::newRow("plain") << "x 1,234.50 y"
                           << "1,234.50";
    QTest::newRow("brackets") << "(1,234.50)"
                              << "(1,234.50)";
    QTest::newRow("INR") << "INR 1,234.50"
                         << "INR 1,234.50";
    QTest::newRow("Cr") << "1,234.50 Cr"
                        << "1,234.50 Cr";
    QTest::newRow("Dr.") << "1,234.50Dr."
                         << "1,234.50Dr.";
    QTest::newRow("decimal comma") << "234,50"
                                   << "234,50";
    QTest::newRow("OCR gap") << "1,234. 50"
                             << "1,234. 50";
    QTest::newRow("whole number") << "1,234"
                                  << "";
    QTest::newRow("integer") << "500"
                             << "";
    QTest::newRow("date") << "12/05/2025"
                          << "";
    QTest::newRow("three decimals") << "1,234.567"
                                    << "";
    QTest::newRow("Rs. prefix") << "Rs.500.00"
                                << "";
    QTest::newRow("letter before") << "A1,234.50"
                                   << "";
    QTest::newRow("Credit word is not a marker") << "1,234.50 Credit"
                                                 << "1,234.50";
}

void TestFieldReaders::decimalAmountPattern()
{
    QFETCH(QString, text);
    QFETCH(QString, match);
    const auto m = DECIMAL_AMOUNT_PATTERN.match(text);
    QCOMPARE(m.hasMatch() ? m.captured(0) : QString(), match);
}

void TestFieldReaders::summaryPattern_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("summary");
    QTest::newRow("sub-total") << "Sub - Total 1,000.00" << true;
    QTest::newRow("subtotals glued") << "SUBTOTALS" << true;
    QTest::newRow("grand total") << "Grand Total" << true;
    QTest::newRow("opening bal") << "Opening Bal 500.00" << true;
    QTest::newRow("balance forward") << "balance forward" << true;
    QTest::newRow("B/F") << "01-04-2025 B/F 1,000.00" << true;
    QTest::newRow("B / F spaced") << "B / F" << true;
    QTest::newRow("CFWD") << "CFWD" << true;
    QTest::newRow("token with digits") << "IMPS/CF1/X" << true;
    QTest::newRow("totality is not total") << "TOTALITY" << false;
    QTest::newRow("letters around BF") << "ABFX" << false;
    QTest::newRow("plain row") << "NEFT ACME 1,000.00" << false;
}

void TestFieldReaders::summaryPattern()
{
    QFETCH(QString, text);
    QFETCH(bool, summary);
    QCOMPARE(_is_summary_line(text), summary);
}

void TestFieldReaders::bankAddressNoisePattern_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    QTest::newRow("IFSC glued to code") << "IFSC:SBIN0ABC123" << true;
    QTest::newRow("IFSC colon then blank") << "IFSC: SBIN0ABC123" << false;
    QTest::newRow("website") << "visit www.examplebank.co.in" << true;
    QTest::newRow("regd. office") << "Regd. Office Mumbai" << true;
    QTest::newRow("tel") << "Tel 022 1234" << true;
    QTest::newRow("road") << "MG ROAD BRANCH" << true;
    QTest::newRow("roadways is not road") << "ROADWAYS" << false;
}

void TestFieldReaders::bankAddressNoisePattern()
{
    QFETCH(QString, text);
    QFETCH(bool, matches);
    QCOMPARE(BANK_ADDRESS_NOISE_PATTERN.match(text).hasMatch(), matches);
}

void TestFieldReaders::excelFooterPattern_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    QTest::newRow("page number") << "Page 3" << true;
    QTest::newRow("terms") << "Term and Conditions apply" << true;
    QTest::newRow("generated on") << "Generated  on 01-01-2025" << true;
    QTest::newRow("page alone") << "Page" << false;
    QTest::newRow("transaction") << "NEFT ACME" << false;
}

void TestFieldReaders::excelFooterPattern()
{
    QFETCH(QString, text);
    QFETCH(bool, matches);
    QCOMPARE(EXCEL_FOOTER_PATTERN.match(text).hasMatch(), matches);
}

void TestFieldReaders::datePatternStartsRows_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("date"); // captured date, or empty when the line starts no row
    QTest::newRow("date first") << "05/01/2025 NEFT"
                                << "05/01/2025";
    QTest::newRow("serial number") << "  12 05-01-2025 NEFT"
                                   << "05-01-2025";
    QTest::newRow("year first") << "2025-1-5 X"
                                << "2025-1-5";
    QTest::newRow("text month") << "05-Jan-25 X"
                                << "05-Jan-25";
    QTest::newRow("six digits") << "050125 X"
                                << "050125";
    QTest::newRow("blank-separated is no token") << "05 Jan 2025 NEFT"
                                                 << "";
    QTest::newRow("three-digit year") << "05-01-202 X"
                                      << "";
    QTest::newRow("text first") << "NEFT 05-01-2025"
                                << "";
}

void TestFieldReaders::datePatternStartsRows()
{
    QFETCH(QString, line);
    QFETCH(QString, date);
    const auto m = DATE_PATTERN.match(line);
    QCOMPARE(m.hasMatch() ? m.captured(1) : QString(), date);
}

void TestFieldReaders::cleanBankText()
{
    QCOMPARE(_clean_bank_text(QString::fromUtf16(u"A\u00A0B\uFFFEC\r\nD")), QString("A B C\n\nD"));
}

void TestFieldReaders::round2TiesToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("exact tie down") << 0.125 << 0.12;
    QTest::newRow("exact tie up") << 0.375 << 0.38;
    QTest::newRow("binary below half") << 2.675 << 2.67; // 2.675 is stored as 2.67499999...
    QTest::newRow("negative") << -1.005 << -1.0;         // -1.00499999...
    QTest::newRow("plain") << 1234.5678 << 1234.57;
    QTest::newRow("no negative zero") << -0.001 << 0.0;
}

void TestFieldReaders::round2TiesToEven()
{
    QFETCH(double, value);
    QFETCH(double, expected);
    QCOMPARE(_round2(value), expected);
    QVERIFY(!std::signbit(_round2(value)) || expected < 0);
}

void TestFieldReaders::round2MatchesPrintedRounding()
{
    // The fast path must agree with rounding the exact binary value, which is
    // what printing with two decimals does.
    QRandomGenerator random(7);
    for (int i = 0; i < 200000; ++i) {
        const double magnitude = std::pow(10.0, random.bounded(12));
        double value = (random.generateDouble() - 0.5) * magnitude;
        if (i % 3 == 0)
            value = std::round(value * 1000.0) / 1000.0; // many values near half-cent ties
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, "%.2f", value);
        double expected = std::strtod(buffer, nullptr);
        if (expected == 0.0)
            expected = 0.0;
        if (_round2(value) != expected)
            QFAIL(qPrintable(QString("round2(%1) = %2, expected %3")
                                 .arg(value, 0, 'g', 17)
                                 .arg(_round2(value), 0, 'g', 17)
                                 .arg(expected, 0, 'g', 17)));
    }
}

QTEST_APPLESS_MAIN(TestFieldReaders)
#include "test_field_readers.moc"
