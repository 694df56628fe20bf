// The grid, the row editor, delete and clear, and the narration presets with
// their file.
#include "app/app_constants.h"
#include "app/internal.h"
#include "app/row_editor.h"
#include "app/transaction_model.h"
#include "app_test_env.h"

#include <QAction>
#include <QBrush>
#include <QColor>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

using app::BankToTallyApp;
using app::RowEditor;
using core::Transactions;

namespace {

// Closed editors can still be children of the window, so only a visible one counts. With several
// open it returns the first one found, which is why deletedRowCannotBeSaved() looks for its second
// editor itself.
RowEditor* open_editor(const TestWindow& window)
{
    const QList<RowEditor*> editors = window->findChildren<RowEditor*>();
    for (RowEditor* editor : editors) {
        if (editor->isVisible())
            return editor;
    }
    return nullptr;
}

// Replaces the whole text of one field. Nothing reaches the rows until the save button is clicked.
void type(RowEditor* editor, const char* column, const QString& text)
{
    editor->input(QString::fromLatin1(column))->setText(text);
}

// Flattens the menu into plain texts so that one comparison covers order, separators and disabled
// entries: a separator becomes "--" and a disabled entry gets " (off)" added.
QStringList menu_texts(const TestWindow& window)
{
    QStringList texts;
    for (const QAction* action : window->narration_menu()->actions())
        texts.append(action->isSeparator()
                         ? QStringLiteral("--")
                         : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
    return texts;
}

QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, since the application folder or the older documents folder may
// not exist yet. True means that all bytes were taken; the file is closed when the function
// returns, before the program reads it.
bool write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestAppGrid : public QObject
{
    Q_OBJECT

  private slots:
    // Runs before each test and each data row, so rows of one table do not share files.
    void init() { m_env.reset(); }

    void rowsTagsAndTexts();
    void editTurnsRowAndNextRed();
    // Qt Test runs amountInputs() once for each row that amountInputs_data() adds, and pairs the
    // other _data slots with their tests in the same way.
    void amountInputs_data();
    void amountInputs();
    void dateInputs_data();
    void dateInputs();
    void indianAmounts_data();
    void indianAmounts();
    void savingUnchangedRowRounds();
    void addRow();
    void editorFollowsItsRow();
    void deletedRowCannotBeSaved();
    void deleteSelected();
    void selectionFollowsTheKeyboard();
    void deletingRowsOutOfViewAsks();
    void bothSidesAreRefused();
    void everyRowTheAuditRefusesIsRed();
    void blockedExportShowsTheFirstRow();
    void clearEmptiesTheGrid();

    void presetsFileFormat();
    void loadPresets_data();
    void loadPresets();
    void addPresets();
    void deletePresets();
    void legacyPresets();
    void failedSave();

  private:
    // Works out the path on each call, so it follows the application folder that the environment
    // has at that moment.
    QString presets_file() const
    {
        return QDir(m_env.app_dir()).filePath(QStringLiteral("narration_items.json"));
    }
    AppTestEnv m_env;
};

void TestAppGrid::rowsTagsAndTexts()
{
    TestWindow window;
    Transactions rows = balanced_rows(4);
    rows[2].balance = 12.0; // rows 2 and 3 no longer follow
    // The balance of row 1 is recalculated from row 0 and the new debit, so this row still
    // follows. Row 2 then gets a balance that does not fit, and row 3 breaks with it because its
    // own balance was built on the old one.
    rows[1].debit = 1234567.891;
    rows[1].balance = rows[0].balance - rows[1].debit;
    rows[2].balance = -50.5;
    window->_append_transactions(rows, {QStringLiteral("PDF text")});
    app::TransactionTableModel* model = window->model();
    QCOMPARE(model->rowCount(), 4);
    // Rows take turns between two stripes, counted from 0. A warning replaces the stripe, so rows
    // 2 and 3 have the same tag although one is even and the other odd.
    QCOMPARE(model->tag(0), QStringLiteral("evenrow"));
    QCOMPARE(model->tag(1), QStringLiteral("oddrow"));
    QCOMPARE(model->tag(2), QStringLiteral("balance_warning"));
    QCOMPARE(model->tag(3), QStringLiteral("balance_warning"));
    QCOMPARE(model->data(model->index(0, 0), Qt::BackgroundRole).value<QBrush>().color(), QColor("#f7fbff"));
    QCOMPARE(model->data(model->index(1, 0), Qt::BackgroundRole).value<QBrush>().color(), QColor("#eef6fb"));
    QCOMPARE(model->data(model->index(2, 0), Qt::BackgroundRole).value<QBrush>().color(), QColor("#ffd6d6"));
    // Amounts are shown in Indian grouping.
    QCOMPARE(model->data(model->index(1, 3)).toString(), QStringLiteral("12,34,567.89"));
    // Columns 3, 4 and 5 are debit, credit and balance. They always show two decimals, so -50.5
    // appears as "-50.50" and an unused side as "0.00".
    QCOMPARE(model->data(model->index(2, 5)).toString(), QStringLiteral("-50.50"));
    QCOMPARE(model->data(model->index(1, 4)).toString(), QStringLiteral("0.00"));
    // The flag is tested with & because the alignment value may also carry a vertical part.
    QVERIFY(model->data(model->index(1, 3), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    QVERIFY(model->data(model->index(1, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft);
    QVERIFY(model->headerData(5, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
            Qt::AlignRight);
    // Row numbers in the vertical header start at 0, like the indexes of the transactions.
    QCOMPARE(model->headerData(3, Qt::Vertical).toString(), QStringLiteral("3"));
}

void TestAppGrid::editTurnsRowAndNextRed()
{
    TestWindow window;
    window->_append_transactions(balanced_rows(4), {});
    QVERIFY(window->balance_warning_indexes().isEmpty());
    window.select({1});
    window->edit_selected();
    RowEditor* editor = open_editor(window);
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), QStringLiteral("Edit Transaction"));
    // The editor must leave the main window usable: other tests delete and clear rows while one is
    // open.
    QVERIFY(!editor->isModal());
    QCOMPARE(editor->input(QStringLiteral("debit"))->text(), QStringLiteral("10.00"));
    // Connected after the editor has opened, so that only changes from the save onwards are
    // counted.
    QSignalSpy changed(window->model(), &QAbstractItemModel::dataChanged);
    type(editor, "balance", QStringLiteral("99999.00"));
    editor->save_button()->click();
    // A balance is checked against the row before it. The new value breaks row 1 against row 0 and
    // row 2 against row 1, while row 3 still fits row 2, which was not touched.
    QCOMPARE(window->balance_warning_indexes(), (QSet<int>{1, 2}));
    QCOMPARE(window->model()->tag(1), QStringLiteral("balance_warning"));
    QCOMPARE(window->model()->tag(2), QStringLiteral("balance_warning"));
    QCOMPARE(window->model()->tag(3), QStringLiteral("oddrow"));
    QVERIFY(!changed.isEmpty());
    QVERIFY(!editor->isVisible());
}

// `stored` is the number kept in the row and `shown` the text in the grid. Refused inputs use
// neither, so those columns hold fillers.
void TestAppGrid::amountInputs_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("shown");
    // Grouped digits are read as the grid shows them (Indian or thousands).
    QTest::newRow("thousands separator") << "1,000" << true << 1000.0 << "1,000.00";
    // In Indian grouping the last group has three digits and those before it two, so 126456.25 is
    // written 1,26,456.25. Western grouping is read as the same number, but the grid shows it in
    // the Indian form again.
    QTest::newRow("Indian lakh") << "1,26,456.25" << true << 126456.25 << "1,26,456.25";
    QTest::newRow("eighteen thousand") << "18,000" << true << 18000.0 << "18,000.00";
    QTest::newRow("western grouping") << "126,456.25" << true << 126456.25 << "1,26,456.25";
    QTest::newRow("negative grouped") << "-1,26,456" << true << -126456.0 << "-1,26,456.00";
    // Commas are not simply dropped. "12,34" would turn into 1234, but its last group has two
    // digits instead of three, so it is refused. The same rule catches a comma typed as a decimal
    // point, as in "100,5".
    QTest::newRow("commas out of place") << "12,34" << false << 0.0 << "";
    QTest::newRow("comma as decimal point") << "100,5" << false << 0.0 << "";
    QTest::newRow("comma in the decimals") << "1,000.5,0" << false << 0.0 << "";
    QTest::newRow("plain") << "1000" << true << 1000.0 << "1,000.00";
    // An empty field counts as zero, while a field holding only blanks is refused. Row 1 has no
    // credit either, so this also shows that the editor saves a row with both sides at zero.
    QTest::newRow("empty is zero") << "" << true << 0.0 << "0.00";
    QTest::newRow("blanks only") << "   " << false << 0.0 << "";
    QTest::newRow("blanks around") << " 12.5 " << true << 12.5 << "12.50";
    QTest::newRow("words") << "ten" << false << 0.0 << "";
    // Qt's own number parsing accepts "nan" and "inf", so a successful conversion is not enough
    // and these two need a refusal of their own.
    QTest::newRow("not a number") << "nan" << false << 0.0 << "";
    QTest::newRow("infinite") << "inf" << false << 0.0 << "";
}

void TestAppGrid::amountInputs()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(double, stored);
    QFETCH(QString, shown);
    TestWindow window;
    window->_append_transactions(balanced_rows(2), {});
    // A copy taken before the edit, so a refused save can be compared with the row's real earlier
    // value.
    const core::Transaction before = window->transactions()[1];
    window.select({1});
    window->edit_selected();
    RowEditor* editor = open_editor(window);
    type(editor, "debit", typed);
    editor->save_button()->click();
    // A refusal must lose nothing: the editor stays open with the typed text as it was, and the
    // row keeps its old debit.
    if (!accepted) {
        QCOMPARE(window.prompts->messages.size(), 1);
        QCOMPARE(window.prompts->messages[0].title, QStringLiteral("Invalid amount"));
        QCOMPARE(window.prompts->messages[0].text,
                 QStringLiteral("Debit, credit and balance must be numbers."));
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->input(QStringLiteral("debit"))->text(), typed);
        QCOMPARE(window->transactions()[1].debit, before.debit);
    } else {
        QVERIFY(window.prompts->messages.isEmpty());
        QCOMPARE(window->transactions()[1].debit, stored);
        QCOMPARE(window->model()->data(window->model()->index(1, 3)).toString(), shown);
    }
}

// For inputs that cannot be read as a date, `stored` is the typed text without the blanks around
// it. That is what the reader hands back, and the editor then refuses it.
void TestAppGrid::dateInputs_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("dashes") << "02-04-2025"
                            << "2025-04-02";
    QTest::newRow("slashes") << "02/04/2025"
                             << "2025-04-02";
    QTest::newRow("dots, one digit") << " 2.4.2025 "
                                     << "2025-04-02";
    QTest::newRow("already stored form") << "2025-04-02"
                                         << "2025-04-02";
    // The form is right but April has 30 days, so the text comes back unchanged instead of rolling
    // over to 1 May.
    QTest::newRow("no such day: refused") << "31/04/2025"
                                          << "31/04/2025";
    QTest::newRow("words: refused") << "2 April"
                                    << "2 April";
    QTest::newRow("blank: refused") << "  "
                                    << "";
}

void TestAppGrid::dateInputs()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    // The reader is tested alone first and then through the editor, so a failure shows which of
    // the two is at fault.
    QCOMPARE(app::_read_date_input(typed), stored);
    TestWindow window;
    window->_append_transactions(balanced_rows(2), {});
    window.select({1});
    window->edit_selected();
    RowEditor* editor = open_editor(window);
    type(editor, "date", typed);
    editor->save_button()->click();
    // Whether the expected text is a real ISO date decides which half of the test applies, so the
    // table needs no separate column for accepted or refused.
    if (!core::read_iso_date(stored)) {
        // The editor says why and stays open with what was typed.
        QCOMPARE(window.prompts->messages.size(), 1);
        QCOMPARE(window.prompts->messages[0].title, QStringLiteral("Row not saved"));
        // The message quotes the text it could not read. For a blank field there is nothing to
        // quote, so it asks for the date instead.
        QVERIFY2(window.prompts->messages[0].text.contains(stored.isEmpty() ? QStringLiteral("Enter the date")
                                                                            : stored),
                 qPrintable(window.prompts->messages[0].text));
        QVERIFY(editor->isVisible());
        QCOMPARE(window->transactions()[1].date, QStringLiteral("2025-01-01"));
        return;
    }
    QVERIFY(window.prompts->messages.isEmpty());
    bool found = false;
    // The row is looked up by its narration and not by index, so the check holds wherever the row
    // stands after its date has changed.
    for (const auto& row : window->transactions())
        found = found || (row.narration == QLatin1String("Row 1") && row.date == stored);
    QVERIFY(found);
}

