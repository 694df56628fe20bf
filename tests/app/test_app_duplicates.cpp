// A statement imported twice is never posted twice: the same file is
// refused ("already imported as …"), rows that repeat another statement's
// rows are marked duplicate, shown by their own filter and left out of
// posting, and the question before Send names the overlapping periods with
// their rows and answers No under Enter.
#include "app/app_constants.h"
#include "app/internal.h"
#include "review_fixture.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QUndoStack>

using app::BankToTallyApp;
using app::ImportedFile;
using app::UserPrompts;
using core::Transactions;

namespace {

// A CSV of `rows` as the fake reader below reads it back: one line per row.
QByteArray statement_bytes(const Transactions& rows, const QByteArray& tail = {})
{
    // The format is plain: fields are joined with commas and nothing is quoted, so a narration
    // holding a comma or a line break would come back as other fields. A `tail` with fewer than
    // four commas changes the bytes of the file but adds no row when it is read.
    QByteArray bytes;
    // QByteArray::number keeps six significant digits by default, so test amounts have to fit in
    // them: 49900 comes back exactly, 1234567 would come back as 1234570.
    for (const core::Transaction& row : rows)
        bytes += row.date.toUtf8() + ',' + row.narration.toUtf8() + ',' + QByteArray::number(row.debit) +
                 ',' + QByteArray::number(row.credit) + ',' + QByteArray::number(row.balance) + '\n';
    return bytes + tail;
}

// Replaces the Excel reader alone and leaves the other standard ones in place, so
// import_excel_files runs its usual path on files that statement_bytes wrote.
app::StatementReaders csv_readers()
{
    app::StatementReaders readers = app::StatementReaders::standard();
    readers.parse_excel = [](const QString& path, core::SkippedRows*) {
        QFile file(path);
        Transactions rows;
        // A file that cannot be opened gives no rows, not an error, so a wrong path shows up as a
        // wrong row count in the test.
        if (!file.open(QIODevice::ReadOnly))
            return std::make_pair(rows, QStringLiteral("CSV"));
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(',');
            // The newline after the last row leaves an empty piece at the end of the split, which
            // has a single field and is dropped here.
            if (fields.size() < 5)
                continue;
            // The file holds date, narration, debit, credit, balance, while make_row takes the
            // narration last; hence the jump from field 4 back to field 1.
            rows.push_back(make_row(QString::fromUtf8(fields[0]), fields[2].toDouble(), fields[3].toDouble(),
                                    fields[4].toDouble(), 0.0, QString::fromUtf8(fields[1])));
        }
        return std::make_pair(rows, QStringLiteral("CSV"));
    };
    return readers;
}

// The spy is made before the import starts, so a worker that ends quickly is still counted, and it
// is new for each call, so a count of 1 means this import and not an earlier one.
bool import_sheets(TestWindow& window, const QStringList& files)
{
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    window->import_excel_files(files);
    return wait_for_workers(window, finished, 1);
}

// Reads the rows as the user sees them: hidden view rows are passed over, and the others are
// mapped by source_row to their transaction, so the result follows the sort order of the grid.
QStringList shown_rows(const TestWindow& window)
{
    QStringList texts;
    for (int view = 0; view < window->model()->rowCount(); ++view) {
        if (!window->grid()->isRowHidden(view))
            texts.append(window->transactions()[size_t(window->model()->source_row(view))].narration);
    }
    return texts;
}

} // namespace

// Rows reach the document by three roads: whole files through the worker (import_sheets),
// ready-made ImportedFile values through _append_files, and a StatementDocument with no window at
// all. The last two take the file's hash as a plain string, so a test can say which files count as
// the same.
class TestAppDuplicates : public QObject
{
    Q_OBJECT

  private slots:
    // Qt Test runs this before each test function and again before each data row, so files written
    // for one case do not reach the next.
    void init() { m_env.reset(); }

    void duplicateRowsCountAsOftenAsTheEarlierFileHoldsThem_data();
    void duplicateRowsCountAsOftenAsTheEarlierFileHoldsThem();
    void theSameFileIsRefused_data();
    void theSameFileIsRefused();
    void repeatedRowsAreMarkedFilteredAndNotPosted();
    void overlapQuestionNamesPeriodsAndAnswersNo();
    void undoingAnImportForgetsTheFile();
    void autosaveKeepsWhatEachFileHeld();

