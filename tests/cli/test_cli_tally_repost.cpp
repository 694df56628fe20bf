// corvane-cli posting rows TallyPrime may already hold: after the simulator
// restarts on its saved books, under another file name or inside a longer
// list, and after a batch that failed. Each row is posted once.
#include "tally_cli_fixture.h"

#include <QJsonArray>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Copies the rows of the CSV `from`, from row `first` (1-based) on, with the Source column set to `source`.
QString copy_rows(const QString& from, const QString& to, const QString& source, int first = 1)
{
    QStringList lines = read(from).split("\r\n");
    QStringList out = {lines.first()};
    for (int i = first; i < lines.size(); ++i) {
        if (!lines[i].isEmpty())
            out.append(lines[i].replace(",gen.csv", "," + source));
    }
    QFile file(to);
    file.open(QIODevice::WriteOnly);
    file.write(out.join("\r\n").toUtf8());
    return to;
}

} // namespace

class TestCliTallyRepost : public QObject
{
    Q_OBJECT

  private slots:
    void stateSurvivesARestart();
    void sameRowsUnderAnotherNameOrInALongerListPostOnce_data();
    void sameRowsUnderAnotherNameOrInALongerListPostOnce();
    void repostAfterAFailedBatchCompletes();
};

void TestCliTallyRepost::stateSurvivesARestart()
{
    QTemporaryDir dir;
    write_presets(dir.filePath("presets.json"));
    write_rows(dir.filePath("rows.csv"), 10);
    const QString books = dir.filePath("books.json");
    {
        Sim sim({"--state", books, "--company", "Kept Co"});
        QStringList arguments = post_arguments(sim.port(), dir.path(), dir.filePath("rows.csv"));
        arguments[4] = QStringLiteral("Kept Co");
        QCOMPARE(cli(arguments).code, 0);
    }
    Sim again({"--state", books});
    const QJsonObject restored = state(again.port());
    QCOMPARE(restored.value("company").toString(), QStringLiteral("Kept Co"));
    QCOMPARE(restored.value("vouchers").toArray().size(), 10);
    // The same rows again: every row is found in TallyPrime and skipped.
    QStringList arguments = post_arguments(again.port(), dir.path(), dir.filePath("rows.csv"));
    arguments[4] = QStringLiteral("Kept Co");
    const Run run = cli(arguments);
    QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.out.startsWith(
                 "Tally transfer complete\nNothing was sent: every row is already in TallyPrime.\n"),
             qPrintable(run.out));
    QVERIFY(run.out.contains(
        "\n\n10 already in TallyPrime, skipped:\nRow 1: 2025-04-01, debit 100.00, ref REF1\n"));
    QVERIFY(run.err.contains("Already in TallyPrime, skipped: Row 2: 2025-04-02, credit 110.25, ref REF2\n"));
    // Without the read-back, every GUID is already in the books: refused,
    // and reported as already posted, not as an import error.
    const Run again_run = cli(arguments + QStringList{"--allow-duplicates"});
    QVERIFY2(again_run.code == 0, qPrintable(again_run.out + again_run.err));
    QVERIFY(again_run.out.startsWith("Tally transfer complete\n"));
    QVERIFY(again_run.out.contains("\n\n10 already posted: TallyPrime holds their vouchers (same GUID).\n"));
    QCOMPARE(read(dir.filePath("diag/tally_last_response.xml"))
                 .count(QRegularExpression("<LINEERROR>A voucher with GUID &apos;[0-9a-f-]+&apos; already "
                                           "exists.</LINEERROR>")),
             10);
    QVERIFY(
        read(dir.filePath("diag/tally_last_posting_summary.txt"))
            .contains("Selected rows: 10\nTally already posted: 10\nTally created: 0\nTally errors: 0\n"));
    QCOMPARE(state(again.port()).value("vouchers").toArray().size(), 10);
}