void TestAppGrid::indianAmounts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("zero") << 0.0 << "0.00";
    QTest::newRow("hundreds") << 999.5 << "999.50";
    QTest::newRow("thousand") << 1000.0 << "1,000.00";
    QTest::newRow("lakh") << 126456.25 << "1,26,456.25";
    QTest::newRow("crore") << 123456789.0 << "12,34,56,789.00";
    QTest::newRow("negative") << -62500.0 << "-62,500.00";
    // Rounding has to come before grouping: 99999.996 first becomes 100000.00 and only then gets
    // its commas, which need one group more than the unrounded number.
    QTest::newRow("rounds up into a group") << 99999.996 << "1,00,000.00";
    // -0.001 rounds to zero, and the minus sign must go with it so that the grid never shows
    // "-0.00".
    QTest::newRow("tiny negative") << -0.001 << "0.00";
}

void TestAppGrid::indianAmounts()
{
    QFETCH(double, value);
    QFETCH(QString, shown);
    // The way back is compared with the value rounded to two decimals, not with the value itself.
    // For 99999.996 the editor can only read 100000.00, because the third decimal is no longer in
    // the text.
    QCOMPARE(app::_indian_amount(value), shown);
    // What the grid shows, the editor reads back.
    QCOMPARE(app::_read_amount_input(shown),
             std::optional<double>(QString::number(value, 'f', 2).toDouble()));
}

