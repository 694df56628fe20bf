// Each row's own counter ledger in the window: the rules file and its dialog,
// a ledger set by hand in the grid, and the filter of rows still on the
// default ledger. Learning from TallyPrime runs on a worker (see
// learn_from_tally in bank_to_tally_app.cpp).
#include "app/bank_to_tally_app.h"

#include "app/app_constants.h"
#include "internal.h"
#include "transaction_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QUndoStack>

namespace app {

namespace {

// The Ledger cell's editor: TallyPrime's ledger list, and any name typed.
class LedgerDelegate : public QStyledItemDelegate
{
  public:
    // Takes a function rather than a list, so each editor opened asks for the ledgers as they are
    // then, not as they were when the delegate was made.
    LedgerDelegate(QObject* parent, std::function<QStringList()> ledgers)
        : QStyledItemDelegate(parent), m_ledgers(std::move(ledgers))
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->addItems(m_ledgers());
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // Shows the cell's value as text, so a ledger missing from the list is still there to
        // edit.
        static_cast<QComboBox*>(editor)->setEditText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }

  private:
    std::function<QStringList()> m_ledgers;
};

} // namespace

// Lets other sources create the delegate while its class stays private to this one. `parent` owns
// the result.
QStyledItemDelegate* _ledger_delegate(QObject* parent, std::function<QStringList()> ledgers)
{
    return new LedgerDelegate(parent, std::move(ledgers));
}

// Proposes the text of a rule from a narration: the longest piece without a digit, since numbers
// tend to differ from row to row. "UPI/CORNER SHOP/12345" splits into "UPI", "CORNER SHOP" and
// "12345", and gives "CORNER SHOP". A narration in which every word holds a digit gives an empty
// string.
QString _rule_text_for(const QString& narration)
{
    // Splits at slash, bar and colon, and at a hyphen whether it stands between spaces or touches
    // a word on either side.
    static const QRegularExpression separators(QStringLiteral("[/|:]|\\s-\\s|-(?=\\S)|(?<=\\S)-"));
    static const QRegularExpression digit(QStringLiteral("\\d"));
    QString best;
    for (const QString& part : narration.split(separators, Qt::SkipEmptyParts)) {
        const QString text = part.simplified();
        // Strictly longer, so of two pieces of equal length the earlier one wins.
        if (!text.contains(digit) && text.size() > best.size())
            best = text;
    }
    if (best.size() >= 3)
        return best;
    // No piece of three characters or more was free of digits, so single words are tried and those
    // without digits joined. "AB/12 CD 7" has only "AB" as a clean piece, too short, and gives "AB
    // CD".
    QStringList words;
    for (const QString& word :
         narration.split(QRegularExpression(QStringLiteral("[\\s/|:-]+")), Qt::SkipEmptyParts)) {
        if (!word.contains(digit))
            words.append(word);
    }
    return words.join(QLatin1Char(' '));
}

namespace {

// The rules of every company kept on this PC but `own`, by the company's
// folder name; companies without rules, or whose file cannot be read, are
// left out.
UserPrompts::CompanyRules other_company_rules(const QString& own)
{
    UserPrompts::CompanyRules others;
    const QDir folder(COMPANIES_DIR());
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = folder.filePath(name);
        // Compared as directories, not as strings, so a different spelling of the same path still
        // leaves out the company's own folder.
        if (QDir(path) == QDir(own))
            continue;
        try {
            ledger_choice::LedgerRules rules =
                ledger_choice::read_ledger_rules(QDir(path).filePath(QStringLiteral("ledger_rules.json")));
            if (!rules.empty())
                others.insert(name, std::move(rules));
        } catch (const core::UserError&) {
        }
    }
    return others;
}

} // namespace

// The path follows the company box at the moment of the call, so it must not be kept across a
// change of company.
QString BankToTallyApp::ledger_rules_file() const
{
    return LEDGER_RULES_FILE(m_company->currentText());
}

QString BankToTallyApp::ledger_choices_file() const
{
    return LEDGER_CHOICES_FILE(m_company->currentText());
}

// Has three answers: null when nothing was learned yet, an empty learner when the learning belongs
// to another company's folder, and otherwise the real one. This keeps one company's habits from
// choosing ledgers in another's books. The empty learner is static so that the pointer stays valid
// after the return.
const ledger_choice::LedgerLearner* BankToTallyApp::current_learner() const
{
    static const ledger_choice::LedgerLearner nothing_learned;
    if (m_learner && m_learner_folder != COMPANY_DIR(m_company->currentText()))
        return &nothing_learned;
    return m_learner.get();
}

