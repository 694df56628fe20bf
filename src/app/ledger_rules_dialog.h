// The Ledger Rules dialog behind QtUserPrompts::edit_ledger_rules: the
// ordered rules as a table, edited in place. Declared here so that tests
// can drive the real dialog offscreen.
#pragma once

#include "app/user_prompts.h"

#include <QDialog>

class QLabel;
class QTableWidget;

namespace app {

class LedgerRulesDialog : public QDialog
{
    Q_OBJECT

  public:
    // `prompts` asks before edits are thrown away; `test` tells what the
    // rules would do to the current rows.
    LedgerRulesDialog(QWidget* parent, const ledger_choice::LedgerRules& rules, const QStringList& ledgers,
                      UserPrompts::LedgerRulesTest test, UserPrompts& prompts,
                      UserPrompts::CompanyRules other_companies = {});

    // The rules as the table holds them, rows left wholly blank left out.
    ledger_choice::LedgerRules rules() const;
    QTableWidget* table() const { return m_table; }
    // The line under the table: what Test on Rows said, or why Save refused.
    QString result_text() const;

    // Appends a blank rule at the end and starts typing its text.
    void add_rule();
    // Moves the selected rule one place up (-1) or down (+1).
    void move_rule(int step);
    void delete_rule();
    // Asks which other company's rules to copy and appends those not here
    // already, after the rules there are.
    void copy_from_company();
    void test_rules();
    // Accepts when every rule can be used; otherwise names the first that cannot.
    void save();
    // Escape, Cancel and the window's close: asks first when rules were changed.
    void reject() override;

  private:
    void insert(int at, const ledger_choice::LedgerRule& rule);
    ledger_choice::LedgerRule rule(int row) const;
    QString problem() const;

    QTableWidget* m_table = nullptr;
    QLabel* m_result = nullptr;
    QStringList m_ledgers;
    UserPrompts::LedgerRulesTest m_test;
    UserPrompts& m_prompts;
    UserPrompts::CompanyRules m_other_companies;
    QByteArray m_opened_with;
};

} // namespace app