void TestAppGrid::savingUnchangedRowRounds()
{
    TestWindow window;
    Transactions rows = balanced_rows(2);
    // The editor's fields hold amounts as text with two decimals, so saving writes back rounded
    // numbers even when nothing was typed: 99989.996 turns into 99990.00.
    rows[1].debit = 10.005;
    rows[1].credit = 0.0;
    rows[1].balance = 99989.996;
    rows[1].raw = QStringLiteral("02/01/2025 Row 1 10.005 99989.996");
    rows[1].amount_hint = 10.005;
    rows[1].date = QStringLiteral("2025-01-01");
    window->_append_transactions(rows, {});
    window.select({1});
    window->edit_selected();
    open_editor(window)->save_button()->click();
    const core::Transaction& saved = window->transactions()[1];
    // The expected value takes the same route through text. 10.005 has no exact binary form, so a
    // rounded number written here by hand could be wrong.
    QCOMPARE(saved.debit, QString::number(10.005, 'f', 2).toDouble());
    QCOMPARE(saved.balance, 99990.00);
    // Any save through the editor empties `raw` and sets `amount_hint` to zero, even if no field
    // was changed.
    QCOMPARE(saved.raw, QString());
    QCOMPARE(saved.amount_hint, 0.0);
    QCOMPARE(saved.narration, QStringLiteral("Row 1"));
}