  private:
    AppTestEnv m_env;
};

void TestAppDuplicates::duplicateRowsCountAsOftenAsTheEarlierFileHoldsThem_data()
{
    // Each file is a list of amounts of rows all dated 2025-06-02 with the
    // balance 500 (so equal amounts are the same movement).
    QTest::addColumn<QList<QList<int>>>("files");
    // The rows of all files are numbered through from 0: with {100, 200}, {100, 200} the second
    // file holds positions 2 and 3.
    QTest::addColumn<QList<int>>("expected"); // positions in file order
    QTest::newRow("a row twice in one file is two movements")
        << QList<QList<int>>{{100, 100}} << QList<int>{};
    QTest::newRow("a second file repeating the first")
        << QList<QList<int>>{{100, 200}, {100, 200}} << QList<int>{2, 3};
    // The two rows of the first file account for positions 2 and 3; position 4 has no counterpart
    // left and stays a movement of its own.
    QTest::newRow("a later file holds the row more often than the earlier one")
        << QList<QList<int>>{{100, 100}, {100, 100, 100}} << QList<int>{2, 3};
    QTest::newRow("a third copy repeats the first, not the second")
        << QList<QList<int>>{{100}, {100}, {100}} << QList<int>{1, 2};
    QTest::newRow("another amount is another movement") << QList<QList<int>>{{100}, {101}} << QList<int>{};
}

void TestAppDuplicates::duplicateRowsCountAsOftenAsTheEarlierFileHoldsThem()
{
    QFETCH(QList<QList<int>>, files);
    QFETCH(QList<int>, expected);
    Transactions rows;
    std::vector<int> numbers;
    for (int file = 0; file < files.size(); ++file) {
        for (int amount : files[file]) {
            // Date, balance and narration are the same in every row, so the amount alone decides
            // whether two rows match.
            rows.push_back(
                make_row(QStringLiteral("2025-06-02"), amount, 0.0, 500.0, 0.0, QStringLiteral("x")));
            // Runs parallel to `rows`: numbers[i] is the file that row i came from, which is how a
            // repeat inside one file is told from a repeat across files.
            numbers.push_back(file);
        }
    }
    const QSet<int> found = statement_document::_duplicate_rows(rows, numbers);
    QCOMPARE(found, QSet<int>(expected.begin(), expected.end()));
}

void TestAppDuplicates::theSameFileIsRefused_data()
{
    // With false the second file meets a statement already in the document; with true both arrive
    // in one import, so the first must be known before the second is judged.
    QTest::addColumn<bool>("one_import"); // both files chosen together
    QTest::addColumn<QString>("second_name");
    QTest::newRow("imported again") << false << "june.csv";
    QTest::newRow("a copy under another name") << false << "june (1).csv";
    QTest::newRow("chosen twice in one import") << true << "june (1).csv";
}

void TestAppDuplicates::theSameFileIsRefused()
{
    QFETCH(bool, one_import);
    QFETCH(QString, second_name);
    const Transactions june = month(QDate(2025, 6, 1), 50000.0, 4, QStringLiteral("jun"));
    const QString first = m_env.file(QStringLiteral("june.csv"));
    const QString second = m_env.file(second_name);
    QVERIFY(write_file(first, statement_bytes(june)));
    // In the "imported again" case both names are the same, so this writes the same bytes over the
    // first file.
    QVERIFY(write_file(second, statement_bytes(june)));

    TestWindow window;
    window->set_statement_readers(csv_readers());
    if (one_import) {
        QVERIFY(import_sheets(window, {first, second}));
    } else {
        QVERIFY(import_sheets(window, {first}));
        QCOMPARE(int(window->transactions().size()), 4);
        QVERIFY(import_sheets(window, {second}));
    }
    // Four rows on either road: the refused file adds none, not even rows marked duplicate.
    QCOMPARE(int(window->transactions().size()), 4);
    const QString refusal = QStringLiteral("%1: already imported as june.csv.").arg(second_name);
    QVERIFY2(window->status().contains(refusal), qPrintable(window->status()));
    const ShownMessage& told = window.prompts->messages.last();
    QCOMPARE(told.title, QStringLiteral("Already imported"));
    QVERIFY(told.text.startsWith(refusal));
    QCOMPARE(window->file_names(), QStringList{QStringLiteral("june.csv")});
}

