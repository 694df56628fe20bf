#include "bank_parser/internal.h"
#include "bank_parser/pending_row.h"

#include <QTest>

using namespace bank_parser;

class TestLooseParser : public QObject
{
    Q_OBJECT

  private slots:
    void cleanLine_data();
    void cleanLine();
    void leadLineOpensNarration();
    void textAfterCompleteRowLeadsNextRow();
    void longLines();
    void ocrLineCredit();
    void overdrawnBalances();
    void printedColumnsWithZero();
    void bothMarkersLeaveSideOpen();
    void dateAnywhereOnLine();
    void skipLinesAndFragments();
    void leadBufferKeepsThree();
    void decimalSegment();
    void decimalSegmentReverse();
    void gluedSegments();
    void gluedSegmentsBroughtForward();
    void gluedSegmentsSummaryAndSecondLine();
    void splitDateChunks();
    void splitDateChunksOtherPattern();
};

void TestLooseParser::cleanLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bars and spaced amount") << "|05-01-2025| CASH DEPOSIT | 5 , 000 . 00 | 31,000.00 |"
                                            << "05-01-2025 CASH DEPOSIT 5,000.00 31,000.00";
    QTest::newRow("dashes and underscores")
        << QString::fromUtf16(u"A\u2014B\u2013C_D;E\u00A6F") << "A B C D E F";
    QTest::newRow("point not before two digits") << "1 . 5"
                                                 << "1 . 5";
}

void TestLooseParser::cleanLine()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(_clean_loose_ocr_line(line), expected);
}

void TestLooseParser::leadLineOpensNarration()
{
    const auto rows =
        _parse_loose_ocr_statement("NEFT TRF FROM ACME\n05-01-2025 1,000.00 26,000.00\nTRADERS");
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].narration, QString("NEFT TRF FROM ACME TRADERS"));
    QCOMPARE(rows[0].amount_hint, 1000.0);
    QCOMPARE(rows[0].balance, 26000.0);
}

void TestLooseParser::textAfterCompleteRowLeadsNextRow()
{
    const auto rows = _parse_loose_ocr_statement("05-01-2025 SALARY 1,000.00 26,000.00\n"
                                                 "UPI PAYMENT TO XYZ\n06-01-2025 500.00 25,500.00");
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].narration, QString("SALARY"));
    QCOMPARE(rows[1].narration, QString("UPI PAYMENT TO XYZ"));
    QCOMPARE(rows[1].debit, 500.0); // "PAYMENT" is a debit word
}

void TestLooseParser::longLines()
{
    const QString filler(260, QLatin1Char('x'));
    auto rows = _parse_loose_ocr_statement("05-01-2025 RENT 100.00 900.00\n" + filler);
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].narration, QString("RENT"));
    rows = _parse_loose_ocr_statement(filler + " 05-01-2025 RENT 100.00 900.00");
    QCOMPARE(rows.size(), size_t(1));
}

void TestLooseParser::ocrLineCredit()
{
    const auto rows = _parse_loose_ocr_statement("|05-01-2025| CASH DEPOSIT | 5 , 000 . 00 | 31,000.00 |");
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].credit, 5000.0);
    QCOMPARE(rows[0].balance, 31000.0);
}

void TestLooseParser::overdrawnBalances()
{
    // "Dr" after a balance is an overdrawn account; a stray dash from a
    // table rule is not a sign.
    const auto rows = _parse_loose_ocr_statement("| 05-01-2025 | TRANSFER IN | 1,500.00 | 1,500.00 Cr |\n"
                                                 "| 06-01-2025 | CHQ PAID | 2,000.00 | 500.00Dr. |\n"
                                                 "| 07-01-2025 | ATM | 300.00 | 800.00 dr |\n"
                                                 "| 08-01-2025 | NEFT IN | 1,000.00 | -200.00 |");
    QCOMPARE(rows.size(), size_t(4));
    QCOMPARE(rows[0].balance, 1500.0);
    QCOMPARE(rows[1].balance, -500.0);
    QCOMPARE(rows[1].debit, 2000.0);
    QCOMPARE(rows[2].balance, -800.0);
    QCOMPARE(rows[2].debit, 300.0);
    QCOMPARE(rows[3].balance, 200.0);
    QCOMPARE(rows[3].credit, 1000.0);
}

void TestLooseParser::printedColumnsWithZero()
{
    const auto rows = _parse_loose_ocr_statement("05-01-2025 INTEREST 0.00 500.00 12,000.00");
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].debit, 0.0);
    QCOMPARE(rows[0].credit, 500.0);
}

void TestLooseParser::bothMarkersLeaveSideOpen()
{
    const auto rows = _parse_loose_ocr_statement("05-01-2025 PAYMENT RECEIVED 500.00 12,000.00");
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].debit, 0.0);
    QCOMPARE(rows[0].credit, 0.0);
    QCOMPARE(rows[0].amount_hint, 500.0);
}