void TestAppGrid::addRow()
{
    TestWindow window;
    window->_append_transactions(balanced_rows(2), {});
    window->add_row();
    RowEditor* editor = open_editor(window);
    QVERIFY(editor && editor->is_new_row());
    // A new row starts without a date, so the user has to enter one, while its amounts start at
    // "0.00".
    QCOMPARE(editor->input(QStringLiteral("date"))->text(), QString());
    QCOMPARE(editor->input(QStringLiteral("credit"))->text(), QStringLiteral("0.00"));
    // The blanks around the date and the narration are removed on saving, so neither ends up in
    // the stored row.
    type(editor, "date", QStringLiteral(" 05/01/2025 "));
    type(editor, "narration", QStringLiteral("  Cash deposit  "));
    type(editor, "credit", QStringLiteral("500"));
    type(editor, "balance", QStringLiteral("100490"));
    editor->save_button()->click();
    QCOMPARE(int(window->transactions().size()), 3);
    QCOMPARE(window->model()->rowCount(), 3);
    // A day-first date is stored in the rows' own form.
    QCOMPARE(window->transactions()[2].date, QStringLiteral("2025-01-05"));
    QCOMPARE(window->transactions()[2].narration, QStringLiteral("Cash deposit"));
    QCOMPARE(window->transactions()[2].credit, 500.0);
}

void TestAppGrid::editorFollowsItsRow()
{
    TestWindow window;
    window->_append_transactions(balanced_rows(8), {});
    window.select({5});
    window->edit_selected();
    RowEditor* editor = open_editor(window);
    QCOMPARE(editor->input(QStringLiteral("narration"))->text(), QStringLiteral("Row 5"));
    // Deleting row 2 moves "Row 5" from index 5 to index 4. An editor that remembered only the
    // index would now write the reference into "Row 6".
    window.select({2});
    window->delete_selected();
    type(editor, "reference", QStringLiteral("CHQ 42"));
    editor->save_button()->click();
    // No message at all: one selected row was deleted without a question, and the save found its
    // row again.
    QVERIFY(window.prompts->messages.isEmpty());
    QCOMPARE(window->transactions()[4].narration, QStringLiteral("Row 5"));
    QCOMPARE(window->transactions()[4].reference, QStringLiteral("CHQ 42"));
}

void TestAppGrid::deletedRowCannotBeSaved()
{
    TestWindow window;
    window->_append_transactions(balanced_rows(6), {});
    window.select({5});
    window->edit_selected();
    RowEditor* editor = open_editor(window);
    // The row in the open editor is among the two deleted, so its save has nothing left to write
    // to.
    window.select({4, 5});
    // Deleting more than one unsaved row asks first.
    window.prompts->yes_no_answers = {true};
    window->delete_selected();
    QCOMPARE(int(window->transactions().size()), 4);
    editor->save_button()->click();
    // Questions are recorded in the same list as messages, so the delete question comes first and
    // the refusal second.
    QCOMPARE(window.prompts->messages.size(), 2);
    QCOMPARE(window.prompts->messages[0].title, QStringLiteral("Delete rows"));
    QCOMPARE(window.prompts->messages[1].title, QStringLiteral("Row changed"));
    QCOMPARE(window.prompts->messages[1].text,
             QStringLiteral(
                 "Selected transaction row is no longer available. Please reopen the row and try again."));
    // The editor stays open so that the typed values are not lost, and the refused save does not
    // add the row back as a new one.
    QVERIFY(editor->isVisible());
    QCOMPARE(int(window->transactions().size()), 4);

    // Clear takes every row away from an open editor as well.
    window.select({0});
    window->edit_selected();
    // The first editor is still visible at this point, so the new one is found by leaving the
    // first one out.
    RowEditor* second = nullptr;
    for (RowEditor* candidate : window->findChildren<RowEditor*>()) {
        if (candidate != editor && candidate->isVisible())
            second = candidate;
    }
    QVERIFY(second);
    window.prompts->yes_no_answers = {true};
    window->clear();
    second->save_button()->click();
    // The list keeps growing through the test: the delete question, the first refusal, the clear
    // question and the second refusal.
    QCOMPARE(window.prompts->messages.size(), 4);
    QCOMPARE(window.prompts->messages[2].title, QStringLiteral("Clear"));
    QCOMPARE(window.prompts->messages[3].title, QStringLiteral("Row changed"));
}