void TestAppDuplicates::repeatedRowsAreMarkedFilteredAndNotPosted()
{
    TestWindow window;
    const Transactions may = month(QDate(2025, 5, 1), 50000.0, 3, QStringLiteral("may"));
    // June opens on May's closing balance, 50000 - 100 - 200 - 300 = 49400, so the two statements
    // form one unbroken chain.
    const Transactions june = month(QDate(2025, 6, 1), may.back().balance, 4, QStringLiteral("jun"));
    // The bank's download of the same June: other bytes, other words, the
    // same movements.
    Transactions download = june;
    // Only the narration changes. Date, amounts and balance stay, so the marks expected below
    // depend on a match that does not look at the narration.
    for (core::Transaction& row : download)
        row.narration = QStringLiteral("again ") + row.narration;
    window->_append_files({ImportedFile{"may.pdf", may, "h-may"}, ImportedFile{"jun.pdf", june, "h-jun"}},
                          {});
    window->_append_files({ImportedFile{"jun.xlsx", download, "h-jun-xlsx"}}, {});
    QCOMPARE(int(window->transactions().size()), 11);
    QCOMPARE(window->document()->duplicates().size(), 4);
    QVERIFY2(window->status().contains(
                 QStringLiteral("4 row(s) repeat rows of another statement: marked duplicate, not posted.")),
             qPrintable(window->status()));
    // The marks fall on the copy imported later; June's own rows stay unmarked and are the ones to
    // post.
    for (int row : window->document()->duplicates())
        QVERIFY(window->transactions()[size_t(row)].narration.startsWith(QLatin1String("again ")));
    // Marked in the grid, wherever the view is sorted.
    window->model()->sort(3, Qt::DescendingOrder);
    // After the sort a view row is no longer the transaction's index, so tag and colour are
    // checked against the row that source_row gives.
    for (int view = 0; view < window->model()->rowCount(); ++view) {
        const int row = window->model()->source_row(view);
        const bool repeated =
            window->transactions()[size_t(row)].narration.startsWith(QLatin1String("again"));
        QCOMPARE(window->model()->tag(view) == QLatin1String("duplicate"), repeated);
        QCOMPARE(window->model()->index(view, 1).data(Qt::BackgroundRole).value<QBrush>().color() ==
                     QColor(app::DUPLICATE_ROW_BG),
                 repeated);
    }
    // The lists compared below are in import order, so the sort has to be taken off first.
    window->model()->sort(-1);
    // The filter shows them alone.
    window->set_duplicate_filter(true);
    // The filter was set from code, and the check box has to follow it.
    QVERIFY(window->findChild<QCheckBox*>(QStringLiteral("duplicates_only"))->isChecked());
    QCOMPARE(shown_rows(window), (QStringList{"again jun 0", "again jun 1", "again jun 2", "again jun 3"}));
    window->set_duplicate_filter(false);
    QCOMPARE(shown_rows(window).size(), 11);
    // Posting and the Tally file leave them out; the rest is safe to post.
    QCOMPARE(narrations(window->_postable_transactions().first),
             narrations(Transactions(may.begin(), may.end())) + narrations(june));
    // The copy starts at 49300 while June ends at 48400, so the 11 rows read straight through do
    // not form one chain; the check must still raise nothing.
    QVERIFY(window->_unsafe_posting_issues().empty());
}

