// Each row's own ledger in the window: the Ledger column, rules on import,
// the Ledger Rules dialog (answered through the prompts), a ledger set by
// hand, the filter of rows on the default ledger, and learning from the
// simulator over real HTTP.
#include "app/app_constants.h"
#include "app/internal.h"
#include "app/ledger_rules_dialog.h"
#include "app_test_env.h"
#include "support/sim_fixture.h"
#include "tally_export/tally_export.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QTableWidget>
#include <QUndoStack>

using app::ImportedFile;
using core::LedgerFrom;
using core::Transaction;
using core::Transactions;

namespace {

// A May statement: money out to suppliers and the ATM, a customer's cheque in.
Transactions may_rows()
{
    // Amounts are debit, then credit, with exactly one non-zero per line. The tests address these
    // rows by index: 0 ACME transfer, 1 ATM withdrawal, 2 GUPTA cheque (the only credit), 3 UPI to
    // SHARMA ELEC. Reordering or inserting a line breaks nearly every expectation below.
    const struct
    {
        const char* date;
        const char* narration;
        double debit;
        double credit;
    } lines[] = {
        {"2025-05-02", "NEFT-HDFC0000123-ACME TRADERS-N122250012345", 12000, 0},
        {"2025-05-05", "ATM CASH WDL 1234 MG ROAD", 10000, 0},
        {"2025-05-09", "BY CLG CHQ 004512 GUPTA ENTERPRISES", 0, 48000},
        {"2025-05-12", "UPI/DR/412345678901/SHARMA ELEC/okaxis", 2360.5, 0},
    };
    Transactions rows;
    double balance = 200000;
    for (const auto& line : lines) {
        // The running balance is kept consistent with the amounts: from 200000 it goes to 188000,
        // 178000, 226000 and 223639.5.
        balance += line.credit - line.debit;
        Transaction row = make_row(QString::fromUtf8(line.date), line.debit, line.credit, balance, 0.0,
                                   QString::fromUtf8(line.narration));
        row.source = QStringLiteral("may.pdf");
        rows.push_back(row);
    }
    return rows;
}

// Writes the rules file that belongs to no company. A window moves it to the company last used
// when it starts, so call this before constructing TestWindow. A failed QVERIFY here returns from
// this helper only; the calling test carries on. The file is flushed and closed when the QFile
// goes out of scope.
void write_rules(const char* json)
{
    QFile file(app::LEDGER_RULES_FILE());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json);
}

// Text the Ledger column displays, tag included. The row is a view row, which matches the index
// into transactions() only while the grid is unsorted.
QString cell(const TestWindow& window, int row)
{
    return window->model()->index(row, app::LEDGER_COLUMN).data().toString();
}

// Waits until the spy holds count signals in total since it was created, not count new ones, so a
// second job on the same spy waits for 2. The wait runs in slices of 200 ms, which keeps the event
// loop turning, and gives up after 60 seconds with false.
bool wait_for(QSignalSpy& finished, int count)
{
    QElapsedTimer timer;
    timer.start();
    while (finished.size() < count && timer.elapsed() < 60000)
        finished.wait(200);
    return finished.size() >= count;
}

} // namespace

// Each test drives a real window or dialog, with its questions answered from queues in the fake
// prompts, and then checks the rows, the files on disk and the status text. Tests that need
// TallyPrime start the simulator on its own port and point the window at it.
class TestAppLedgers : public QObject
{
    Q_OBJECT

  private slots:
    // Qt Test runs this before every test function and again before every data row. Rules, choices
    // and company folders left on disk would otherwise give ledgers to the next test's rows, which
    // expects to start on the default ledger.
    void init()
    {
        m_env.reset();
        QFile::remove(app::LEDGER_RULES_FILE());
        QFile::remove(app::LEDGER_CHOICES_FILE());
        QDir(app::COMPANIES_DIR()).removeRecursively();
    }
    void ruleTextOfANarration_data();
    void ruleTextOfANarration();
    void ledgerColumnShowsWhereFrom();
    void ledgerSetByHandIsOneUndoStepAndRemembered();
    void rulesDialogSavesAndApplies();
    void makeARuleFromThisRow();
    void filterShowsRowsOnTheDefaultLedger();
    void learnsFromTallyAndPostsContraByGroup();
    void noVoucherNoLearnedRow();
    void rulesDialogEnterEscapeAddAndMove();
    void rulesAndChoicesAreTheCompanys();
    void rulesDialogCopiesAnotherCompanysRules();
    void reviewKeepsLedgers();
    void bankLedgerOnBothSidesIsRefusedBeforeSending_data();
    void bankLedgerOnBothSidesIsRefusedBeforeSending();

