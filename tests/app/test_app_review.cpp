// A review that reads by period: files imported in any order kept in date
// order and checked file by file, the view sorted without touching what is
// posted, rows edited, added and confirmed by hand, and every step undone
// and redone; also the About box, a refresh with nothing listening, and the
// window on small screens. What keeps the work from being lost is in
// test_app_review_safekeeping.cpp.
#include "app/app_constants.h"
#include "app/internal.h"
#include "app/purchase_invoice_form.h"
#include "app/row_editor.h"
#include "review_fixture.h"
#include "window_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTcpServer>
#include <QUndoStack>

using app::BankToTallyApp;
using app::ImportedFile;
using core::Transactions;

namespace {

// The balance after the last row, passed as the next month's opening so that consecutive months
// form one running balance. The rows must not be empty, since back() on an empty list is
// undefined.
double closing(const Transactions& rows)
{
    return rows.back().balance;
}

} // namespace

class TestAppReview : public QObject
{
    Q_OBJECT

  private slots:
    // QtTest calls init() before each test function and again before each data row, so a state
    // left by one run does not reach the next.
    void init() { m_env.reset(); }

    // Widget-free: the order and the check.
    void periodsInAnyOrder_data();
    // QtTest pairs this slot with the _data slot of the same name and runs it once for each row
    // that slot adds. Renaming one without the other breaks the pair, and QFETCH then finds no
    // data.
    void periodsInAnyOrder();
    void gapAndOverlapAreOneWarningEach_data();
    void gapAndOverlapAreOneWarningEach();
    void mismatchInsideAFileIsRed();
    void sameDayKeepsEachFilesOrder();

    // The window.
    void juneThenMayIsNotRed();
    void sortingTheViewKeepsPostingOrder();
    void editedDateMovesTheRow();
    void rowAddedByHandJoinsItsStatement();
    void amountMarkClearsWhenConfirmed();
    void sideMarkClearsWhenConfirmed();
    void aboutShowsTheVersion();
    void refreshWithNothingListening();
    void undoAndRedoEveryStep();
    void fitsASmallScreen_data();
    void fitsASmallScreen();
    void ledgerColumnShowsAt1024();
    void fileMenuHoldsTheFileCommands();
    void messagesKeepWhatTheStatusCannot();

  private:
    // One environment lives as long as the test object and is shared by its tests, which is why
    // init() has to reset it.
    AppTestEnv m_env;
};

void TestAppReview::periodsInAnyOrder_data()
{
    QTest::addColumn<QList<int>>("import_order"); // months 0 (April), 1 (May), 2 (June)
    QTest::addColumn<bool>("june_newest_first");
    QTest::newRow("in order") << QList<int>{0, 1, 2} << false;
    QTest::newRow("June then May then April") << QList<int>{2, 1, 0} << false;
    QTest::newRow("May, June, then April") << QList<int>{1, 2, 0} << false;
    // The one case that also turns June round before it is added, so the order inside a file and
    // the order between files are both put to the test.
    QTest::newRow("June printed newest first, imported first") << QList<int>{2, 0, 1} << true;
}

// Joins three months in the import order, asks _date_order for the arrangement, then checks the
// result as a list of files and as one list. April opens at 50,000 and its debits of 100 to 500
// take it to 48,500; May closes at 47,000 and June at 45,500.
void TestAppReview::periodsInAnyOrder()
{
    QFETCH(QList<int>, import_order);
    QFETCH(bool, june_newest_first);
    const Transactions april = month(QDate(2025, 4, 1), 50000.0, 5, QStringLiteral("apr"));
    const Transactions may = month(QDate(2025, 5, 1), closing(april), 5, QStringLiteral("may"));
    Transactions june = month(QDate(2025, 6, 1), closing(may), 5, QStringLiteral("jun"));
    const Transactions months[] = {april, may, june};
    Transactions rows;
    std::vector<int> files;
    for (int m : import_order) {
        // A copy, because the months are const and June may be reversed below.
        Transactions part = months[m];
        if (m == 2 && june_newest_first) {
            std::reverse(part.begin(), part.end());
            app::_time_forward(part); // as the import does
        }
        rows.insert(rows.end(), part.begin(), part.end());
        // files runs parallel to rows: one entry per row, holding the month number and not the
        // place in the import. That number is also the index into the list of names given to
        // _check_periods, so the names stay right whatever the import order.
        files.insert(files.end(), part.size(), m);
    }
    // The result holds positions in rows, not rows. With June, May, April imported, June sits at 0
    // to 4, May at 5 to 9 and April at 10 to 14, so the order wanted is 10 to 14, 5 to 9, 0 to 4.
    const std::vector<int> order = app::_date_order(rows, files);
    Transactions arranged;
    std::vector<int> arranged_files;
    for (int i : order) {
        arranged.push_back(rows[size_t(i)]);
        // The file numbers have to go through the same order as the rows; otherwise a row would be
        // checked as part of another file.
        arranged_files.push_back(files[size_t(i)]);
    }
    Transactions expected = april;
    expected.insert(expected.end(), may.begin(), may.end());
    expected.insert(expected.end(), june.begin(), june.end());
    QCOMPARE(narrations(arranged), narrations(expected));
    const app::PeriodCheck check =
        app::_check_periods(arranged, arranged_files, {"apr.pdf", "may.pdf", "jun.pdf"});
    QVERIFY(check.warnings.isEmpty());
    QVERIFY2(check.gaps.isEmpty(), qPrintable(check.gaps.join(QLatin1Char('\n'))));
    // The whole list in date order is one running balance.
    QVERIFY(core::balance_mismatches(arranged).empty());
}

