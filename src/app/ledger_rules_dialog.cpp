// The Ledger Rules dialog: the ordered rules as a table, edited in place.
#include "app/user_prompts.h"

#include "app/app_constants.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace app {

namespace {

using ledger_choice::LedgerRule;

enum Column { MATCH, TEXT, FIELD, SIDE, LEDGER, COLUMN_COUNT };

const QStringList MATCH_TEXTS = {QStringLiteral("contains"), QStringLiteral("pattern")};
const QStringList FIELD_TEXTS = {QStringLiteral("narration"), QStringLiteral("reference"),
                                 QStringLiteral("either")};
const QStringList SIDE_TEXTS = {QStringLiteral("any"), QStringLiteral("debit"), QStringLiteral("credit")};

QComboBox* choice(QWidget* parent, const QStringList& items, int current, bool editable = false)
{
    auto* box = new QComboBox(parent);
    box->addItems(items);
    box->setEditable(editable);
    box->setCurrentIndex(current);
    return box;
}

class RulesTable
{
  public:
    RulesTable(QTableWidget* table, const QStringList& ledgers) : m_table(table), m_ledgers(ledgers) {}

    void insert(int at, const LedgerRule& rule)
    {
        m_table->insertRow(at);
        m_table->setCellWidget(at, MATCH, choice(m_table, MATCH_TEXTS, static_cast<int>(rule.match)));
        m_table->setItem(at, TEXT, new QTableWidgetItem(rule.text));
        m_table->setCellWidget(at, FIELD, choice(m_table, FIELD_TEXTS, static_cast<int>(rule.field)));
        m_table->setCellWidget(at, SIDE, choice(m_table, SIDE_TEXTS, static_cast<int>(rule.side)));
        QComboBox* ledger = choice(m_table, m_ledgers, -1, true);
        ledger->setEditText(rule.ledger);
        m_table->setCellWidget(at, LEDGER, ledger);
    }

    LedgerRule rule(int row) const
    {
        LedgerRule rule;
        rule.match = static_cast<LedgerRule::Match>(combo(row, MATCH)->currentIndex());
        rule.text = m_table->item(row, TEXT) ? m_table->item(row, TEXT)->text() : QString();
        rule.field = static_cast<LedgerRule::Field>(combo(row, FIELD)->currentIndex());
        rule.side = static_cast<LedgerRule::Side>(combo(row, SIDE)->currentIndex());
        rule.ledger = combo(row, LEDGER)->currentText().trimmed();
        return rule;
    }

    ledger_choice::LedgerRules rules() const
    {
        ledger_choice::LedgerRules all;
        for (int row = 0; row < m_table->rowCount(); ++row)
            all.push_back(rule(row));
        return all;
    }

    void move(int from, int to)
    {
        if (from < 0 || to < 0 || from >= m_table->rowCount() || to >= m_table->rowCount())
            return;
        const LedgerRule moving = rule(from);
        m_table->removeRow(from);
        insert(to, moving);
        m_table->selectRow(to);
    }

  private:
    QComboBox* combo(int row, int column) const
    {
        return static_cast<QComboBox*>(m_table->cellWidget(row, column));
    }

    QTableWidget* m_table;
    QStringList m_ledgers;
};

} // namespace

std::optional<ledger_choice::LedgerRules>
QtUserPrompts::edit_ledger_rules(QWidget* parent, const ledger_choice::LedgerRules& rules,
                                 const QStringList& ledgers, const LedgerRulesTest& test)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Ledger Rules"));
    dialog.setModal(true);
    dialog.setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(APP_BG));
    dialog.resize(900, 420);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addWidget(
        new QLabel(QStringLiteral("Rules are tried from the top; the first that matches a row gives it "
                                  "its ledger. A ledger set by hand in the grid is never changed."),
                   &dialog));
    auto* table = new QTableWidget(0, COLUMN_COUNT, &dialog);
    table->setHorizontalHeaderLabels({QStringLiteral("Match"), QStringLiteral("Text or pattern"),
                                      QStringLiteral("In"), QStringLiteral("Side"),
                                      QStringLiteral("Ledger")});
    table->horizontalHeader()->setSectionResizeMode(TEXT, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(LEDGER, QHeaderView::Stretch);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    RulesTable rows(table, ledgers);
    for (std::size_t i = 0; i < rules.size(); ++i)
        rows.insert(static_cast<int>(i), rules[i]);
    layout->addWidget(table, 1);
    auto* result = new QLabel(&dialog);
    result->setWordWrap(true);
    layout->addWidget(result);

    auto* buttons = new QHBoxLayout;
    const auto button = [&dialog, buttons](const QString& text) {
        auto* b = new QPushButton(text, &dialog);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* add = button(QStringLiteral("Add"));
    QPushButton* up = button(QStringLiteral("Move Up"));
    QPushButton* down = button(QStringLiteral("Move Down"));
    QPushButton* remove = button(QStringLiteral("Delete"));
    QPushButton* try_rules = button(QStringLiteral("Test on Rows"));
    buttons->addStretch(1);
    QPushButton* save = button(QStringLiteral("Save"));
    QPushButton* cancel = button(QStringLiteral("Cancel"));
    layout->addLayout(buttons);

    QObject::connect(add, &QPushButton::clicked, &dialog, [table, &rows]() {
        const int at = table->currentRow() < 0 ? table->rowCount() : table->currentRow() + 1;
        rows.insert(at, LedgerRule{});
        table->selectRow(at);
        table->editItem(table->item(at, TEXT));
    });
    QObject::connect(up, &QPushButton::clicked, &dialog,
                     [table, &rows]() { rows.move(table->currentRow(), table->currentRow() - 1); });
    QObject::connect(down, &QPushButton::clicked, &dialog,
                     [table, &rows]() { rows.move(table->currentRow(), table->currentRow() + 1); });
    QObject::connect(remove, &QPushButton::clicked, &dialog, [table]() {
        if (table->currentRow() >= 0)
            table->removeRow(table->currentRow());
    });
    // A rule that cannot be used is named before anything is saved or tried.
    const auto problem = [&rows]() {
        const ledger_choice::LedgerRules current = rows.rules();
        for (std::size_t i = 0; i < current.size(); ++i) {
            if (const QString why = ledger_choice::ledger_rule_problem(current[i]); !why.isEmpty())
                return QStringLiteral("Rule %1: %2.").arg(i + 1).arg(why);
        }
        return QString();
    };
    QObject::connect(try_rules, &QPushButton::clicked, &dialog, [&]() {
        const QString why = problem();
        result->setText(why.isEmpty() ? test(rows.rules()) : why);
    });
    QObject::connect(save, &QPushButton::clicked, &dialog, [&]() {
        const QString why = problem();
        if (why.isEmpty())
            dialog.accept();
        else
            result->setText(why);
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return rows.rules();
}

} // namespace app