void TestAppDuplicates::overlapQuestionNamesPeriodsAndAnswersNo()
{
    TestWindow window;
    const Transactions june = month(QDate(2025, 6, 1), 50000.0, 4, QStringLiteral("jun"));
    // The hashes h1 and h2 differ, so the second file is let in and its rows are marked as
    // repeats. With equal hashes it would be refused and there would be no overlap to ask about.
    window->_append_files({ImportedFile{"jun.pdf", june, "h1"}}, {});
    window->_append_files({ImportedFile{"jun-download.pdf", june, "h2"}}, {});
    window.prompts->yes_no_answers = {false};
    window->send_to_tally();
    const ShownMessage& asked = window.prompts->messages.last();
    QCOMPARE(asked.title, QStringLiteral("Send to TallyPrime"));
    QVERIFY2(asked.text.startsWith(QStringLiteral("Send 4 voucher row(s) to TallyPrime now?")),
             qPrintable(asked.text));
    // month() dates its rows two days apart, so four rows from 1 June end on 7 June.
    QVERIFY2(
        asked.text.contains(QStringLiteral("jun-download.pdf (2025-06-01 to 2025-06-07, 4 rows) overlaps "
                                           "jun.pdf (2025-06-01 to 2025-06-07, 4 rows).")),
        qPrintable(asked.text));
    QVERIFY(asked.text.contains(QStringLiteral("4 row(s) repeat rows of another statement")));
    QCOMPARE(window.prompts->yes_no_preselected.last(), UserPrompts::Preselected::No);
    // The queued answer was No, so no worker may have been started.
    QVERIFY(!window->is_busy());

    // Statements that follow one another keep Yes under Enter.
    TestWindow plain;
    plain->_append_files({ImportedFile{"jun.pdf", june, "h1"}}, {});
    plain.prompts->yes_no_answers = {false};
    plain->send_to_tally();
    QCOMPARE(plain.prompts->yes_no_preselected.last(), UserPrompts::Preselected::Yes);
    QVERIFY(!plain.prompts->messages.last().text.contains(QStringLiteral("overlaps")));
}

void TestAppDuplicates::undoingAnImportForgetsTheFile()
{
    TestWindow window;
    const Transactions june = month(QDate(2025, 6, 1), 50000.0, 4, QStringLiteral("jun"));
    window->_append_files({ImportedFile{"jun.pdf", june, "h1"}}, {});
    // The import is one undo step that takes back both the rows and the record of the file; if the
    // record stayed, the second import of h1 below would be refused.
    window->undo_stack()->undo();
    QVERIFY(window->transactions().empty());
    QVERIFY(window->document()->imported_as("h1").isEmpty());
    window->_append_files({ImportedFile{"jun.pdf", june, "h1"}}, {});
    QCOMPARE(int(window->transactions().size()), 4);
    QCOMPARE(window->document()->imported_as("h1"), QStringLiteral("jun.pdf"));
    // A file whose bytes are not known is never taken for another.
    window->_append_files({ImportedFile{"other.pdf", month(QDate(2025, 7, 1), 1000.0, 2, "jul"), {}}}, {});
    QCOMPARE(int(window->transactions().size()), 6);
}

void TestAppDuplicates::autosaveKeepsWhatEachFileHeld()
{
    statement_document::StatementDocument document;
    const Transactions june = month(QDate(2025, 6, 1), 50000.0, 4, QStringLiteral("jun"));
    document.import_files({ImportedFile{"jun.pdf", june, "h1"}});
    // The trip goes through the JSON form, not just a copy of the saved state, so a field that is
    // not written or not read back is lost here and fails the checks below.
    const auto read = statement_document::_read_review(statement_document::_review_json(document.saved({})));
    // `read` is dereferenced below, so a review that could not be read has to end the test here.
    QVERIFY(read);
    statement_document::StatementDocument restored;
    restored.restore(*read);
    QCOMPARE(restored.imported_as("h1"), QStringLiteral("jun.pdf"));
    QStringList refused;
    // The restored document refuses by hash: the name copy.pdf is new, but h1 is known from before
    // the save. The return value is 0 and the reason comes back through `refused`.
    QCOMPARE(restored.import_files({ImportedFile{"copy.pdf", june, "h1"}}, {}, &refused), 0);
    QCOMPARE(refused, QStringList{QStringLiteral("copy.pdf: already imported as jun.pdf.")});
}

QTEST_MAIN(TestAppDuplicates)
#include "test_app_duplicates.moc"