void TestAppReview::gapAndOverlapAreOneWarningEach_data()
{
    // The second file always bears the name jul.pdf; only its first date and its opening balance
    // change between the cases.
    QTest::addColumn<QDate>("second_start");
    QTest::addColumn<double>("second_opening"); // May closes at 48,500.00
    QTest::addColumn<QString>("warning_start");
    // The first debit of 100 takes the opening 36,155.00 down to 36,055.00, which is the balance
    // the message quotes: the figure printed on July's first row, not the opening before it.
    QTest::newRow("June missing between May and July")
        << QDate(2025, 7, 1) << 36155.0
        << "Gap between may.pdf (closing balance 48,500.00 on 2025-05-09) and "
           "jul.pdf (first balance 36,055.00 on 2025-07-01)";
    // Five rows two days apart, starting on 1 May, end on 9 May, so both files cover exactly the
    // same days.
    QTest::newRow("the same month twice")
        << QDate(2025, 5, 1) << 50000.0 << "jul.pdf (2025-05-01 to 2025-05-09) overlaps";
}

// The later file is imported first here, so a message that names the files in date order cannot
// come from the import order alone.
void TestAppReview::gapAndOverlapAreOneWarningEach()
{
    QFETCH(QDate, second_start);
    QFETCH(double, second_opening);
    QFETCH(QString, warning_start);
    const Transactions may = month(QDate(2025, 5, 1), 50000.0, 5, QStringLiteral("may"));
    const Transactions second = month(second_start, second_opening, 5, QStringLiteral("jul"));
    Transactions rows = second;
    rows.insert(rows.end(), may.begin(), may.end());
    // The first five rows are the second file, number 1 in the list of names, and the next five
    // are May, number 0.
    std::vector<int> files(5, 1);
    files.insert(files.end(), 5, 0);
    const std::vector<int> order = app::_date_order(rows, files);
    Transactions arranged;
    std::vector<int> arranged_files;
    for (int i : order) {
        arranged.push_back(rows[size_t(i)]);
        arranged_files.push_back(files[size_t(i)]);
    }
    const app::PeriodCheck check = app::_check_periods(arranged, arranged_files, {"may.pdf", "jul.pdf"});
    // A break between two files belongs to neither file's rows, so it marks no row red and shows
    // up in gaps alone.
    QVERIFY(check.warnings.isEmpty());
    // One message for the pair of files, even where all five days of one are also in the other.
    QCOMPARE(check.gaps.size(), 1);
    // Only the start of the message is compared, so the wording after it may change without
    // failing the test.
    QVERIFY2(check.gaps[0].startsWith(warning_start), qPrintable(check.gaps[0]));
}

void TestAppReview::mismatchInsideAFileIsRed()
{
    const Transactions may = month(QDate(2025, 5, 1), 50000.0, 5, QStringLiteral("may"));
    Transactions june = month(QDate(2025, 6, 1), closing(may), 5, QStringLiteral("jun"));
    // June runs 48,400, 48,200, 47,900, 47,500, 47,000. With 47,910 in the third place, 48,200
    // less 300 no longer gives that row, and 47,910 less 400 no longer gives the next.
    june[2].balance += 10.0; // rows 2 and 3 of June no longer follow
    Transactions rows = may;
    rows.insert(rows.end(), june.begin(), june.end());
    std::vector<int> files(5, 0);
    files.insert(files.end(), 5, 1);
    const app::PeriodCheck check = app::_check_periods(rows, files, {"may.pdf", "jun.pdf"});
    // Indexes count through the whole list: May fills 0 to 4, so June's rows 2 and 3 are 7 and 8.
    // The rest of June still follows and stays unmarked.
    QCOMPARE(check.warnings, (QSet<int>{7, 8}));
    QVERIFY(check.gaps.isEmpty());
}

