// The Ledger Rules dialog: the ordered rules as a table, edited in place.
#include "ledger_rules_dialog.h"

#include "app/app_constants.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace app {

namespace {

using ledger_choice::LedgerRule;

// The values are the table's column numbers, 0 to 4, so COLUMN_COUNT comes out as 5 and sizes the
// table. The order has to agree with the header labels set in the constructor.
enum Column { MATCH, TEXT, FIELD, SIDE, LEDGER, COLUMN_COUNT };

// A text's position in these three lists is the number of the matching LedgerRule enum value:
// insert() casts the enum to an index and rule() casts the index back. "debit" in SIDE_TEXTS is
// index 1, so picking it yields the Side whose value is 1. Reordering a list without its enum
// would change what the shown rules mean.
const QStringList MATCH_TEXTS = {QStringLiteral("contains"), QStringLiteral("pattern")};
const QStringList FIELD_TEXTS = {QStringLiteral("narration"), QStringLiteral("reference"),
                                 QStringLiteral("either")};
const QStringList SIDE_TEXTS = {QStringLiteral("any"), QStringLiteral("debit"), QStringLiteral("credit")};

// Builds one drop-down cell. A `current` of -1 leaves no entry chosen, which insert() uses for the
// ledger box before it puts in the rule's own text.
QComboBox* choice(QWidget* parent, const QStringList& items, int current, bool editable = false)
{
    auto* box = new QComboBox(parent);
    box->addItems(items);
    box->setEditable(editable);
    // Enter in a ledger typed by hand keeps what was typed; it adds no
    // entry to the list of TallyPrime's ledgers.
    box->setInsertPolicy(QComboBox::NoInsert);
    // Has to come after addItems(): filling an empty box selects its first entry, and an index of
    // -1 then clears that again.
    box->setCurrentIndex(current);
    return box;
}

} // namespace

// Fills the table first, wires buttons and shortcuts to the same methods, and last of all records
// the starting state that reject() compares with. `prompts` is kept as a reference, so it must
// outlive the dialog; the test function and the other companies' rules are held by value.
LedgerRulesDialog::LedgerRulesDialog(QWidget* parent, const ledger_choice::LedgerRules& rules,
                                     const QStringList& ledgers, UserPrompts::LedgerRulesTest test,
                                     UserPrompts& prompts, UserPrompts::CompanyRules other_companies)
    : QDialog(parent), m_ledgers(ledgers), m_test(std::move(test)), m_prompts(prompts),
      m_other_companies(std::move(other_companies))
{
    setWindowTitle(QStringLiteral("Ledger Rules"));
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(APP_BG));
    resize(900, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addWidget(
        new QLabel(QStringLiteral("Rules are tried from the top; the first that matches a row gives it "
                                  "its ledger. A ledger set by hand in the grid is never changed."),
                   this));
    m_table = new QTableWidget(0, COLUMN_COUNT, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Match"), QStringLiteral("Text or pattern"),
                                        QStringLiteral("In"), QStringLiteral("Side"),
                                        QStringLiteral("Ledger")});
    m_table->horizontalHeader()->setSectionResizeMode(TEXT, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(LEDGER, QHeaderView::Stretch);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rule i goes to row i: the order of the rows is the order in which the rules are tried.
    for (std::size_t i = 0; i < rules.size(); ++i)
        insert(static_cast<int>(i), rules[i]);
    layout->addWidget(m_table, 1);
    m_result = new QLabel(this);
    m_result->setWordWrap(true);
    layout->addWidget(m_result);

    auto* buttons = new QHBoxLayout;
    // Buttons line up in the order of these calls. Each one's object name is its visible text, so
    // renaming a button also changes the name it can be looked up by.
    const auto button = [this, buttons](const QString& text, const QString& tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(text);
        b->setToolTip(tip);
        // Enter belongs to the field being typed in: no button takes it, or
        // Enter in a ledger box would press Add and leave a blank rule.
        b->setAutoDefault(false);
        b->setDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* add = button(QStringLiteral("Add"), QStringLiteral("Add a rule at the end (Ctrl+N)"));
    QPushButton* up = button(QStringLiteral("Move Up"), QStringLiteral("Try this rule earlier (Ctrl+Up)"));
    QPushButton* down =
        button(QStringLiteral("Move Down"), QStringLiteral("Try this rule later (Ctrl+Down)"));
    QPushButton* remove = button(QStringLiteral("Delete"), QStringLiteral("Delete the selected rule"));
    QPushButton* try_rules = button(QStringLiteral("Test on Rows"),
                                    QStringLiteral("Count the rows each rule would give a ledger"));
    QPushButton* copy = button(QStringLiteral("Copy from Company..."),
                               QStringLiteral("Add the rules of another company kept on this PC"));
    copy->setEnabled(!m_other_companies.isEmpty());
    // The stretch takes up the spare width, which keeps Save and Cancel at the right, apart from
    // the buttons that edit rules.
    buttons->addStretch(1);
    QPushButton* save_button = button(QStringLiteral("Save"), QStringLiteral("Save the rules (Ctrl+S)"));
    QPushButton* cancel = button(QStringLiteral("Cancel"), QStringLiteral("Close without saving (Escape)"));
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &LedgerRulesDialog::add_rule);
    connect(up, &QPushButton::clicked, this, [this]() { move_rule(-1); });
    connect(down, &QPushButton::clicked, this, [this]() { move_rule(+1); });
    connect(remove, &QPushButton::clicked, this, &LedgerRulesDialog::delete_rule);
    connect(try_rules, &QPushButton::clicked, this, &LedgerRulesDialog::test_rules);
    connect(copy, &QPushButton::clicked, this, &LedgerRulesDialog::copy_from_company);
    connect(save_button, &QPushButton::clicked, this, &LedgerRulesDialog::save);
    connect(cancel, &QPushButton::clicked, this, &LedgerRulesDialog::reject);
    // The dialog owns each shortcut, so they go when it goes. Escape is not among them because
    // QDialog already turns it into reject().
    const auto key = [this](const QKeySequence& sequence, auto&& call) {
        auto* shortcut = new QShortcut(sequence, this);
        connect(shortcut, &QShortcut::activated, this, call);
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_N), [this]() { add_rule(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Up), [this]() { move_rule(-1); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Down), [this]() { move_rule(+1); });
    key(QKeySequence(Qt::CTRL | Qt::Key_S), [this]() { save(); });
    // Read back from the table, not from the `rules` argument, so that what the table itself
    // alters is not taken for an edit: a ledger given as " Rent " reads back as "Rent" both now
    // and in reject(). This has to stay after the rows are filled. `this->` is needed since the
    // argument hides the method of the same name.
    m_opened_with = ledger_choice::ledger_rules_json(this->rules());
}