  private:
    AppTestEnv m_env;
};

// What should survive as rule text is the party or the wording, never the parts that change from
// one payment to the next: the UPI reference and handle, the bank code and the NEFT reference, the
// cheque number. A narration with none of these comes back whole.
void TestAppLedgers::ruleTextOfANarration_data()
{
    QTest::addColumn<QString>("narration");
    QTest::addColumn<QString>("text");
    QTest::newRow("upi") << "UPI/DR/412345678901/SHARMA ELEC/okaxis"
                         << "SHARMA ELEC";
    QTest::newRow("neft") << "NEFT-HDFC0000123-ACME TRADERS-N122250012345"
                          << "ACME TRADERS";
    QTest::newRow("cheque") << "BY CLG CHQ 004512"
                            << "BY CLG CHQ";
    QTest::newRow("plain") << "SMS CHARGES"
                           << "SMS CHARGES";
}

void TestAppLedgers::ruleTextOfANarration()
{
    QFETCH(QString, narration);
    QFETCH(QString, text);
    QCOMPARE(app::_rule_text_for(narration), text);
}

void TestAppLedgers::ledgerColumnShowsWhereFrom()
{
    // Only row 0 contains ACME, so one import shows both a ledger given by rule and a row left on
    // the default.
    write_rules(R"([{"contains": "ACME", "ledger": "Acme Traders"}])");
    TestWindow window;
    window->_append_files({ImportedFile{"may.pdf", may_rows()}}, {QStringLiteral("PDF text")});
    QCOMPARE(window->model()->headerData(app::LEDGER_COLUMN, Qt::Horizontal).toString(),
             QStringLiteral("Ledger"));
    // The display text is the ledger, two spaces and the origin in brackets. The ledger alone is
    // in transactions(), so compare against that when the tag does not matter.
    QCOMPARE(cell(window, 0), QStringLiteral("Acme Traders  [rule]"));
    QCOMPARE(cell(window, 1), QStringLiteral("(default ledger)"));
    QCOMPARE(window->transactions()[0].ledger_from, LedgerFrom::Rule);
    // The Ledger column is editable while column 1 is not, so making a whole row editable would
    // fail here.
    QVERIFY(window->model()->flags(window->model()->index(0, app::LEDGER_COLUMN)) & Qt::ItemIsEditable);
    QVERIFY(!(window->model()->flags(window->model()->index(0, 1)) & Qt::ItemIsEditable));
    // Undoing the import takes the rows and their ledgers away together.
    window->undo_stack()->undo();
    QVERIFY(window->transactions().empty());
}

// A ledger set by hand outranks the rules, is written to the company's choices file and is taken
// back by one undo.
void TestAppLedgers::ledgerSetByHandIsOneUndoStepAndRemembered()
{
    write_rules(R"([{"contains": "ATM", "ledger": "Cash"}])");
    TestWindow window;
    window->_append_files({ImportedFile{"may.pdf", may_rows()}}, {QStringLiteral("PDF text")});
    QCOMPARE(window->transactions()[1].ledger, QStringLiteral("Cash"));
    // As the grid's editor sets it.
    QVERIFY(window->model()->setData(window->model()->index(1, app::LEDGER_COLUMN),
                                     QStringLiteral(" Petty Cash ")));
    QCOMPARE(window->transactions()[1].ledger, QStringLiteral("Petty Cash"));
    QCOMPARE(window->transactions()[1].ledger_from, LedgerFrom::User);
    QCOMPARE(cell(window, 1), QStringLiteral("Petty Cash  [by hand]"));
    // A rule never takes a row set by hand back.
    window->_choose_ledgers(QStringLiteral("again"));
    QCOMPARE(window->transactions()[1].ledger, QStringLiteral("Petty Cash"));
    // No company was chosen in this test, so the choice is filed under "My Company". Only the row
    // edited by hand is stored; the other three leave no entry.
    const auto choices =
        ledger_choice::read_ledger_choices(app::LEDGER_CHOICES_FILE(QStringLiteral("My Company")));
    QCOMPARE(choices.size(), std::size_t(1));
    QCOMPARE(choices[0].narration, QStringLiteral("ATM CASH WDL 1234 MG ROAD"));
    // One step back has to restore both the ledger and its origin. It also has to reach past the
    // _choose_ledgers call above, so a run that changes no row must not leave an undo step of its
    // own.
    window->undo_stack()->undo();
    QCOMPARE(window->transactions()[1].ledger, QStringLiteral("Cash"));
    QCOMPARE(window->transactions()[1].ledger_from, LedgerFrom::Rule);
}