void TestCliTallyRepost::sameRowsUnderAnotherNameOrInALongerListPostOnce_data()
{
    QTest::addColumn<bool>("allow_duplicates");
    QTest::newRow("rows found in TallyPrime are skipped") << false;
    QTest::newRow("GUIDs refused by TallyPrime") << true;
}

void TestCliTallyRepost::sameRowsUnderAnotherNameOrInALongerListPostOnce()
{
    QFETCH(bool, allow_duplicates);
    QTemporaryDir dir;
    write_presets(dir.filePath("presets.json"));
    write_rows(dir.filePath("all.csv"), 120);
    const QString later = copy_rows(dir.filePath("all.csv"), dir.filePath("later.csv"), "later.csv", 2);
    const QString sheet = copy_rows(dir.filePath("all.csv"), dir.filePath("sheet.csv"), "sheet.csv");
    const QString again = copy_rows(dir.filePath("all.csv"), dir.filePath("sheet (1).csv"), "sheet (1).csv");
    Sim sim({});
    const QStringList extra = allow_duplicates ? QStringList{"--allow-duplicates"} : QStringList{};
    // Rows 2-120, then all 120 (a month, then the quarter holding it), then
    // the same statement saved under another name.
    const QStringList expected_notes =
        allow_duplicates
            ? QStringList{"", "119 already posted: ", "120 already posted: "}
            : QStringList{"", "119 already in TallyPrime, skipped:", "120 already in TallyPrime, skipped:"};
    const QStringList files = {later, sheet, again};
    for (int i = 0; i < files.size(); ++i) {
        const Run run = cli(post_arguments(sim.port(), dir.path(), files[i]) + extra);
        QVERIFY2(run.code == 0, qPrintable(files[i] + run.out + run.err));
        QVERIFY2(run.out.startsWith("Tally transfer complete\n"), qPrintable(run.out));
        if (!expected_notes[i].isEmpty())
            QVERIFY2(run.out.contains("\n\n" + expected_notes[i]), qPrintable(run.out));
    }
    const QJsonArray vouchers = state(sim.port()).value("vouchers").toArray();
    QCOMPARE(vouchers.size(), 120);
    QSet<QString> guids;
    QSet<QString> references;
    for (const QJsonValue& voucher : vouchers) {
        guids.insert(voucher.toObject().value("guid").toString());
        references.insert(voucher.toObject().value("reference").toString());
    }
    QCOMPARE(guids.size(), 120);
    QCOMPARE(references.size(), 120);
}

void TestCliTallyRepost::repostAfterAFailedBatchCompletes()
{
    QTemporaryDir dir;
    write_presets(dir.filePath("presets.json"));
    write_rows(dir.filePath("rows.csv"), 60);
    // POST 3 (batch 002 after the read-back) is reset; the repost starts at POST 4.
    Sim sim({"--fault", "3:reset"});
    const QStringList arguments = post_arguments(sim.port(), dir.path(), dir.filePath("rows.csv"));
    QCOMPARE(cli(arguments).code, 1);
    QCOMPARE(state(sim.port()).value("vouchers").toArray().size(), 25);
    const Run run = cli(arguments);
    QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
    QVERIFY(run.out.contains("\n\n25 already in TallyPrime, skipped:\n"));
    QVERIFY(run.err.contains("Sending batch 2: rows 26-35 of 35...\n"));
    QVERIFY(read(dir.filePath("diag/tally_last_posting_summary.txt"))
                .startsWith("Corvane PDF to Tally - Posting Summary\nSelected rows: 60\n"
                            "25 already in TallyPrime, skipped\nTally created: 35\nTally errors: 0\n"));
    const QJsonArray vouchers = state(sim.port()).value("vouchers").toArray();
    QCOMPARE(vouchers.size(), 60);
    QSet<QString> dates;
    for (const QJsonValue& voucher : vouchers)
        dates.insert(voucher.toObject().value("date").toString());
    QCOMPARE(dates.size(), 60);
}

QTEST_GUILESS_MAIN(TestCliTallyRepost)
#include "test_cli_tally_repost.moc"
