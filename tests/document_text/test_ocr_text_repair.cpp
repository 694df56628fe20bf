// Digit groups that OCR split after a grouping comma are joined again, and
// nothing else in the text moves.
#include "document_text/internal.h"

#include <QTest>

using namespace document_text;

class TestOcrTextRepair : public QObject
{
    Q_OBJECT

  private slots:
    void repairDigitGroups_data();
    void repairDigitGroups();
    void repairIsStable();
};

void TestOcrTextRepair::repairDigitGroups_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("repaired");

    // Splits Tesseract makes in light scans.
    QTest::newRow("lakh group split") << "1,04, 303.87"
                                      << "1,04,303.87";
    QTest::newRow("first group split") << "1, 73,808.41"
                                       << "1,73,808.41";
    QTest::newRow("thousands split") << "1,02, 634.99"
                                     << "1,02,634.99";
    QTest::newRow("international grouping") << "104, 303.87"
                                            << "104,303.87";
    QTest::newRow("millions, two splits") << "1, 234, 567.00"
                                          << "1,234,567.00";
    QTest::newRow("crore, two splits") << "1, 23,45, 678.90"
                                       << "1,23,45,678.90";
    QTest::newRow("in a statement row") << "12-04-2025 NEFT ACME 2, 500.00   1,04, 303.87"
                                        << "12-04-2025 NEFT ACME 2,500.00   1,04,303.87";
    QTest::newRow("every figure of a line") << "1, 250.00  1,02, 634.99\n3, 400.00"
                                            << "1,250.00  1,02,634.99\n3,400.00";

    // Near-misses: left as they are.
    QTest::newRow("two amounts side by side") << "1,250.00 3,400.00"
                                              << "1,250.00 3,400.00";
    QTest::newRow("lone 1, ending a narration") << "FLAT NO 1,\n12-04-2025 1,250.00"
                                                << "FLAT NO 1,\n12-04-2025 1,250.00";
    QTest::newRow("1, before a column gap") << "ROOM 1,   250.00  1,250.00"
                                            << "ROOM 1,   250.00  1,250.00";
    QTest::newRow("joined grouping not valid") << "12, 34.50"
                                               << "12, 34.50";
    QTest::newRow("group of four") << "1, 2345.00"
                                   << "1, 2345.00";
    QTest::newRow("group of one") << "1, 2,345.00"
                                  << "1, 2,345.00";
    QTest::newRow("no decimals") << "1,04, 303"
                                 << "1,04, 303";
    QTest::newRow("three decimals") << "1,04, 303.875"
                                    << "1,04, 303.875";
    QTest::newRow("part of a longer figure") << "91,04, 303.87.5"
                                             << "91,04, 303.87.5";
    QTest::newRow("glued to a point before") << "7.1,04, 303.87"
                                             << "7.1,04, 303.87";
    QTest::newRow("tab after the comma") << "1,04,\t303.87"
                                         << "1,04,\t303.87";
    QTest::newRow("blank before the comma") << "1,04 ,303.87"
                                            << "1,04 ,303.87";
    QTest::newRow("mixed grouping") << "1,234, 56,789.00"
                                    << "1,234, 56,789.00";
    QTest::newRow("date and reference") << "12-04-2025, 303.87"
                                        << "12-04-2025, 303.87";
    QTest::newRow("empty") << ""
                           << "";
}

void TestOcrTextRepair::repairDigitGroups()
{
    QFETCH(QString, text);
    QTEST(_repair_digit_groups(text), "repaired");
}

void TestOcrTextRepair::repairIsStable()
{
    // Repairing twice changes nothing more, and only blanks are ever removed.
    const QString text =
        QStringLiteral("02-01-2025 UPI 1, 129.84  1,04, 303.87\n03-01-2025 ATM 12, 34.50 7,  500.00");
    const QString once = _repair_digit_groups(text);
    QCOMPARE(_repair_digit_groups(once), once);
    QString without_blanks = text;
    without_blanks.remove(QLatin1Char(' '));
    QString once_without_blanks = once;
    once_without_blanks.remove(QLatin1Char(' '));
    QCOMPARE(once_without_blanks, without_blanks);
    QVERIFY(once.size() < text.size());
}

QTEST_GUILESS_MAIN(TestOcrTextRepair)
#include "test_ocr_text_repair.moc"