void TestAppGrid::deleteSelected()
{
    TestWindow window;
    window->_append_transactions(balanced_rows(10), {});
    window.select({2, 7});
    window.prompts->yes_no_answers = {true}; // more than one unsaved row: asked
    window->delete_selected();
    QCOMPARE(int(window->transactions().size()), 8);
    QCOMPARE(window->model()->rowCount(), 8);
    QStringList narrations;
    for (const auto& row : window->transactions())
        narrations.append(row.narration);
    QCOMPARE(narrations,
             (QStringList{"Row 0", "Row 1", "Row 3", "Row 4", "Row 5", "Row 6", "Row 8", "Row 9"}));
    // The rows after each gap no longer follow their new predecessor.
    QCOMPARE(window->balance_warning_indexes(), (QSet<int>{2, 6}));
    QCOMPARE(window->model()->headerData(7, Qt::Vertical).toString(), QStringLiteral("7"));

    // Nothing selected: nothing happens.
    window->grid()->selectionModel()->clearSelection();
    // Both commands must cope with an empty selection: no row is taken, and no editor opens.
    window->delete_selected();
    window->edit_selected();
    QCOMPARE(int(window->transactions().size()), 8);
    QVERIFY(!open_editor(window));
}

void TestAppGrid::selectionFollowsTheKeyboard()
{
    TestWindow window;
    window->_append_transactions(balanced_rows(40), {});
    window->show();
    // Clears a maximized state, which could otherwise keep resize() from setting the size the test
    // needs.
    window->setWindowState(Qt::WindowNoState);
    window->resize(1024, 700);
    QTableView* grid = window->grid();
    grid->setFocus();
    window.select({3});
    // NoUpdate moves the current cell without touching the selection, so both start on row 3.
    // Otherwise the keys would start from wherever the current cell happened to be.
    grid->selectionModel()->setCurrentIndex(window->model()->index(3, 0), QItemSelectionModel::NoUpdate);
    // The focus frame and the selection go to the last row together.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    const QModelIndexList selected = grid->selectionModel()->selectedRows();
    // Checks that row 3 was dropped from the selection. If only the focus moved, a delete would
    // take a row other than the one the user sees framed.
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), 39);
    QCOMPARE(grid->currentIndex().row(), 39);
    // F2 opens that row, and Delete takes that row, without a question: it is in view.
    window->edit_selected();
    RowEditor* editor = open_editor(window);
    QVERIFY(editor);
    QCOMPARE(editor->input(QStringLiteral("narration"))->text(), QStringLiteral("Row 39"));
    editor->close();
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(grid->selectionModel()->selectedRows().first().row(), 0);
    // Shift still extends the selection.
    QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    // Rows 0 and 1 are selected now: the plain move before it left row 0 as the starting point,
    // and Shift added the next row.
    QCOMPARE(grid->selectionModel()->selectedRows().size(), 2);
    // Tab leaves the grid for the next control.
    QVERIFY(!grid->tabKeyNavigation());
}

void TestAppGrid::deletingRowsOutOfViewAsks()
{
    TestWindow window;
    window->_append_transactions(balanced_rows(40), {});
    window->show();
    window->setWindowState(Qt::WindowNoState);
    window->resize(1024, 700);
    QTableView* grid = window->grid();
    // The layout is settled by the event loop, so this retries until the viewport has a real
    // height. Scrolling before that would say little about which rows are in view.
    QTRY_VERIFY(grid->viewport()->height() > 100);
    grid->scrollToBottom();
    QCoreApplication::processEvents();
    // The row is selected after scrolling to the end, so it lies above the visible part. This
    // single row must bring up the question that is otherwise skipped for one row in view.
    window.select({3});
    window.prompts->yes_no_answers = {false};
    window->delete_selected();
    QCOMPARE(int(window->transactions().size()), 40);
    // A reference into the list of messages, used only until the next prompt is shown, since
    // adding an entry may move the others.
    const ShownMessage& asked = window.prompts->messages.last();
    QCOMPARE(asked.title, QStringLiteral("Delete rows"));
    QVERIFY2(asked.text.contains(QStringLiteral("1 of them not in view")), qPrintable(asked.text));
    QVERIFY(asked.text.contains(QStringLiteral("Row 3")));
    // No is the button chosen beforehand, so pressing Enter without reading does not delete rows
    // the user cannot see.
    QCOMPARE(window.prompts->yes_no_preselected.last(), app::UserPrompts::Preselected::No);
    // A row hidden by a filter is out of view as well.
    window->set_duplicate_filter(true);
    window.select({39});
    window.prompts->yes_no_answers = {true};
    window->delete_selected();
    QCOMPARE(int(window->transactions().size()), 39);
    QVERIFY(window.prompts->messages.last().text.contains(QStringLiteral("Row 39")));
    // A row on screen goes without a question.
    window->set_duplicate_filter(false);
    // Pending events are handled both before and after scrolling, so the grid has laid out the
    // rows that came back and "in view" is judged by their real positions.
    QCoreApplication::processEvents();
    grid->scrollToBottom();
    QCoreApplication::processEvents();
    // Earlier prompts are still in the list, so the check is that the count does not grow. Row 38
    // is the last of the 39 remaining rows and therefore visible at the bottom.
    const qsizetype asked_before = window.prompts->messages.size();
    window.select({38});
    window->delete_selected();
    QCOMPARE(int(window->transactions().size()), 38);
    QCOMPARE(window.prompts->messages.size(), asked_before);
}