// Hands the files once shared by all companies to the one now in the company box. A file moves
// only if the company has none of its own, so nothing is overwritten, and once moved there is no
// shared file left for the next company to take.
void BankToTallyApp::move_ledger_files_to_company()
{
    QStringList moved;
    for (const auto& [from, to] : {std::pair{LEDGER_RULES_FILE(), ledger_rules_file()},
                                   std::pair{LEDGER_CHOICES_FILE(), ledger_choices_file()}}) {
        if (!QFile::exists(from) || QFile::exists(to))
            continue;
        // The company's folder may not exist yet, and a rename does not create it. A rename that
        // fails is left out of the message.
        QDir().mkpath(QFileInfo(to).absolutePath());
        if (QFile::rename(from, to))
            moved.append(QFileInfo(to).fileName());
    }
    if (!moved.isEmpty())
        add_messages(
            {QStringLiteral("The ledger rules and choices kept for every company are now those of %1 "
                            "(%2). Other companies start with none; the Ledger Rules dialog can copy "
                            "them.")
                 .arg(m_company->currentText().trimmed(),
                      QDir::toNativeSeparators(QFileInfo(ledger_rules_file()).absolutePath()))});
    // Notes the folder as already handled, so company_changed() does nothing until the box leads
    // to a different one.
    m_rules_folder = COMPANY_DIR(m_company->currentText());
}

// Chooses ledgers again when the company box leads to another folder. Folders are compared, not
// names, so typing that ends at the same folder causes no work.
void BankToTallyApp::company_changed()
{
    const QString folder = COMPANY_DIR(m_company->currentText());
    if (folder == m_rules_folder)
        return;
    // Recorded before the test for rows, so a switch made with nothing loaded is remembered as
    // well.
    m_rules_folder = folder;
    if (transactions().empty())
        return;
    _choose_ledgers(QStringLiteral("Ledger rules of %1").arg(m_company->currentText().trimmed()));
}

// A rules file that cannot be read or used gives an empty matcher, so ledgers are still chosen,
// just without rules.
ledger_choice::RuleMatcher BankToTallyApp::_ledger_rules()
{
    try {
        return ledger_choice::RuleMatcher(ledger_choice::read_ledger_rules(ledger_rules_file()));
    } catch (const core::UserError& error) {
        set_status(error.message());
        return {};
    }
}

// Works out every row's ledger anew from the rules file, the learner and the default ledger. It
// works on a copy of the rows and hands that to the document as one change named `step_text`. The
// rules are read from disk each time, so they have to be written before this is called.
void BankToTallyApp::_choose_ledgers(const QString& step_text)
{
    core::Transactions rows = transactions();
    const ledger_choice::LedgerChoiceCounts counts = ledger_choice::choose_ledgers(
        rows, _ledger_rules(), current_learner(), ledger_choice::LEDGER_CONFIDENCE_THRESHOLD,
        {m_counter_ledger->currentText()});
    m_document->change_rows(step_text, std::move(rows));
    set_status(
        QStringLiteral("Ledgers: %1 row(s) by rule, %2 from the books, %3 set by hand, %4 on the default "
                       "ledger.")
            .arg(counts.by_rule)
            .arg(counts.from_books)
            .arg(counts.by_user)
            .arg(counts.on_default));
}

// `row` is an index into transactions(), not a line of the grid. " Rent " is stored as "Rent" and
// marked as set by the user; a blank name puts the row back on the default ledger.
void BankToTallyApp::_set_row_ledger(int row, const QString& ledger)
{
    if (row < 0 || row >= int(transactions().size()))
        return;
    core::Transactions rows = transactions();
    core::Transaction& changed = rows[size_t(row)];
    changed.ledger = ledger.trimmed();
    changed.ledger_from = changed.ledger.isEmpty() ? core::LedgerFrom::Default : core::LedgerFrom::User;
    changed.ledger_confidence = 0.0;
    // Copied now because the rows are moved away on the next line, while the choice is still
    // needed below.
    const core::Transaction chosen = changed;
    m_document->change_rows(QStringLiteral("Set ledger"), std::move(rows));
    // The choice is learned again next time, beside the books.
    try {
        QString notice;
        // Comes after the row was changed, so if the choices file cannot be written the ledger in
        // the grid stays set.
        ledger_choice::remember_ledger_choices(ledger_choices_file(), {chosen}, &notice);
        if (!notice.isEmpty())
            m_prompts->message(this, UserPrompts::Kind::Warning, QStringLiteral("Ledger choices"), notice);
        // Adds the choice to the learner in memory too, so the next choosing knows it without
        // another run over the books. The pointers are equal only if the learner belongs to this
        // company; otherwise current_learner() gives the empty one and nothing is added.
        if (m_learner && current_learner() == m_learner.get() && !chosen.ledger.isEmpty())
            ledger_choice::learn_choices(*m_learner, {{chosen.narration, chosen.debit != 0, chosen.ledger}});
    } catch (const core::UserError& error) {
        set_status(error.message());
    }
}