void TestAppLedgers::rulesDialogSavesAndApplies()
{
    TestWindow window;
    window->_append_files({ImportedFile{"may.pdf", may_rows()}}, {QStringLiteral("PDF text")});
    // The queued answer plays the user: it receives the rules the dialog opened with and returns
    // the edited set, as Save would. It is used up by the first edit_ledger_rules call.
    window.prompts->rules_answers.append([](const ledger_choice::LedgerRules& shown) {
        ledger_choice::LedgerRules rules = shown;
        // Lower-case "gupta" has to match GUPTA in the narration, since Contains ignores case. The
        // Credit side fits row 2, where 48000 comes in.
        rules.push_back({ledger_choice::LedgerRule::Match::Contains, QStringLiteral("gupta"),
                         ledger_choice::LedgerRule::Field::Narration, ledger_choice::LedgerRule::Side::Credit,
                         QStringLiteral("Gupta Enterprises")});
        rules.push_back({ledger_choice::LedgerRule::Match::Pattern, QStringLiteral("^UPI/DR/"),
                         ledger_choice::LedgerRule::Field::Narration, ledger_choice::LedgerRule::Side::Any,
                         QStringLiteral("Sundry Payments")});
        return std::optional<ledger_choice::LedgerRules>(rules);
    });
    window->edit_ledger_rules();
    QVERIFY(window.prompts->rules_shown.value(0).empty());
    // The test text is taken on the rules as shown, before the answer adds any, which is why it
    // reports 0 of 4 although two rules are saved a moment later.
    QCOMPARE(window.prompts->rules_tests.value(0),
             QStringLiteral("0 of 4 row(s) would get a ledger by rule; 0 set by hand stay as they are."));
    QCOMPARE(window->transactions()[2].ledger, QStringLiteral("Gupta Enterprises"));
    QCOMPARE(window->transactions()[3].ledger, QStringLiteral("Sundry Payments"));
    QCOMPARE(ledger_choice::read_ledger_rules(app::LEDGER_RULES_FILE(QStringLiteral("My Company"))).size(),
             std::size_t(2));
    // The four counts cover every row: GUPTA and UPI by rule, ACME and ATM on the default.
    QCOMPARE(window->status(),
             QStringLiteral("Ledgers: 2 row(s) by rule, 0 from the books, 0 set by hand, 2 on the "
                            "default ledger."));
    // Reopened: the saved rules, and Test says what they do to the rows.
    window->edit_ledger_rules();
    QCOMPARE(window.prompts->rules_shown.value(1).size(), std::size_t(2));
    QCOMPARE(window.prompts->rules_tests.value(1),
             QStringLiteral(
                 "Rule 1 (Gupta Enterprises): 1 row(s)\nRule 2 (Sundry Payments): 1 row(s)\n2 of 4 row(s) "
                 "would get a ledger by rule; 0 set by hand stay as they are."));
    // Cancelled: nothing changes.
    QCOMPARE(ledger_choice::read_ledger_rules(app::LEDGER_RULES_FILE(QStringLiteral("My Company"))).size(),
             std::size_t(2));
}

// The command drafts a rule from the selected row, asks for its ledger and opens the rules dialog
// with the draft added. The rule takes effect once that dialog is saved.
void TestAppLedgers::makeARuleFromThisRow()
{
    TestWindow window;
    window->_append_files({ImportedFile{"may.pdf", may_rows()}}, {QStringLiteral("PDF text")});
    // Gives the window the ledger names it would otherwise fetch from TallyPrime, so the choice
    // answered below is among those on offer.
    window->_set_tally_lists(
        {QStringLiteral("My Company")},
        {QStringLiteral("Cash"), QStringLiteral("Sharma Electricals"), QStringLiteral("Suspense")});
    window.select({3});
    window.prompts->choice_answers = {QStringLiteral("Sharma Electricals")};
    // Returning the shown rules unchanged stands for pressing Save on the draft as it is.
    window.prompts->rules_answers.append([](const ledger_choice::LedgerRules& shown) {
        return std::optional<ledger_choice::LedgerRules>(shown);
    });
    window->make_rule_from_selected_row();
    const ledger_choice::LedgerRules shown = window.prompts->rules_shown.value(0);
    QCOMPARE(shown.size(), std::size_t(1));
    // The rule text is the party name cut from the narration, not the whole line, so later
    // payments with another UPI reference match too. The side is Debit because the row pays out
    // 2360.50.
    QCOMPARE(shown[0].text, QStringLiteral("SHARMA ELEC"));
    QCOMPARE(shown[0].side, ledger_choice::LedgerRule::Side::Debit);
    QCOMPARE(shown[0].ledger, QStringLiteral("Sharma Electricals"));
    QCOMPARE(window->transactions()[3].ledger, QStringLiteral("Sharma Electricals"));
    QCOMPARE(window->transactions()[3].ledger_from, LedgerFrom::Rule);
    // The grid offers it on a row's context menu.
    bool offered = false;
    for (const QAction* action : window->grid()->actions())
        offered = offered || action->text() == QLatin1String("Make a rule from this row");
    QVERIFY(offered);
}