void TestAppGrid::bothSidesAreRefused()
{
    TestWindow window;
    window->_append_transactions(balanced_rows(2), {});
    window.select({1});
    window->edit_selected();
    RowEditor* editor = open_editor(window);
    // Row 1 already has a debit, so a credit of 5 fills both sides. Each amount is valid alone;
    // only the combination is refused, and the stored credit stays at zero.
    type(editor, "credit", QStringLiteral("5"));
    editor->save_button()->click();
    QCOMPARE(window.prompts->messages.size(), 1);
    QCOMPARE(window.prompts->messages[0].title, QStringLiteral("Row not saved"));
    QVERIFY(window.prompts->messages[0].text.startsWith(QStringLiteral("Debit and credit both have values")));
    QVERIFY(editor->isVisible());
    QCOMPARE(window->transactions()[1].credit, 0.0);
}

void TestAppGrid::everyRowTheAuditRefusesIsRed()
{
    TestWindow window;
    Transactions rows = balanced_rows(6);
    // Both zero: the audit refuses it, though the balance still follows.
    rows[4].debit = 0.0;
    rows[4].balance = rows[3].balance;
    // Row 5 is recalculated from row 4, so that the balances follow all the way down and the two
    // zero amounts are the only thing wrong.
    rows[5].balance = rows[4].balance - rows[5].debit;
    window->_append_transactions(rows, {});
    // This set holds only breaks in the running balance and stays empty here. The red tag covers
    // more than that, so the set alone does not tell which rows are red.
    QVERIFY(window->balance_warning_indexes().isEmpty());
    QCOMPARE(window->model()->tag(4), QStringLiteral("balance_warning"));
    QCOMPARE(window->model()->index(4, 0).data(Qt::BackgroundRole).value<QBrush>().color(),
             QColor(app::BALANCE_WARNING_BG));
    // Wherever it sorts.
    for (const auto& [column, order] :
         {std::pair{3, Qt::AscendingOrder}, std::pair{1, Qt::DescendingOrder}}) {
        window->model()->sort(column, order);
        // source_row() turns a row of the view into its index in the transactions. Comparing both
        // sides for each row proves that row 4 is red and also that no other row is.
        for (int view = 0; view < window->model()->rowCount(); ++view)
            QCOMPARE(window->model()->tag(view) == QLatin1String("balance_warning"),
                     window->model()->source_row(view) == 4);
    }
}

void TestAppGrid::blockedExportShowsTheFirstRow()
{
    TestWindow window;
    Transactions rows = balanced_rows(40);
    // Raising one balance by 7 breaks two rows: row 30 no longer fits row 29, and row 31 no longer
    // fits row 30.
    rows[30].balance += 7.0; // rows 30 and 31 no longer follow
    window->_append_transactions(rows, {});
    window->show();
    window->resize(1024, 700);
    QTableView* grid = window->grid();
    grid->scrollToTop();
    // Sorting makes the order in the view independent of the order of the transactions, so an
    // index passed on without conversion would be noticed.
    window->model()->sort(5, Qt::AscendingOrder); // the view sorted by balance
    window->export_tally();
    QCOMPARE(window.prompts->messages.last().title, QStringLiteral("Unsafe extraction blocked"));
    QVERIFY(window.prompts->messages.last().text.contains(QStringLiteral("Fix the highlighted rows")));
    const QModelIndexList selected = grid->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    // "First" means first among the transactions and not the topmost red row in the sorted view.
    // The view row has to be mapped back before it is compared with 30.
    QCOMPARE(window->model()->source_row(selected.first().row()), 30);
    QCOMPARE(window->model()->tag(selected.first().row()), QStringLiteral("balance_warning"));
    // The position is relative to the visible area and negative for a row scrolled off the top.
    // Both edges are checked, so the whole row must be in view and not just a strip of it.
    const int top = grid->rowViewportPosition(selected.first().row());
    QVERIFY(top >= 0 && top + grid->rowHeight(selected.first().row()) <= grid->viewport()->height());
}