// Covers the two cases where dates alone give the wrong order: several rows on one day, and a date
// that was misread.
void TestAppReview::sameDayKeepsEachFilesOrder()
{
    // Three movements on one day, printed newest first: taken backwards.
    Transactions rows = {
        make_row("2025-05-02", 10, 0, 970, 0, "third"), make_row("2025-05-02", 10, 0, 980, 0, "second"),
        make_row("2025-05-02", 10, 0, 990, 0, "first"), make_row("2025-05-01", 0, 1000, 1000, 0, "open")};
    // The dates cannot tell the three rows of 2 May apart. A stable sort by date would leave them
    // as third, second, first, while the balances 990, 980, 970 show that the list has to be
    // turned round whole.
    app::_time_forward(rows);
    QCOMPARE(narrations(rows), (QStringList{"open", "first", "second", "third"}));
    // A file keeps its own order, even where a misread date is out of step:
    // that order is the one its running balance follows.
    Transactions misread = {make_row("2025-05-01", 0, 1000, 1000, 0, "open"),
                            make_row("2025-05-12", 10, 0, 990), make_row("2025-05-02", 10, 0, 980),
                            make_row("2025-05-03", 10, 0, 970)};
    // The balances 1000, 990, 980, 970 already follow, so this list must stay as it is. Sorted by
    // date, the row of 12 May would go last and 1000 would be followed by 980 after a debit of
    // only 10.
    app::_time_forward(misread);
    const std::vector<int> files(4, 0);
    QCOMPARE(app::_date_order(misread, files), (std::vector<int>{0, 1, 2, 3}));
    // This would also go red if _time_forward had turned the list round, since 970 less 10 is not
    // 980.
    QVERIFY(app::_check_periods(misread, files, {"may.pdf"}).warnings.isEmpty());
}

// The same ordering seen through the window, with two separate imports. May's fifteen debits take
// 50,000 down to 38,000, where June opens, so the 29 rows make one running balance once May stands
// first.
void TestAppReview::juneThenMayIsNotRed()
{
    TestWindow window;
    const Transactions may = month(QDate(2025, 5, 1), 50000.0, 15, QStringLiteral("may"));
    const Transactions june = month(QDate(2025, 6, 1), closing(may), 14, QStringLiteral("jun"));
    window->_append_files({ImportedFile{"jun.pdf", june}}, {QStringLiteral("PDF text")});
    window->_append_files({ImportedFile{"may.xlsx", may}}, {QStringLiteral("Excel")});
    QCOMPARE(int(window->transactions().size()), 29);
    QVERIFY(window->balance_warning_indexes().isEmpty());
    QVERIFY(window->period_warnings().isEmpty());
    QCOMPARE(window->transactions().front().narration, QStringLiteral("may 0"));
    QCOMPARE(window->transactions().back().narration, QStringLiteral("jun 13"));
    // The count is that of the last import, 15, and not of the 29 rows now in the list; the method
    // named is the one passed with that import.
    QCOMPARE(window->status(), QStringLiteral("Imported 15 transactions using Excel. Review before export."));
    QVERIFY(window->_unsafe_posting_issues().empty());
    // The rows are posted as they stand: in date order.
    QCOMPARE(narrations(window->_postable_transactions().first), narrations(window->transactions()));

    // August after June, July missing: one warning, no red row.
    const Transactions august = month(QDate(2025, 8, 1), closing(june) - 999.0, 4, QStringLiteral("aug"));
    // August opens 999 below June's close, so the missing month shows in the balance as well as in
    // the dates.
    window->_append_files({ImportedFile{"aug.pdf", august}}, {QStringLiteral("PDF text")});
    QVERIFY(window->balance_warning_indexes().isEmpty());
    QCOMPARE(window->period_warnings().size(), 1);
    QVERIFY(window->status().startsWith(
        QStringLiteral("Imported 4 transactions using PDF text. Review before export. "
                       "Gap between jun.pdf")));
    // A gap between statements is told to the user but is not counted among the posting issues.
    QVERIFY(window->_unsafe_posting_issues().empty());
}