void BankToTallyApp::edit_ledger_rules()
{
    ledger_choice::LedgerRules rules;
    try {
        rules = ledger_choice::read_ledger_rules(ledger_rules_file());
    } catch (const core::UserError& error) {
        m_prompts->message(this, UserPrompts::Kind::Warning, QStringLiteral("Ledger Rules"),
                           error.message() + QStringLiteral("\n\nThe rules that can be read are shown."));
    }
    // A dry run for the dialog's test button: it counts matches and changes no row. It captures
    // `this` and reads the rows present when the button is pressed.
    const auto test = [this](const ledger_choice::LedgerRules& trial) {
        ledger_choice::RuleMatcher matcher;
        try {
            matcher = ledger_choice::RuleMatcher(trial);
        } catch (const core::UserError& error) {
            return error.message();
        }
        std::vector<int> per_rule(trial.size(), 0);
        int hand = 0;
        for (const core::Transaction& row : transactions()) {
            // A ledger set by hand is never replaced by a rule, so such rows are counted apart.
            // One marked as the user's but with an empty ledger still goes to the rules.
            if (row.ledger_from == core::LedgerFrom::User && !row.ledger.isEmpty()) {
                ++hand;
                continue;
            }
            // match() gives the index of a rule, or a negative number for none, so a row adds to
            // one counter at most. With 10 rows, 2 set by hand, and rules hitting 5 and 1, the
            // last line reads 6 of 10.
            if (const int rule = matcher.match(row); rule >= 0)
                ++per_rule[size_t(rule)];
        }
        QStringList lines;
        int total = 0;
        for (std::size_t i = 0; i < trial.size(); ++i) {
            lines.append(
                QStringLiteral("Rule %1 (%2): %3 row(s)").arg(i + 1).arg(trial[i].ledger).arg(per_rule[i]));
            total += per_rule[i];
        }
        lines.append(
            QStringLiteral("%1 of %2 row(s) would get a ledger by rule; %3 set by hand stay as they are.")
                .arg(total)
                .arg(transactions().size())
                .arg(hand));
        return lines.join(QLatin1Char('\n'));
    };
    const std::optional<ledger_choice::LedgerRules> saved = m_prompts->edit_ledger_rules(
        this, rules, m_tally_ledgers, test, other_company_rules(COMPANY_DIR(m_company->currentText())));
    // No value means the dialog was cancelled: neither the file nor the rows are touched.
    if (saved)
        save_ledger_rules(*saved);
}

// Writes first, since _choose_ledgers() reads the rules back from the file. If writing fails, the
// rows keep the ledgers they have.
void BankToTallyApp::save_ledger_rules(const ledger_choice::LedgerRules& rules)
{
    try {
        ledger_choice::write_ledger_rules(ledger_rules_file(), rules);
    } catch (const core::UserError& error) {
        m_prompts->message(this, UserPrompts::Kind::Error, QStringLiteral("Ledger Rules"), error.message());
        return;
    }
    _choose_ledgers(QStringLiteral("Ledger rules"));
}

void BankToTallyApp::make_rule_from_selected_row()
{
    const QModelIndexList selected = m_grid->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        m_prompts->message(this, UserPrompts::Kind::Information, QStringLiteral("Make a rule from this row"),
                           QStringLiteral("Select the row the rule is to be made from."));
        return;
    }
    // The selection's order need not be that of the grid, so the topmost selected row is looked
    // for.
    int first = selected.first().row();
    for (const QModelIndex& index : selected)
        first = std::min(first, index.row());
    // The grid's line has to be turned into an index of transactions(), as the two can differ when
    // the model shows rows in its own order.
    const core::Transaction row = transactions()[size_t(m_model->source_row(first))];
    ledger_choice::LedgerRule rule;
    rule.text = _rule_text_for(row.narration);
    rule.side =
        row.debit != 0 ? ledger_choice::LedgerRule::Side::Debit : ledger_choice::LedgerRule::Side::Credit;
    rule.ledger = row.ledger;
    // Asks for a ledger only when the row has none and there is a list to choose from. Cancelling
    // drops the whole rule; without a list the dialog opens with the ledger blank for typing.
    if (rule.ledger.isEmpty() && !m_tally_ledgers.isEmpty()) {
        const std::optional<QString> ledger =
            m_prompts->choose_item(this, QStringLiteral("Make a rule from this row"),
                                   QStringLiteral("Ledger for rows like \"%1\":").arg(row.narration),
                                   m_tally_ledgers, QStringLiteral("Use Ledger"));
        if (!ledger)
            return;
        rule.ledger = *ledger;
    }
    ledger_choice::LedgerRules rules;
    try {
        rules = ledger_choice::read_ledger_rules(ledger_rules_file());
    } catch (const core::UserError& error) {
        // Stops here, because going on with an empty list would let Save write the new rule alone
        // over the rules in the file.
        m_prompts->message(this, UserPrompts::Kind::Error, QStringLiteral("Ledger Rules"), error.message());
        return;
    }
    // Goes last, so the rules already there are tried before it. It reaches the file only if the
    // dialog is saved.
    rules.push_back(rule);
    const auto test = [](const ledger_choice::LedgerRules&) { return QString(); };
    const std::optional<ledger_choice::LedgerRules> saved = m_prompts->edit_ledger_rules(
        this, rules, m_tally_ledgers, test, other_company_rules(COMPANY_DIR(m_company->currentText())));
    if (saved)
        save_ledger_rules(*saved);
}