void TestLooseParser::dateAnywhereOnLine()
{
    const auto rows = _parse_loose_ocr_statement("7 ~ 5 Jan 2025 ATM CASH 200.00 Dr 1,800.00\n"
                                                 "Xx 06/01/2025 NEFT CR 300.00 2,100.00 Cr");
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].date, QString("2025-01-05"));
    QCOMPARE(rows[0].debit, 200.0);
    QCOMPARE(rows[1].date, QString("2025-01-06"));
    QCOMPARE(rows[1].credit, 300.0);
    QCOMPARE(rows[1].narration, QString("NEFT CR"));
}

void TestLooseParser::skipLinesAndFragments()
{
    const auto rows = _parse_loose_ocr_statement("Statement of account\nDate Narration Debit Credit\n"
                                                 "of India\nl of 3\n05-01-2025 RENT 100.00 900.00\nPage 2\n"
                                                 "Opening Balance 5.00 6.00");
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].narration, QString("RENT"));
}

void TestLooseParser::leadBufferKeepsThree()
{
    PendingRow pending;
    auto any = [](const QString&) { return true; };
    for (const char* line : {"A1", "B2", "C3", "D4"})
        pending.add_lead(QString::fromLatin1(line), any);
    pending.open(QStringLiteral("05-01-2025"), QStringLiteral("REST"));
    QCOMPARE(pending.parts(), QStringList({"B2", "C3", "D4", "REST"}));
    QVERIFY(pending.started_with_lead());
    QString seen;
    pending.flush([&](const QString& date, const QString& body) { seen = date + '|' + body; });
    QCOMPARE(seen, QString("05-01-2025|B2 C3 D4 REST"));
    QVERIFY(!pending.is_open());
}

void TestLooseParser::decimalSegment()
{
    const auto row = _parse_decimal_segment("05-01-2025", "NEFT X 1,000.00 -26,000.00", "s");
    QVERIFY(row.has_value());
    QCOMPARE(row->narration, QString("NEFT X"));
    QCOMPARE(row->amount_hint, 1000.0);
    QCOMPARE(row->balance, 26000.0); // magnitudes only
    QCOMPARE(row->raw, QString("05-01-2025 NEFT X 1,000.00 -26,000.00"));
    QVERIFY(!_parse_decimal_segment("05-01-2025", "NEFT 1,000.00", "s").has_value());
}

void TestLooseParser::decimalSegmentReverse()
{
    const auto row = _parse_decimal_segment("05-01-2025", "1,000.00 26,000.00 NEFT FROM X", "s", true);
    QVERIFY(row.has_value());
    QCOMPARE(row->amount_hint, 1000.0);
    QCOMPARE(row->balance, 26000.0);
    QCOMPARE(row->narration, QString("NEFT FROM X"));
}

void TestLooseParser::gluedSegments()
{
    const auto rows = _parse_glued_date_segments(
        "01/04/2025 NEFT ABC 1,000.00 11,000.00 02/04/2025 ATM 500.00 10,500.00", "b.pdf");
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].amount_hint, 1000.0);
    QCOMPARE(rows[0].debit + rows[0].credit, 0.0);
    QCOMPARE(rows[1].debit, 500.0);
    QCOMPARE(rows[1].source, QString("b.pdf"));
}

void TestLooseParser::gluedSegmentsBroughtForward()
{
    const auto rows =
        _parse_glued_date_segments("01/04/2025 B/F 10,000.00\n02/04/2025 NEFT ABC 1,000.00 11,000.00");
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].credit, 1000.0); // settled from the brought-forward balance
}

void TestLooseParser::gluedSegmentsSummaryAndSecondLine()
{
    const auto rows = _parse_glued_date_segments("Opening 5,000.00\n01/04/2025 RENT 1,000.00 4,000.00\n"
                                                 "NEXT LINE 7.00 8.00\n30/04/2025 Closing Balance 4,000.00");
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].debit, 1000.0); // opening balance read before the first date
    QCOMPARE(rows[0].narration, QString("RENT"));
}

void TestLooseParser::splitDateChunks()
{
    const auto chunks =
        _split_date_chunks("Date Narration\n05-01-2025 NEFT A\n  more\n06-01-2025 ATM\n07-01-2025");
    QCOMPARE(chunks.size(), size_t(2));
    QCOMPARE(chunks[0].first, QString("05-01-2025"));
    QCOMPARE(chunks[0].second, QString("NEFT A\n  more\n"));
    QCOMPARE(chunks[1].first, QString("06-01-2025"));
    QCOMPARE(chunks[1].second, QString("ATM\n"));
}

void TestLooseParser::splitDateChunksOtherPattern()
{
    const auto chunks = _split_date_chunks("head\n5 Jan 2025 A\n6 Feb 2025 B", SBI_DATE_TOKEN);
    QCOMPARE(chunks.size(), size_t(2));
    QCOMPARE(chunks[1].first, QString("6 Feb 2025"));
    QCOMPARE(chunks[1].second, QString("B"));
}

QTEST_APPLESS_MAIN(TestLooseParser)
#include "test_loose_parser.moc"