// The sort belongs to the view. The window's own list keeps its date order, so a row number in the
// grid has to be translated before a row is edited or deleted.
void TestAppReview::sortingTheViewKeepsPostingOrder()
{
    TestWindow window;
    const Transactions may = month(QDate(2025, 5, 1), 50000.0, 6, QStringLiteral("may"));
    window->_append_files({ImportedFile{"may.pdf", may}}, {});
    const QStringList date_order = narrations(window->transactions());
    app::TransactionTableModel* model = window->model();
    QHeaderView* header = window->grid()->horizontalHeader();
    QVERIFY(window->grid()->isSortingEnabled());
    // With sorting enabled, moving the header's indicator sorts the grid as a click on the heading
    // would. The six debits run from 100 to 600, so the last row of May comes to the top.
    header->setSortIndicator(3, Qt::DescendingOrder); // Debit, largest first
    QCOMPARE(model->data(model->index(0, 1)).toString(), QStringLiteral("may 5"));
    QCOMPARE(model->data(model->index(0, 3)).toString(), QStringLiteral("600.00"));
    QCOMPARE(narrations(window->transactions()), date_order);
    QCOMPARE(narrations(window->_postable_transactions().first), date_order);
    // Editing and deleting act on the row the user sees.
    window.select({0});
    window->edit_selected();
    auto* editor = window->findChild<app::RowEditor*>();
    QVERIFY(editor);
    QCOMPARE(editor->input(QStringLiteral("narration"))->text(), QStringLiteral("may 5"));
    editor->close();
    // The second row of the grid is "may 4", with its debit of 500; taken as an index into the
    // list, 1 would delete "may 1".
    window.select({1});
    window->delete_selected();
    QCOMPARE(int(window->transactions().size()), 5);
    QVERIFY(!narrations(window->transactions()).contains(QStringLiteral("may 4")));
    QCOMPARE(model->data(model->index(0, 1)).toString(), QStringLiteral("may 5"));
    // No sort: the date order again.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // Without a sort column the model falls back to the order of the list, not to the order last
    // shown.
    QCOMPARE(model->data(model->index(0, 1)).toString(), QStringLiteral("may 0"));
}

// June is imported first, yet after ordering May holds rows 0 to 3 and June rows 4 to 6; the row
// numbers selected below rely on this.
void TestAppReview::editedDateMovesTheRow()
{
    TestWindow window;
    const Transactions may = month(QDate(2025, 5, 1), 50000.0, 4, QStringLiteral("may"));
    const Transactions june = month(QDate(2025, 6, 1), closing(may), 3, QStringLiteral("jun"));
    window->_append_files({ImportedFile{"jun.pdf", june}, ImportedFile{"may.pdf", may}}, {});
    QCOMPARE(window->transactions().front().narration, QStringLiteral("may 0"));
    // A corrected date keeps the row in its place in its statement ...
    window.select({1});
    window->edit_selected();
    auto* editor = window->findChild<app::RowEditor*>();
    // Typed day first and stored as year-month-day. The move from 3 May to 4 May still leaves the
    // row between its neighbours of 1 and 5 May.
    editor->input(QStringLiteral("date"))->setText(QStringLiteral("04-05-2025"));
    editor->save_button()->click();
    QCOMPARE(window->transactions()[1].narration, QStringLiteral("may 1"));
    QCOMPARE(window->transactions()[1].date, QStringLiteral("2025-05-04"));
    QVERIFY(window->balance_warning_indexes().isEmpty());
    // ... and a statement whose period changes moves as a whole: June's
    // first date typed as April puts June before May.
    window.select({4});
    window->edit_selected();
    editor = nullptr;
    // The first editor may still be a child of the window after its save, so findChild could
    // return that one. Only the visible editor is the one just opened.
    for (auto* candidate : window->findChildren<app::RowEditor*>())
        if (candidate->isVisible())
            editor = candidate;
    QVERIFY(editor);
    // The editor takes the year-first form as well as the day-first one used above.
    editor->input(QStringLiteral("date"))->setText(QStringLiteral("2025-04-30"));
    editor->save_button()->click();
    // Only one of June's three rows has an April date, but the file now starts on 30 April, before
    // May's first day, and its rows stay together.
    QCOMPARE(window->transactions().front().narration, QStringLiteral("jun 0"));
    QCOMPARE(window->model()->data(window->model()->index(0, 1)).toString(), QStringLiteral("jun 0"));
}

void TestAppReview::rowAddedByHandJoinsItsStatement()
{
    TestWindow window;
    Transactions may = month(QDate(2025, 5, 1), 50000.0, 4, QStringLiteral("may"));
    // Copied before the erase, because its balance is typed back in below. The row is that of 5
    // May: debit 300, balance 49,400.
    const core::Transaction missing = may[2];
    may.erase(may.begin() + 2);
    window->_append_files({ImportedFile{"may.pdf", may}}, {});
    // Without that row 49,700 is followed by 49,000 after a debit of 400, which should leave
    // 49,300; so the row now at index 2 is red.
    QCOMPARE(window->balance_warning_indexes(), (QSet<int>{2}));
    window->add_row();
    auto* editor = window->findChild<app::RowEditor*>();
    editor->input(QStringLiteral("date"))->setText(QStringLiteral("05/05/2025"));
    editor->input(QStringLiteral("narration"))->setText(QStringLiteral("typed"));
    editor->input(QStringLiteral("debit"))->setText(QStringLiteral("300"));
    // The balance goes in as formatted text, so the editor has to read back the form the program
    // itself writes.
    editor->input(QStringLiteral("balance"))->setText(app::_indian_amount(missing.balance));
    editor->save_button()->click();
    // The date alone places the new row, between 3 May and 7 May, and with its balance the chain
    // closes again.
    QCOMPARE(narrations(window->transactions()), (QStringList{"may 0", "may 1", "typed", "may 3"}));
    QVERIFY(window->balance_warning_indexes().isEmpty());
    // The typed row takes the file number of the statement it falls in. As a file of its own it
    // would be checked apart from May, and the gap in May would remain.
    QCOMPARE(window->row_files(), (std::vector<int>{0, 0, 0, 0}));
}