void TestAppLedgers::filterShowsRowsOnTheDefaultLedger()
{
    // Rules cover rows 0 and 2, so these are the ones the filter must hide, leaving the ATM and
    // UPI rows.
    write_rules(
        R"([{"contains": "ACME", "ledger": "Acme Traders"}, {"contains": "GUPTA", "ledger": "Gupta"}])");
    TestWindow window;
    window->_append_files({ImportedFile{"may.pdf", may_rows()}}, {QStringLiteral("PDF text")});
    auto* box = window->findChild<QCheckBox*>(QStringLiteral("default_ledger_only"));
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Only rows still on the default ledger"));
    box->setChecked(true);
    QCOMPARE(window->default_ledger_filter(), true);
    // Hidden rows are read by view position but reported as source rows, so the same expected
    // numbers hold before and after sorting.
    const auto hidden = [&window]() {
        QList<int> rows;
        for (int view = 0; view < window->model()->rowCount(); ++view) {
            if (window->grid()->isRowHidden(view))
                rows.append(window->model()->source_row(view));
        }
        return rows;
    };
    QCOMPARE(hidden(), (QList<int>{0, 2}));
    // A row set back to the default shows again; a sorted view keeps the filter.
    window->_set_row_ledger(0, QString());
    QCOMPARE(hidden(), (QList<int>{2}));
    // Sorting moves rows to other view positions while the grid hides by position, so the filter
    // has to be applied again or the wrong row would stay hidden.
    window->grid()->sortByColumn(3, Qt::DescendingOrder);
    QCOMPARE(hidden(), (QList<int>{2}));
    window->set_default_ledger_filter(false);
    QCOMPARE(hidden(), QList<int>{});
}

// Works on the dialog directly, without a window. Its steps build on each other: the table holds
// SWIGGY and ATM, then a blank third rule, and the later checks count on that order.
void TestAppLedgers::rulesDialogEnterEscapeAddAndMove()
{
    FakePrompts prompts;
    ledger_choice::LedgerRules rules(2);
    rules[0].text = QStringLiteral("SWIGGY");
    rules[0].ledger = QStringLiteral("Staff Welfare");
    rules[1].text = QStringLiteral("ATM");
    rules[1].ledger = QStringLiteral("Cash");
    const auto test = [](const ledger_choice::LedgerRules& tried) {
        return QStringLiteral("%1 rule(s)").arg(tried.size());
    };
    app::LedgerRulesDialog dialog(nullptr, rules, {QStringLiteral("Cash"), QStringLiteral("Rent")}, test,
                                  prompts);
    // The dialog has to be shown for the focus, key and visibility checks below to mean anything.
    dialog.show();
    QTableWidget* table = dialog.table();
    // Add goes to the end, whichever rule is selected.
    table->selectRow(0);
    table->setCurrentCell(0, 1);
    dialog.add_rule();
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->currentRow(), 2);
    // Enter in a ledger box keeps the typed ledger and adds nothing.
    auto* ledger = static_cast<QComboBox*>(table->cellWidget(0, 4));
    ledger->lineEdit()->setFocus();
    ledger->lineEdit()->selectAll();
    QTest::keyClicks(ledger->lineEdit(), QStringLiteral("Food"));
    // Return is risky twice over: a QDialog passes it to its default button, and an editable
    // QComboBox by default inserts the typed text into its list. Neither may happen, so the row
    // count stays 3, the dialog stays open and the list keeps its 2 entries.
    QTest::keyClick(ledger->lineEdit(), Qt::Key_Return);
    QCOMPARE(table->rowCount(), 3);
    QVERIFY(dialog.isVisible());
    QCOMPARE(ledger->currentText(), QStringLiteral("Food"));
    QCOMPARE(ledger->count(), 2); // TallyPrime's list is not added to
    // Rules move up and down.
    table->setCurrentCell(1, 1);
    // The current row has to follow the moved rule. ATM goes from position 1 to 0, and the second
    // call brings the same rule back to 1 without selecting it again.
    dialog.move_rule(-1);
    QCOMPARE(dialog.rules()[0].text, QStringLiteral("ATM"));
    dialog.move_rule(+1);
    QCOMPARE(dialog.rules()[1].text, QStringLiteral("ATM"));
    // Escape asks, with No under Enter, and No keeps the dialog open.
    prompts.yes_no_answers = {false};
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // The number of recorded preselections is the number of yes/no questions asked so far. It is
    // compared again at the end to show that no further question came up.
    QCOMPARE(prompts.yes_no_preselected.size(), 1);
    QCOMPARE(prompts.yes_no_preselected.last(), app::UserPrompts::Preselected::No);
    QVERIFY(dialog.isVisible());
    // The blank rule added is left out, not refused: Save takes the rest.
    dialog.save();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.rules().size(), size_t(2));
    QCOMPARE(dialog.rules()[0].ledger, QStringLiteral("Food"));

    // Unchanged rules close on Escape without a question.
    app::LedgerRulesDialog untouched(nullptr, rules, {}, test, prompts);
    untouched.show();
    QTest::keyClick(&untouched, Qt::Key_Escape);
    QVERIFY(!untouched.isVisible());
    QCOMPARE(untouched.result(), int(QDialog::Rejected));
    QCOMPARE(prompts.yes_no_preselected.size(), 1);
}