void TestAppGrid::clearEmptiesTheGrid()
{
    TestWindow window;
    Transactions rows = balanced_rows(3);
    // Gives the set of warnings something to hold, so finding it empty after the clear means
    // something.
    rows[1].balance = 1.0;
    window->_append_transactions(rows, {});
    window->set_progress(40, QStringLiteral("Posted: 10/25 vouchers"));
    window.prompts->yes_no_answers = {true}; // the rows were never exported: asked
    window->clear();
    QVERIFY(window->transactions().empty());
    QVERIFY(window->balance_warning_indexes().isEmpty());
    QCOMPARE(window->model()->rowCount(), 0);
    QCOMPARE(window->status(), QStringLiteral("Ready. Import a bank statement PDF."));
    // Clearing resets the rows and the status line but not the progress bar, which goes on showing
    // what was last reported about posting.
    QCOMPARE(window->progress_value(), 40);
    QCOMPARE(window->progress_text(), QStringLiteral("Posted: 10/25 vouchers"));
}

void TestAppGrid::presetsFileFormat()
{
    // An empty list is written as "[]" on one line. Otherwise each entry has its own line with two
    // blanks in front, and nothing follows the closing bracket.
    QCOMPARE(app::_narration_items_json({}), QByteArray("[]"));
    QCOMPARE(app::_narration_items_json(
                 {QStringLiteral("ATM"), QStringLiteral("नकद जमा"), QStringLiteral("say \"hi\" \\ now")}),
             QByteArray("[\n  \"ATM\",\n  \"") + QStringLiteral("नकद जमा").toUtf8() +
                 QByteArray("\",\n  \"say \\\"hi\\\" \\\\ now\"\n]"));
}

// A file of the wrong shape or with broken JSON gives an empty list instead of an error.
void TestAppGrid::loadPresets_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("object") << QByteArray("{\"items\": [\"a\"]}") << QStringList();
    QTest::newRow("not json") << QByteArray("[\"a\",") << QStringList();
    // Numbers, null and blank texts are skipped. The rest is trimmed before duplicates are looked
    // for, so "x" and " x " leave a single entry.
    QTest::newRow("mixed entries") << QByteArray("[1, \"   \", \"x\", \" x \", null]") << QStringList{"x"};
    // Loading keeps the order of the file and the first of two equal entries. Sorting comes with
    // adding, as addPresets() shows.
    QTest::newRow("order kept") << QByteArray("[\"neft\", \"ATM\", \"neft\", \"Cash\"]")
                                << QStringList{"neft", "ATM", "Cash"};
}

void TestAppGrid::loadPresets()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, expected);
    // The file has to be there before the window is created, because the window reads its presets
    // while starting up.
    QVERIFY(write_file(presets_file(), file));
    TestWindow window;
    QCOMPARE(window->narration_items(), expected);
}

void TestAppGrid::addPresets()
{
    TestWindow window;
    // With nothing saved the menu still has a disabled line in place of the presets. It disappears
    // as soon as there is a real entry.
    QCOMPARE(menu_texts(window),
             (QStringList{"Add Narration", "Delete Narration", "--", "No saved narration (off)"}));
    window.prompts->text_answers = {QStringLiteral("neft"), QStringLiteral(" Cash Deposit "),
                                    QStringLiteral("ATM")};
    for (int i = 0; i < 3; ++i)
        window->add_narration_item();
    QCOMPARE(window.prompts->asked[0].title, QStringLiteral("Add Narration"));
    QCOMPARE(window.prompts->asked[0].label, QStringLiteral("Enter narration item to save:"));
    // The entries were added in the order neft, Cash Deposit, ATM; the list is kept sorted and the
    // blanks around "Cash Deposit" are gone.
    QCOMPARE(window->narration_items(), (QStringList{"ATM", "Cash Deposit", "neft"}));
    QCOMPARE(window->status(), QStringLiteral("Saved narration item: ATM"));
    window.prompts->text_answers = {QStringLiteral("cash deposit")};
    window->add_narration_item();
    // Duplicates are compared with upper and lower case kept apart, so "cash deposit" is saved
    // beside "Cash Deposit".
    QCOMPARE(window->narration_items(), (QStringList{"ATM", "Cash Deposit", "cash deposit", "neft"}));
    QCOMPARE(read_all(presets_file()),
             QByteArray("[\n  \"ATM\",\n  \"Cash Deposit\",\n  \"cash deposit\",\n  \"neft\"\n]"));
    QCOMPARE(menu_texts(window), (QStringList{"Add Narration", "Delete Narration", "--", "ATM",
                                              "Cash Deposit", "cash deposit", "neft"}));

    // Three ways to add nothing: a duplicate, a blank text and a cancelled prompt. The first two
    // are explained to the user and the cancel is silent, which makes two messages.
    window.prompts->text_answers = {QStringLiteral("ATM"), QStringLiteral("   "), std::nullopt};
    for (int i = 0; i < 3; ++i)
        window->add_narration_item();
    QCOMPARE(window.prompts->messages.size(), 2);
    QCOMPARE(window.prompts->messages[0].title, QStringLiteral("Already exists"));
    QCOMPARE(window.prompts->messages[0].text, QStringLiteral("This narration item is already saved."));
    QCOMPARE(window.prompts->messages[1].title, QStringLiteral("No text entered"));
    QCOMPARE(window.prompts->messages[1].text, QStringLiteral("Enter narration text to save."));
    QCOMPARE(window->narration_items().size(), 4);

    // Choosing a preset only says so.
    const QList<QAction*> actions = window->narration_menu()->actions();
    // Index 4 is the second preset: the two commands and the separator take 0 to 2, and "ATM" is
    // at 3.
    actions[4]->trigger();
    QCOMPARE(window->status(), QStringLiteral("Selected narration item: Cash Deposit"));
    QCOMPARE(int(window->transactions().size()), 0);
}