void TestAppReview::amountMarkClearsWhenConfirmed()
{
    TestWindow window;
    Transactions rows = month(QDate(2025, 5, 1), 50000.0, 3, QStringLiteral("may"));
    // The mark is a suffix of the source text, after the file name; there is no separate flag, so
    // clearing it means shortening the text.
    rows[1].source = QStringLiteral("scan.pdf") + core::AMOUNT_FROM_BALANCE_MARK;
    window->_append_files({ImportedFile{"scan.pdf", rows}}, {});
    QCOMPARE(int(window->_unsafe_posting_issues().size()), 1);
    // A row without the mark has nothing to confirm.
    window.select({0});
    window->edit_selected();
    auto* plain = window->findChild<app::RowEditor*>();
    // The editor has this check box only for a row that carries the mark, so callers must expect a
    // null pointer.
    QVERIFY(!plain->amount_check());
    plain->close();
    // Waits until the closed editor is really gone, so that the findChild below cannot return the
    // one for row 0.
    QTRY_VERIFY(!window->findChild<app::RowEditor*>());

    window.select({1});
    window->edit_selected();
    auto* editor = window->findChild<app::RowEditor*>();
    QVERIFY(editor->amount_check());
    QVERIFY(!editor->amount_check()->isChecked());
    editor->save_button()->click(); // saved unchecked: the mark stays
    QVERIFY(window->transactions()[1].source.endsWith(core::AMOUNT_FROM_BALANCE_MARK));
    // Nothing is selected anew: row 1 has to stay selected through the save.
    window->edit_selected();
    QTRY_VERIFY(window->findChild<app::RowEditor*>());
    editor = window->findChild<app::RowEditor*>();
    editor->amount_check()->setChecked(true);
    editor->save_button()->click();
    // Confirming takes off the suffix and leaves the file name, and the posting issue goes with
    // it.
    QCOMPARE(window->transactions()[1].source, QStringLiteral("scan.pdf"));
    QVERIFY(window->_unsafe_posting_issues().empty());
}

// A side no figure proves is a warning the user clears once checked; it
// never stops a posting.
void TestAppReview::sideMarkClearsWhenConfirmed()
{
    TestWindow window;
    Transactions rows = month(QDate(2025, 5, 1), 50000.0, 3, QStringLiteral("may"));
    rows[0].source = QStringLiteral("apr.pdf") + core::SIDE_UNPROVEN_MARK;
    window->_append_files({ImportedFile{"apr.pdf", rows}}, {});
    // This is where the mark differs from the one on amounts, which counts as a posting issue:
    // here only the status line speaks of it.
    QVERIFY(window->_unsafe_posting_issues().empty());
    QVERIFY(window->status().contains(
        QStringLiteral("1 row(s) whose debit or credit no balance proves: check the marked Source.")));
    window.select({0});
    window->edit_selected();
    auto* editor = window->findChild<app::RowEditor*>();
    QVERIFY(editor->side_check());
    // The two marks have separate check boxes, so confirming a side cannot confirm an amount by
    // the way.
    QVERIFY(!editor->amount_check());
    editor->save_button()->click(); // saved unchecked: the mark stays
    QVERIFY(window->transactions()[0].source.endsWith(core::SIDE_UNPROVEN_MARK));
    window->edit_selected();
    QTRY_VERIFY(window->findChild<app::RowEditor*>());
    editor = window->findChild<app::RowEditor*>();
    editor->side_check()->setChecked(true);
    editor->save_button()->click();
    QCOMPARE(window->transactions()[0].source, QStringLiteral("apr.pdf"));
}