// Takes over what was learned from the books, adds the choices remembered for this company, and
// then chooses ledgers for the rows.
void BankToTallyApp::_set_learning(std::shared_ptr<ledger_choice::LedgerLearner> learner,
                                   const QStringList& contra_ledgers, int vouchers,
                                   const QString& bank_ledger, const QDate& from, const QDate& to)
{
    if (vouchers == 0) {
        // The user's remembered choices alone would tag rows "learned" with
        // nothing in the books behind them.
        m_contra_ledgers = contra_ledgers;
        const QString period = from.isValid() ? QStringLiteral(" from %1 to %2")
                                                    .arg(from.toString(QStringLiteral("dd-MM-yyyy")),
                                                         to.toString(QStringLiteral("dd-MM-yyyy")))
                                              : QString();
        set_status(QStringLiteral("Learned from 0 voucher(s) of %1 in TallyPrime%2: TallyPrime holds no "
                                  "decided voucher of this bank ledger then, so no ledger is suggested.")
                       .arg(bank_ledger, period));
        return;
    }
    try {
        QString notice;
        // Done before the learner is put in place, so the first choosing already counts the user's
        // own choices. If they cannot be read, the user is warned and what the books taught is
        // still used.
        ledger_choice::learn_choices(*learner,
                                     ledger_choice::read_ledger_choices(ledger_choices_file(), &notice));
        if (!notice.isEmpty())
            m_prompts->message(this, UserPrompts::Kind::Warning, QStringLiteral("Ledger choices"), notice);
    } catch (const core::UserError& error) {
        m_prompts->message(this, UserPrompts::Kind::Warning, QStringLiteral("Ledger choices"),
                           error.message());
    }
    m_learner = std::move(learner);
    // Set together with the learner and before _choose_ledgers(): current_learner() compares this
    // folder with the company's and would otherwise pass over the new learning.
    m_learner_folder = COMPANY_DIR(m_company->currentText());
    m_contra_ledgers = contra_ledgers;
    _choose_ledgers(QStringLiteral("Ledgers learned from TallyPrime"));
    // _choose_ledgers() has just set the status to its counts; status() reads them back so that
    // both show in one line. Setting this text earlier would lose it.
    set_status(
        QStringLiteral("Learned from %1 voucher(s) of %2 in TallyPrime. ").arg(vouchers).arg(bank_ledger) +
        status());
}

void BankToTallyApp::set_default_ledger_filter(bool on)
{
    // toggled is sent only when the state changes, so when the box is already right the filter has
    // to be applied directly, for instance to rows that have changed since.
    if (m_default_only->isChecked() != on)
        m_default_only->setChecked(on); // calls back through toggled
    else
        apply_ledger_filter();
}

bool BankToTallyApp::default_ledger_filter() const
{
    return m_default_only->isChecked();
}

void BankToTallyApp::set_duplicate_filter(bool on)
{
    if (m_duplicates_only->isChecked() != on)
        m_duplicates_only->setChecked(on); // calls back through toggled
    else
        apply_ledger_filter();
}

bool BankToTallyApp::duplicate_filter() const
{
    return m_duplicates_only->isChecked();
}

// Goes through the grid's lines and hides those that fail a filter that is on. With both on, a row
// has to pass both: one on the default ledger that is no duplicate is hidden.
void BankToTallyApp::apply_ledger_filter()
{
    // The pointer is tested first, so a call made before the box exists counts as the filter being
    // off.
    const bool on = m_default_only && m_default_only->isChecked();
    const bool duplicates_only = m_duplicates_only && m_duplicates_only->isChecked();
    const int shown = m_model->rowCount();
    for (int view = 0; view < shown; ++view) {
        const int row = m_model->source_row(view);
        // A line with no transaction behind it stays visible, and this test keeps the lookup below
        // within the list.
        const bool exists = row < int(transactions().size());
        const bool hide = (on && exists && !transactions()[size_t(row)].ledger.isEmpty()) ||
                          (duplicates_only && exists && !m_document->duplicates().contains(row));
        // Only lines whose state differs are touched, which spares the grid needless layout work.
        if (m_grid->isRowHidden(view) != hide)
            m_grid->setRowHidden(view, hide);
    }
}

} // namespace app