// Rules, remembered choices and learned ledgers each belong to one company, and changing the
// company in the window gives the rows their ledgers afresh from the new company's set.
void TestAppLedgers::rulesAndChoicesAreTheCompanys()
{
    // Rules kept as they were before, for every company, and the company
    // last used: a first start moves them to that company.
    write_rules(R"([{"contains": "SHARMA", "ledger": "Sharma Electricals"}])");
    // The window reads this setting when it starts, so it has to be stored before TestWindow is
    // constructed. The temporary QSettings writes its value out when it is destroyed at the end of
    // the statement.
    QSettings(QStringLiteral("Corvane"), QStringLiteral("Corvane PDF to Tally"))
        .setValue(QStringLiteral("tally/company"), QStringLiteral("Ravi Traders"));
    TestWindow window;
    // The rules are moved, not copied: the shared file must be gone, or a later start would find
    // it again and could hand it to another company.
    QVERIFY(!QFile::exists(app::LEDGER_RULES_FILE()));
    QCOMPARE(ledger_choice::read_ledger_rules(app::LEDGER_RULES_FILE(QStringLiteral("Ravi Traders"))).size(),
             std::size_t(1));
    QVERIFY(window->messages().join(QLatin1Char(' ')).contains(QStringLiteral("Ravi Traders")));
    window->_append_files({ImportedFile{"may.pdf", may_rows()}}, {QStringLiteral("PDF text")});
    QCOMPARE(window->transactions()[3].ledger, QStringLiteral("Sharma Electricals"));
    // Learned from Ravi Traders' books.
    auto learner = std::make_shared<ledger_choice::LedgerLearner>();
    for (int i = 0; i < 3; ++i)
        learner->learn(QStringLiteral("BY CLG CHQ 00451%1 GUPTA ENTERPRISES").arg(i), false,
                       QStringLiteral("Gupta Enterprises"));
    window->_set_learning(learner, {}, 3, QStringLiteral("HDFC Bank"));
    QCOMPARE(window->transactions()[2].ledger_from, LedgerFrom::Books);

    // Another client: none of Ravi Traders' rules, nothing learned from its books.
    auto* company = window->findChild<QComboBox*>(QStringLiteral("company"));
    company->setEditText(QStringLiteral("Kaveri Stores"));
    // setEditText does not emit editingFinished, which the window waits for before changing
    // company, so the test emits it as leaving the field would.
    emit company->lineEdit()->editingFinished();
    // Both sources drop away: row 3 had its ledger from a rule of Ravi Traders and row 2 from that
    // company's books.
    QCOMPARE(window->transactions()[3].ledger_from, LedgerFrom::Default);
    QCOMPARE(window->transactions()[2].ledger_from, LedgerFrom::Default);
    // A choice made now is filed under the company in the window at this moment. The check on the
    // other company's file shows that it does not leak.
    window->_set_row_ledger(1, QStringLiteral("Petty Cash"));
    QCOMPARE(
        ledger_choice::read_ledger_choices(app::LEDGER_CHOICES_FILE(QStringLiteral("Kaveri Stores"))).size(),
        std::size_t(1));
    QVERIFY(!QFile::exists(app::LEDGER_CHOICES_FILE(QStringLiteral("Ravi Traders"))));
    // The Ledger Rules dialog is offered the other company's rules to copy.
    window->edit_ledger_rules();
    QVERIFY(window.prompts->rules_shown.last().empty());
    // The companies offered for copying are those with rules of their own, without the current
    // one.
    QCOMPARE(window.prompts->rules_others.last().keys(), QStringList{QStringLiteral("Ravi Traders")});
    // Back to Ravi Traders: its rules again; a row set by hand stays.
    company->setEditText(QStringLiteral("Ravi Traders"));
    emit company->lineEdit()->editingFinished();
    // Row 3 shows that rules are read again on the way back, and row 2 that what was learned is
    // kept per company and not thrown away on a change. Row 1 was set by hand under the other
    // company and still holds.
    QCOMPARE(window->transactions()[3].ledger, QStringLiteral("Sharma Electricals"));
    QCOMPARE(window->transactions()[1].ledger, QStringLiteral("Petty Cash"));
    QCOMPARE(window->transactions()[2].ledger_from, LedgerFrom::Books);
}