void TestAppReview::aboutShowsTheVersion()
{
    TestWindow window;
    QDialog* about = window->show_about_us();
    auto* version = about->findChild<QLabel*>(QStringLiteral("about_version"));
    QVERIFY(version);
    // QStringLiteral takes only a literal, so CORVANE_VERSION has to be defined with its quotes.
    // The next comparison ties APP_VERSION to the same macro, so the two cannot drift apart.
    QCOMPARE(version->text(), QStringLiteral("Version %1").arg(QStringLiteral(CORVANE_VERSION)));
    QCOMPARE(app::APP_VERSION, QStringLiteral(CORVANE_VERSION));
    about->close();
}

void TestAppReview::refreshWithNothingListening()
{
    TestWindow window;
    // A port nothing listens on: bound, then closed.
    int port = 0;
    {
        // Port 0 lets the system pick a free port. The probe closes at the end of this block, and
        // the number is kept for a connection that will be refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    window->findChild<QLineEdit*>(QStringLiteral("tally_port"))->setText(QString::number(port));
    // Connected before the refresh starts, or a quick failure could be signalled before anyone
    // counts it.
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    window->refresh_companies();
    QVERIFY(wait_for(finished, 1));
    QCOMPARE(window.prompts->messages.size(), 1);
    const QString text = window.prompts->messages[0].text;
    QVERIFY2(text.startsWith(QStringLiteral("Could not connect to TallyPrime")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("127.0.0.1:%1").arg(port)), qPrintable(text));
    // A refused connection must not be reported as an answer that could not be read, which would
    // send the user looking in the wrong place.
    QVERIFY(!text.contains(QStringLiteral("Could not read the company")));
}

// Four steps go on the stack: import, edit, delete, clear. The narrations are noted after each of
// the first three, then the stack is walked down to the empty window and up again.
void TestAppReview::undoAndRedoEveryStep()
{
    TestWindow window;
    QUndoStack* undo = window->undo_stack();
    QVERIFY(!undo->canUndo());
    const Transactions may = month(QDate(2025, 5, 1), 50000.0, 4, QStringLiteral("may"));
    window->_append_files({ImportedFile{"may.pdf", may}}, {});
    const QStringList imported = narrations(window->transactions());
    // Edit row 1's narration.
    window.select({1});
    window->edit_selected();
    auto* editor = window->findChild<app::RowEditor*>();
    editor->input(QStringLiteral("narration"))->setText(QStringLiteral("edited"));
    editor->save_button()->click();
    const QStringList edited = narrations(window->transactions());
    // Delete two rows.
    window.select({2, 3});
    // Deleting several rows asks first; the answer has to be in place before the call.
    window.prompts->yes_no_answers = {true};
    window->delete_selected();
    const QStringList deleted = narrations(window->transactions());
    QCOMPARE(deleted, (QStringList{"may 0", "edited"}));
    // Clear.
    window.prompts->yes_no_answers = {true};
    window->clear();
    // One entry per action, however many rows it touched: the import of four rows and the deletion
    // of two count once each.
    QCOMPARE(undo->count(), 4);
    QCOMPARE(undo->undoText(), QStringLiteral("Clear"));

    // states[i] is the list after i steps, so states[0] is the empty window. Undoing the Clear
    // leads to states[3], and the fourth undo to states[0].
    const QList<QStringList> states = {{}, imported, edited, deleted};
    for (int i = 3; i >= 0; --i) {
        undo->undo();
        QCOMPARE(narrations(window->transactions()), states[i]);
        // The grid's model and the file numbers must come back together with the rows; a list of
        // another length would pair rows with the wrong statement.
        QCOMPARE(window->model()->rowCount(), int(states[i].size()));
        QCOMPARE(window->row_files().size(), size_t(states[i].size()));
    }
    QVERIFY(!undo->canUndo());
    for (int i = 1; i <= 3; ++i) {
        undo->redo();
        QCOMPARE(narrations(window->transactions()), states[i]);
    }
    // The fourth redo is the Clear itself, which has no entry in states because it leaves nothing.
    undo->redo();
    QVERIFY(window->transactions().empty());
    // Undoing the Clear brings back unsaved work, which Clear asks for again.
    undo->undo();
    QVERIFY(window->has_unsaved_rows());
    // The window's shortcuts reach the same steps.
    bool found = false;
    for (const QAction* action : window->actions())
        found = found || action->shortcuts().contains(QKeySequence(QKeySequence::Undo));
    QVERIFY(found);
    // So do the Edit menu's entries, named after the step they undo.
    QMenu* edit = nullptr;
    for (QAction* menu : window->menuBar()->actions())
        edit = menu->text() == QStringLiteral("&Edit") ? menu->menu() : edit;
    QVERIFY(edit);
    QCOMPARE(edit->actions().size(), 2);
    // The Clear has just been undone, so the next step to undo is the deletion, and the entry
    // names it with its row count.
    QCOMPARE(edit->actions()[0]->text(), QStringLiteral("&Undo Delete 2 row(s)"));
    edit->actions()[0]->trigger();
    QCOMPARE(narrations(window->transactions()), edited);
    QVERIFY(edit->actions()[1]->isEnabled());
}

void TestAppReview::fitsASmallScreen_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1600x1000") << QSize(1600, 1000);
    QTest::newRow("1024x700") << QSize(1024, 700);
    QTest::newRow("the 980x600 minimum") << QSize(980, 600);
}