// Puts a rule in as a new row; rows from `at` on shift down, and `at` equal to the row count
// appends. Match, field, side and ledger are combo boxes set as cell widgets, while the text is an
// ordinary item edited by the table. rule() reads the row back and relies on exactly this layout.
void LedgerRulesDialog::insert(int at, const LedgerRule& rule)
{
    m_table->insertRow(at);
    m_table->setCellWidget(at, MATCH, choice(m_table, MATCH_TEXTS, static_cast<int>(rule.match)));
    m_table->setItem(at, TEXT, new QTableWidgetItem(rule.text));
    m_table->setCellWidget(at, FIELD, choice(m_table, FIELD_TEXTS, static_cast<int>(rule.field)));
    m_table->setCellWidget(at, SIDE, choice(m_table, SIDE_TEXTS, static_cast<int>(rule.side)));
    // The ledger is set as text, not picked by index, so a rule naming a ledger that is not in the
    // list still shows that name.
    QComboBox* ledger = choice(m_table, m_ledgers, -1, true);
    ledger->setEditText(rule.ledger);
    m_table->setCellWidget(at, LEDGER, ledger);
}

// The reverse of insert(). The row must exist and have been made by insert(), because the cell
// widgets are cast to combo boxes without a check.
LedgerRule LedgerRulesDialog::rule(int row) const
{
    const auto combo = [this, row](int column) {
        return static_cast<QComboBox*>(m_table->cellWidget(row, column));
    };
    LedgerRule rule;
    rule.match = static_cast<LedgerRule::Match>(combo(MATCH)->currentIndex());
    // The text keeps its leading and trailing spaces, whereas the ledger below is trimmed. A cell
    // with no item counts as empty text.
    rule.text = m_table->item(row, TEXT) ? m_table->item(row, TEXT)->text() : QString();
    rule.field = static_cast<LedgerRule::Field>(combo(FIELD)->currentIndex());
    rule.side = static_cast<LedgerRule::Side>(combo(SIDE)->currentIndex());
    rule.ledger = combo(LEDGER)->currentText().trimmed();
    return rule;
}

// Builds the list anew from the table at each call, in row order. Positions count only the rows
// kept: if row 0 is blank, row 1 comes back as index 0. A row with just a text or just a ledger is
// kept, so that problem() can judge it.
ledger_choice::LedgerRules LedgerRulesDialog::rules() const
{
    ledger_choice::LedgerRules all;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        LedgerRule one = rule(row);
        // A rule added and never filled in is no rule, not a refusal.
        if (one.text.trimmed().isEmpty() && one.ledger.isEmpty())
            continue;
        all.push_back(std::move(one));
    }
    return all;
}

QString LedgerRulesDialog::result_text() const
{
    return m_result->text();
}