void TestAppLedgers::rulesDialogCopiesAnotherCompanysRules()
{
    FakePrompts prompts;
    ledger_choice::LedgerRules own(1);
    own[0].text = QStringLiteral("ATM");
    own[0].ledger = QStringLiteral("Cash");
    // The other company has ATM, the same as the rule here, and SWIGGY. Copying should therefore
    // add one rule and not two.
    ledger_choice::LedgerRules theirs = own;
    theirs.push_back(own[0]);
    theirs[1].text = QStringLiteral("SWIGGY");
    theirs[1].ledger = QStringLiteral("Staff Welfare");
    app::LedgerRulesDialog dialog(nullptr, own, {},
                                  [](const ledger_choice::LedgerRules&) { return QString(); }, prompts,
                                  {{QStringLiteral("Ravi Traders"), theirs}});
    prompts.choice_answers = {QStringLiteral("Ravi Traders")};
    dialog.copy_from_company();
    QCOMPARE(prompts.choice_items, QStringList{QStringLiteral("Ravi Traders")});
    // Appended after the company's own; the rule it has already is not doubled.
    QCOMPARE(dialog.rules().size(), std::size_t(2));
    QCOMPARE(dialog.rules()[1].text, QStringLiteral("SWIGGY"));
    // The count in the message is of rules added, 1, and not of the 2 rules the other company has.
    QVERIFY(dialog.result_text().startsWith(QStringLiteral("1 rule(s) copied from Ravi Traders.")));
}

void TestAppLedgers::noVoucherNoLearnedRow()
{
    tally_sim::Options options;
    // The books have to be filled in before SimThread is constructed, as it takes the options at
    // its start. They hold ledgers but no vouchers.
    options.books.ledgers = tally_sim::Books::default_ledgers();
    options.books.ledgers.push_back({QStringLiteral("HDFC Bank"), QStringLiteral("Bank Accounts")});
    test_support::SimThread sim(options);
    QVERIFY(sim.started());
    // Choices the user made for another statement, remembered in the file:
    // without a voucher in the books they suggest nothing "learned".
    Transactions chosen = may_rows();
    // Marks every row as set by hand, so all four narrations are remembered with a ledger before
    // the window exists.
    for (Transaction& row : chosen) {
        row.ledger = QStringLiteral("Acme Traders");
        row.ledger_from = LedgerFrom::User;
    }
    ledger_choice::remember_ledger_choices(app::LEDGER_CHOICES_FILE(), chosen);

    TestWindow window;
    window->_append_files({ImportedFile{"may.pdf", may_rows()}}, {QStringLiteral("PDF text")});
    window->findChild<QLineEdit*>(QStringLiteral("tally_port"))->setText(QString::number(sim.port()));
    window->findChild<QComboBox*>(QStringLiteral("bank_ledger"))->setEditText(QStringLiteral("HDFC Bank"));
    // The spy is created before the job starts, so a quick finish cannot be missed.
    QSignalSpy finished(&*window, &app::BankToTallyApp::worker_finished);
    window->learn_from_tally();
    QVERIFY(wait_for(finished, 1));
    // The statement is of May 2025: the books are read from May 2024 on.
    QVERIFY2(window->status().startsWith(
                 QStringLiteral("Learned from 0 voucher(s) of HDFC Bank in TallyPrime from 02-05-2024 to "
                                "12-05-2025")),
             qPrintable(window->status()));
    // Remembered choices must not be passed off as learned: LedgerFrom::Books is kept for what
    // vouchers in the books show.
    for (const Transaction& row : window->transactions())
        QVERIFY(row.ledger_from != LedgerFrom::Books);
    QFile::remove(app::LEDGER_CHOICES_FILE(QStringLiteral("My Company")));
}