void TestAppGrid::deletePresets()
{
    TestWindow window;
    // With an empty list there is nothing to choose from, so a message takes the place of the
    // selection prompt.
    window->delete_narration_item();
    QCOMPARE(window.prompts->messages.size(), 1);
    QCOMPARE(window.prompts->messages[0].title, QStringLiteral("No saved narration"));
    QCOMPARE(window.prompts->messages[0].text, QStringLiteral("There are no narration items to delete."));

    // The first window has already read its empty list, so the new file is only noticed by a
    // second window created after it.
    QVERIFY(write_file(presets_file(), "[\"ATM\", \"neft\"]"));
    TestWindow loaded;
    // The answers are used in order: the first call is cancelled and must leave the list alone,
    // the second one deletes "neft".
    loaded.prompts->choice_answers = {std::nullopt, QStringLiteral("neft")};
    loaded->delete_narration_item();
    QCOMPARE(loaded->narration_items(), (QStringList{"ATM", "neft"}));
    QCOMPARE(loaded.prompts->asked[0].title, QStringLiteral("Delete Narration"));
    QCOMPARE(loaded.prompts->asked[0].label, QStringLiteral("Select narration item to delete:"));
    QCOMPARE(loaded.prompts->choice_items, (QStringList{"ATM", "neft"}));
    loaded->delete_narration_item();
    QCOMPARE(loaded->narration_items(), QStringList{QStringLiteral("ATM")});
    QCOMPARE(loaded->status(), QStringLiteral("Deleted narration item: neft"));
    QCOMPARE(read_all(presets_file()), QByteArray("[\n  \"ATM\"\n]"));
}

void TestAppGrid::legacyPresets()
{
    const QString legacy =
        QDir::home().filePath(QStringLiteral("Documents/Harrowell Pdf to Tally/narration_items.json"));
    // The entries are deliberately out of order, so the test can tell a list that was only read
    // from one that was sorted and saved.
    QVERIFY(write_file(legacy, "[\"Cash Withdrawal\", \"ATM\"]"));
    TestWindow window;
    QCOMPARE(window->narration_items(), (QStringList{"Cash Withdrawal", "ATM"}));
    // Reading the older file must not write the new one. That happens only with the first change,
    // which saves the older entries together with the added one.
    QVERIFY(!QFileInfo::exists(presets_file()));
    window.prompts->text_answers = {QStringLiteral("NEFT")};
    window->add_narration_item();
    QCOMPARE(read_all(presets_file()), QByteArray("[\n  \"ATM\",\n  \"Cash Withdrawal\",\n  \"NEFT\"\n]"));
    // The older file is a source to read from and is never rewritten, so it still has its own
    // order and format.
    QCOMPARE(read_all(legacy), QByteArray("[\"Cash Withdrawal\", \"ATM\"]"));
    // From now on the application-folder file is the one read.
    QVERIFY(write_file(legacy, "[\"Other\"]"));
    TestWindow again;
    QCOMPARE(again->narration_items(), (QStringList{"ATM", "Cash Withdrawal", "NEFT"}));
    // This file lies under the home folder. Left there, it would supply presets to later tests
    // that expect an empty list.
    QFile::remove(legacy);
}

void TestAppGrid::failedSave()
{
    TestWindow window;
    // A folder where the file should be: the write cannot succeed.
    QVERIFY(QDir().mkpath(presets_file()));
    // The folder stands under the very name of the presets file, so opening it for writing fails
    // without any change to permissions.
    window.prompts->text_answers = {QStringLiteral("ATM")};
    window->add_narration_item();
    QCOMPARE(window.prompts->messages.size(), 1);
    QCOMPARE(window.prompts->messages[0].title, QStringLiteral("Narration save failed"));
    // Only the beginning is compared: the fixed sentence, the path and a blank line. What comes
    // after it is the reason for the failure, whose wording can differ between systems.
    QVERIFY(window.prompts->messages[0].text.startsWith(
        QStringLiteral("Could not save narration list in application folder:\n") + presets_file() +
        QStringLiteral("\n\n")));
    // The entry stays in the list in memory and the status line still reports it, so it can be
    // used in this session although the file was not written.
    QCOMPARE(window->narration_items(), QStringList{QStringLiteral("ATM")});
    QCOMPARE(window->status(), QStringLiteral("Saved narration item: ATM"));
    // Removes the folder again, so that it does not block the presets file for whatever runs next.
    QDir(presets_file()).removeRecursively();
}

// The test slots are found through Qt's meta-object data, which the .moc file included below
// provides for this class.
QTEST_MAIN(TestAppGrid)
#include "test_app_grid.moc"