// Checks the main window and the purchase form at the same size. The size is set again after the
// window has maximised itself, since that would undo the first resize.
void TestAppReview::fitsASmallScreen()
{
    QFETCH(QSize, size);
    TestWindow window;
    window->show();
    window->setWindowState(Qt::WindowNoState);
    window->resize(size);
    app::PurchaseInvoiceForm* form = window->open_purchase_invoice_form();
    // The window maximises itself once it has started; a busy machine may
    // take longer than any fixed wait to get there, so the test waits for it.
    QTRY_VERIFY(window->windowState() & Qt::WindowMaximized);
    window->setWindowState(Qt::WindowNoState);
    window->resize(size);
    form->resize(size);
    // The window system may apply a new size later than the call, so the size is waited for before
    // anything is measured.
    QTRY_COMPARE(window->size(), size);
    QTRY_COMPARE(form->size(), size);
    QCoreApplication::processEvents(); // the layouts at the new sizes
    for (QWidget* top : {static_cast<QWidget*>(window.window.get()), static_cast<QWidget*>(form)}) {
        QCOMPARE(top->size(), size);
        // No button is narrower than its text needs, and none reaches past the window.
        for (QPushButton* button : top->findChildren<QPushButton*>()) {
            // Hidden buttons have no layout to judge, and a button in another window below this
            // one would be measured against the wrong rectangle.
            if (!button->isVisibleTo(top) || button->window() != top)
                continue;
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
            // A button's own position is relative to its parent, so it is mapped to the top window
            // before the rectangles are compared.
            const QRect on_window(button->mapTo(top, QPoint(0, 0)), button->size());
            QVERIFY2(top->rect().contains(on_window), qPrintable(button->text()));
        }
    }
    // Every purchase grid heading fits its column.
    QHeaderView* header = form->grid()->horizontalHeader();
    for (int i = 0; i < header->count(); ++i)
        QVERIFY(form->grid()->columnWidth(i) >= header->sectionSizeHint(i));
}

void TestAppReview::ledgerColumnShowsAt1024()
{
    TestWindow window;
    window->_append_files(
        {ImportedFile{"may.pdf", month(QDate(2025, 5, 1), 50000.0, 30, QStringLiteral("may"))}}, {});
    window->show();
    QTRY_VERIFY(window->windowState() & Qt::WindowMaximized);
    window->setWindowState(Qt::WindowNoState);
    window->resize(1024, 700);
    QTRY_COMPARE(window->size(), QSize(1024, 700));
    QCoreApplication::processEvents();
    QTableView* grid = window->grid();
    // The right edge of the Ledger column in the viewport's coordinates. Within the viewport's
    // width, the column is seen whole without scrolling sideways.
    const int right =
        grid->columnViewportPosition(app::LEDGER_COLUMN) + grid->columnWidth(app::LEDGER_COLUMN);
    QVERIFY2(right <= grid->viewport()->width(),
             qPrintable(QStringLiteral("Ledger ends at %1 of %2").arg(right).arg(grid->viewport()->width())));
    // A long narration is cut with "..." and whole in its tooltip.
    const QModelIndex narration = window->model()->index(0, 1);
    QCOMPARE(narration.data(Qt::ToolTipRole).toString(), window->transactions()[0].narration);
    QCOMPARE(grid->textElideMode(), Qt::ElideRight);
    // The notice under the settings speaks the user's language.
    const QLabel* notice = window->findChild<QLabel*>(QStringLiteral("notice"));
    QVERIFY(notice);
    QVERIFY(!notice->text().contains(QStringLiteral("Not Accepting")));
}