// A full round trip: past vouchers are posted to the simulator, the window learns from them, and a
// new statement is posted with the learned ledgers. The group of a ledger in the books decides
// whether its voucher is a Contra.
void TestAppLedgers::learnsFromTallyAndPostsContraByGroup()
{
    tally_sim::Options options;
    options.books.company = QStringLiteral("Sharma Electricals");
    options.books.ledgers = tally_sim::Books::default_ledgers();
    options.books.ledgers.push_back({QStringLiteral("HDFC Bank"), QStringLiteral("Bank Accounts")});
    // Petty Cash sits under Cash-in-Hand. That group, and not the name, has to make a withdrawal
    // posted to it a Contra.
    options.books.ledgers.push_back({QStringLiteral("Petty Cash"), QStringLiteral("Cash-in-Hand")});
    options.books.ledgers.push_back({QStringLiteral("Acme Traders"), QStringLiteral("Sundry Creditors")});
    test_support::SimThread sim(options);
    QVERIFY(sim.started());
    // Last month's books, as the accountant posted them.
    Transactions past = {
        make_row("2025-04-02", 9000, 0, 0, 0, "NEFT-HDFC0000123-ACME TRADERS-N092250011111"),
        make_row("2025-04-20", 11000, 0, 0, 0, "NEFT-HDFC0000123-ACME TRADERS-N110250022222"),
        make_row("2025-04-05", 8000, 0, 0, 0, "ATM CASH WDL 4410 INDIRANAGAR"),
        make_row("2025-04-25", 5000, 0, 0, 0, "ATM CASH WDL 9921 KORAMANGALA")};
    for (Transaction& row : past)
        row.ledger = row.narration.startsWith(QLatin1String("ATM")) ? QStringLiteral("Petty Cash")
                                                                    : QStringLiteral("Acme Traders");
    // Dates are counted back from today, at most three months, so the vouchers stay inside the
    // year that is read before the statement whenever the test runs.
    past[0].date = QDate::currentDate().addMonths(-2).toString(Qt::ISODate);
    past[1].date = QDate::currentDate().addMonths(-1).toString(Qt::ISODate);
    past[2].date = QDate::currentDate().addMonths(-3).toString(Qt::ISODate);
    past[3].date = QDate::currentDate().addDays(-20).toString(Qt::ISODate);
    const QString answer =
        tally_export::send_to_tally(tally_export::tally_xml(past, "Sharma Electricals", "HDFC Bank",
                                                            "Suspense", {}, "Cash", {"Petty Cash"}),
                                    QStringLiteral("127.0.0.1"), sim.port(), 10);
    QVERIFY2(!tally_export::tally_response_has_error(answer), qPrintable(answer));

    TestWindow window;
    Transactions rows = may_rows();
    // The new rows are dated today, which puts them after all the past vouchers.
    for (Transaction& row : rows)
        row.date = QDate::currentDate().toString(Qt::ISODate);
    window->_append_files({ImportedFile{"may.pdf", rows}}, {QStringLiteral("PDF text")});
    window->findChild<QLineEdit*>(QStringLiteral("tally_port"))->setText(QString::number(sim.port()));
    window->findChild<QComboBox*>(QStringLiteral("company"))
        ->setEditText(QStringLiteral("Sharma Electricals"));
    window->findChild<QComboBox*>(QStringLiteral("bank_ledger"))->setEditText(QStringLiteral("HDFC Bank"));
    QSignalSpy finished(&*window, &app::BankToTallyApp::worker_finished);
    window->learn_from_tally();
    QVERIFY(wait_for(finished, 1));
    // Two rows come from the books, ACME and ATM. GUPTA and SHARMA ELEC have no past voucher and
    // stay on the default.
    QVERIFY2(
        window->status().startsWith(QStringLiteral("Learned from 4 voucher(s) of HDFC Bank in TallyPrime. "
                                                   "Ledgers: 0 row(s) by rule, 2 from the books")),
        qPrintable(window->status()));
    QCOMPARE(window->transactions()[0].ledger, QStringLiteral("Acme Traders"));
    QCOMPARE(window->transactions()[0].ledger_from, LedgerFrom::Books);
    QVERIFY(cell(window, 0).startsWith(QStringLiteral("Acme Traders  [learned ")));
    QCOMPARE(window->transactions()[1].ledger, QStringLiteral("Petty Cash"));
    // Petty Cash joins the contra ledgers through its group as read from the books; it was not
    // entered by hand in the window.
    QCOMPARE(window->contra_ledgers(), (QStringList{"Cash", "Bank Account", "HDFC Bank", "Petty Cash"}));

    // Posted: the withdrawal on Petty Cash (Cash-in-Hand) is a Contra.
    window.prompts->yes_no_answers = {true};
    window->send_to_tally();
    // The spy still holds the signal from learning, so the posting is finished at the second one.
    QVERIFY(wait_for(finished, 2));
    const tally_sim::Books books = sim.books();
    // Four past vouchers and four new ones make 8. The new ones follow in row order, so index 4 is
    // the ACME payment and index 5 the ATM withdrawal.
    QCOMPARE(books.vouchers.size(), past.size() + 4);
    QCOMPARE(books.vouchers[past.size() + 1].type, QStringLiteral("Contra"));
    QCOMPARE(books.vouchers[past.size()].type, QStringLiteral("Payment"));
}