void LedgerRulesDialog::add_rule()
{
    // New rules go last: the rules above keep their turn.
    const int at = m_table->rowCount();
    insert(at, LedgerRule{});
    m_table->selectRow(at);
    // Makes the new row the current one, which is the row move_rule() and delete_rule() act on.
    // insert() has already given the cell the item that editItem() needs.
    m_table->setCurrentCell(at, TEXT);
    m_table->editItem(m_table->item(at, TEXT));
}

// Takes the rule out and inserts it again, since cell widgets do not travel with a row. The target
// needs no correction for the removal: moving row 1 down, the old row 2 slides to 1 and the rule
// goes in at 2, just after it.
void LedgerRulesDialog::move_rule(int step)
{
    const int from = m_table->currentRow();
    const int to = from + step;
    // With no current row `from` is -1, and a step of +1 would make `to` a valid 0, so `from`
    // needs its own test. Moves past either end do nothing.
    if (from < 0 || to < 0 || from >= m_table->rowCount() || to >= m_table->rowCount())
        return;
    const LedgerRule moving = rule(from);
    m_table->removeRow(from);
    insert(to, moving);
    m_table->selectRow(to);
    m_table->setCurrentCell(to, TEXT);
}

// Removes the row without asking; the table is only a draft until the dialog is accepted, and
// reject() notices the difference.
void LedgerRulesDialog::delete_rule()
{
    if (m_table->currentRow() >= 0)
        m_table->removeRow(m_table->currentRow());
}

void LedgerRulesDialog::copy_from_company()
{
    if (m_other_companies.isEmpty())
        return;
    const std::optional<QString> company = m_prompts.choose_item(
        this, QStringLiteral("Copy from Company"), QStringLiteral("Copy the ledger rules of:"),
        m_other_companies.keys(), QStringLiteral("Copy Rules"));
    // No value means the choice was cancelled, and the table stays as it was.
    if (!company)
        return;
    // The rules go after this company's own, which keep their turn; a rule
    // already here is not added twice.
    const auto same = [](const LedgerRule& a, const LedgerRule& b) {
        // All five parts have to be equal, letter case included; rules that differ only in side
        // both stay.
        return a.match == b.match && a.text == b.text && a.field == b.field && a.side == b.side &&
               a.ledger == b.ledger;
    };
    int added = 0;
    for (const LedgerRule& rule : m_other_companies.value(*company)) {
        // Read again for each rule, so rules added a moment ago count too: if the other company
        // holds the same rule twice, the second finds the first and is skipped.
        const ledger_choice::LedgerRules current = rules();
        if (std::any_of(current.begin(), current.end(),
                        [&](const LedgerRule& other) { return same(other, rule); }))
            continue;
        insert(m_table->rowCount(), rule);
        ++added;
    }
    m_result->setText(
        QStringLiteral("%1 rule(s) copied from %2. Check their ledgers: this company's books may "
                       "name them otherwise.")
            .arg(added)
            .arg(*company));
}

// Returns the first fault found, or an empty string when all rules can be used. test_rules() and
// save() both go by it. Numbers shown to the user start at 1.
QString LedgerRulesDialog::problem() const
{
    // A rule that cannot be used is named before anything is saved or tried.
    const ledger_choice::LedgerRules current = rules();
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (const QString why = ledger_choice::ledger_rule_problem(current[i]); !why.isEmpty())
            return QStringLiteral("Rule %1: %2.").arg(i + 1).arg(why);
    }
    return QString();
}

// The test function runs only on rules that passed problem(); its answer or the fault goes to the
// same line under the table.
void LedgerRulesDialog::test_rules()
{
    const QString why = problem();
    m_result->setText(why.isEmpty() ? m_test(rules()) : why);
}

// Writes no file: it only closes the dialog as accepted, and the caller then fetches rules() and
// stores them.
void LedgerRulesDialog::save()
{
    const QString why = problem();
    if (why.isEmpty())
        accept();
    else
        m_result->setText(why);
}

// Compares content, not keystrokes: an edit that was put back, or an added row left blank, closes
// without a question. Answering No keeps the dialog open with its edits.
void LedgerRulesDialog::reject()
{
    if (ledger_choice::ledger_rules_json(rules()) != m_opened_with &&
        !m_prompts.ask_yes_no(this, QStringLiteral("Ledger Rules"),
                              QStringLiteral("The rules were changed. Close without saving them?"),
                              UserPrompts::Preselected::No))
        return;
    QDialog::reject();
}

// Runs the dialog to its end and reads the rules while it still exists. No value means cancelled;
// an empty list means the user saved with no rules left, and callers have to tell the two apart.
std::optional<ledger_choice::LedgerRules>
QtUserPrompts::edit_ledger_rules(QWidget* parent, const ledger_choice::LedgerRules& rules,
                                 const QStringList& ledgers, const LedgerRulesTest& test,
                                 const CompanyRules& other_companies)
{
    LedgerRulesDialog dialog(parent, rules, ledgers, test, *this, other_companies);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.rules();
}

} // namespace app