void TestAppReview::fileMenuHoldsTheFileCommands()
{
    TestWindow window;
    QMenu* file = window->file_menu();
    QVERIFY(file);
    QCOMPARE(window->menuBar()->actions().first()->menu(), file);
    QStringList entries;
    // Each entry becomes its text, a space and its shortcut, so one without a shortcut, such as
    // Recent Files, ends in a space. This lets a single comparison cover names, order, separators
    // and keys.
    for (const QAction* action : file->actions())
        entries.append(action->isSeparator() ? QStringLiteral("--")
                                             : action->text() + QLatin1Char(' ') +
                                                   action->shortcut().toString(QKeySequence::PortableText));
    QCOMPARE(entries,
             (QStringList{"&Import PDF... Ctrl+O", "Import &Excel/CSV... Ctrl+Shift+O", "&Recent Files ",
                          "--", "Export &CSV... Ctrl+Shift+C", "Export E&xcel... Ctrl+Shift+E",
                          "Export &Tally XML... Ctrl+Shift+X", "--", "&Quit Ctrl+Q"}));
    // Each key belongs to the menu alone: a button with the same key would
    // make it ambiguous.
    for (const QPushButton* button : window->findChildren<QPushButton*>())
        QVERIFY2(button->shortcut() != QKeySequence(Qt::CTRL | Qt::Key_O), qPrintable(button->text()));
    // Triggering the entry must reach the PDF file dialog; the title it asks for is recorded and
    // compared.
    file->actions().first()->trigger();
    QCOMPARE(window.prompts->file_titles, QStringList{QStringLiteral("Select bank statement PDF")});

    // Recent Files: the statements imported last, newest first.
    const QString path = m_env.file(QStringLiteral("recent.csv"));
    QVERIFY(write_file(path, "Date,Narration,Debit,Credit,Balance\n01/05/2025,Opening,0,100,100\n"));
    QSignalSpy finished(window.window.get(), &BankToTallyApp::worker_finished);
    // The bar of an earlier posting does not stay through this import.
    window->set_progress(100, QStringLiteral("Posted: 40/40 vouchers"));
    window->import_excel_files({path});
    // Read straight after the call and before the wait, so the old text has to be gone as the
    // import starts, not when it ends.
    QCOMPARE(window->progress_text(), QString());
    QVERIFY(wait_for(finished, 1));
    // value(0) gives an empty string for an empty list, so a missing entry fails the comparison
    // instead of reading out of range.
    QCOMPARE(window->recent_files().value(0), QFileInfo(path).absoluteFilePath());
    QMenu* recent = window->findChild<QMenu*>(QStringLiteral("recent_menu"));
    QVERIFY(recent);
    QCOMPARE(recent->actions().value(0)->data().toString(), QFileInfo(path).absoluteFilePath());
    // Quit closes the window, asking first for rows neither posted nor exported.
    window->show();
    // The row just imported has not been posted or exported, so quitting asks; a yes lets the
    // window close.
    window.prompts->yes_no_answers = {true};
    file->actions().last()->trigger();
    QVERIFY(!window->isVisible());
}

void TestAppReview::messagesKeepWhatTheStatusCannot()
{
    TestWindow window;
    const Transactions june = month(QDate(2025, 6, 1), 50000.0, 4, QStringLiteral("jun"));
    window->_append_files({ImportedFile{"jun.pdf", june, "h1"}}, {});
    QPushButton* messages = window->findChild<QPushButton*>(QStringLiteral("messages"));
    QVERIFY(messages);
    // With nothing to tell, the button is hidden. isVisibleTo is used because the window itself is
    // not shown in this test.
    QVERIFY(!messages->isVisibleTo(window.window.get()));
    window->_append_files(
        {ImportedFile{"jun-again.pdf", june, "h2"}, ImportedFile{"jun-copy.pdf", june, "h1"}}, {});
    // Two messages come from jun-again.pdf, the overlap and the four repeated rows, and one from
    // the copy that was refused.
    QCOMPARE(window->messages().size(), 3);
    QVERIFY(window->messages()[0].startsWith(
        QStringLiteral("jun-again.pdf (2025-06-01 to 2025-06-07) overlaps")));
    QVERIFY(window->messages()[1].startsWith(QStringLiteral("4 row(s) repeat rows of another statement")));
    QCOMPARE(window->messages()[2], QStringLiteral("jun-copy.pdf: already imported as jun.pdf."));
    QVERIFY(messages->isVisibleTo(window.window.get()));
    QCOMPARE(messages->text(), QStringLiteral("Messages (3)"));
    // The status line holds all of it, shown cut and whole in its tooltip.
    QVERIFY(window->status().endsWith(QStringLiteral("jun-copy.pdf: already imported as jun.pdf.")));
    messages->click();
    QCOMPARE(window.prompts->messages.last().title, QStringLiteral("Messages"));
    QCOMPARE(window.prompts->messages.last().text, window->messages().join(QStringLiteral("\n\n")));
    window.prompts->yes_no_answers = {true};
    // Clearing the rows also drops the messages about them, and the button goes with the last one.
    window->clear();
    QVERIFY(window->messages().isEmpty());
    QVERIFY(!messages->isVisibleTo(window.window.get()));
}

// Supplies main() with an application object and runs the private slots. The moc file has to be
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestAppReview)
#include "test_app_review.moc"