void TestAppLedgers::bankLedgerOnBothSidesIsRefusedBeforeSending_data()
{
    QTest::addColumn<bool>("by_hand");
    QTest::newRow("by rule") << false;
    QTest::newRow("set by hand") << true;
}

// A row whose own ledger is the bank ledger would debit and credit the same account. The check has
// to catch it whether the ledger came from a rule or was set by hand.
void TestAppLedgers::bankLedgerOnBothSidesIsRefusedBeforeSending()
{
    QFETCH(bool, by_hand);
    if (!by_hand)
        write_rules(R"([{"contains": "ATM", "ledger": "hdfc  bank"}])");
    TestWindow window;
    window->_append_files({ImportedFile{"may.pdf", may_rows()}}, {QStringLiteral("PDF text")});
    if (by_hand)
        window->_set_row_ledger(1, QStringLiteral("HDFC BANK"));
    window->findChild<QComboBox*>(QStringLiteral("bank_ledger"))->setEditText(QStringLiteral("HDFC Bank"));
    const qsizetype before = window.prompts->messages.size();
    // Yes is queued for any question on the way, so that a refused question cannot be what stops
    // the posting.
    window.prompts->yes_no_answers = {true, true};
    // Nothing listens on the port: only a refusal before sending ends quietly.
    window->findChild<QLineEdit*>(QStringLiteral("tally_port"))->setText(QStringLiteral("1"));
    window->send_to_tally();
    // Exactly one message: a failed connection to the port would bring a different or a further
    // one.
    QCOMPARE(window.prompts->messages.size(), before + 1);
    const auto& told = window.prompts->messages.last();
    QCOMPARE(told.title, QStringLiteral("Bank ledger on both sides"));
    // Rows are counted from 1 for the user, so index 1 is Row 2. The message quotes the row's
    // ledger as it was written, not in a tidied form.
    QVERIFY2(told.text.contains(QStringLiteral("Row 2: its ledger \"%1\" is the bank ledger \"HDFC Bank\"")
                                    .arg(by_hand ? "HDFC BANK" : "hdfc  bank")),
             qPrintable(told.text));
    QVERIFY2(window->status().startsWith(QStringLiteral("Blocked Tally posting/export: 1 row(s)")),
             qPrintable(window->status()));
    QVERIFY(!window->is_busy());
}

// Saves a review to JSON and reads it back in memory. Ledger, origin and confidence must all
// survive, or a reopened review would lose choices made by hand to the next run of the rules.
void TestAppLedgers::reviewKeepsLedgers()
{
    app::SavedReview review;
    review.rows = may_rows();
    review.rows[0].ledger = QStringLiteral("Acme Traders");
    review.rows[0].ledger_from = LedgerFrom::Books;
    review.rows[0].ledger_confidence = 0.97;
    review.rows[1].ledger = QStringLiteral("Cash");
    review.rows[1].ledger_from = LedgerFrom::User;
    // One entry for each of the four rows, all naming the single file in file_names. Keep its
    // length in step with the rows.
    review.files = {0, 0, 0, 0};
    review.file_names = {QStringLiteral("may.pdf")};
    const std::optional<app::SavedReview> read = app::_read_review(app::_review_json(review));
    QVERIFY(read);
    QCOMPARE(read->rows[0].ledger, QStringLiteral("Acme Traders"));
    QCOMPARE(read->rows[0].ledger_from, LedgerFrom::Books);
    QCOMPARE(read->rows[0].ledger_confidence, 0.97);
    QCOMPARE(read->rows[1].ledger_from, LedgerFrom::User);
    // Rows without a ledger have to come back empty and on the default, not with an origin they
    // never had.
    QCOMPARE(read->rows[2].ledger, QString());
    QCOMPARE(read->rows[2].ledger_from, LedgerFrom::Default);
}

// QTEST_MAIN supplies the application object that the widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestAppLedgers)
#include "test_app_ledgers.moc"
