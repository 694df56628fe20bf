// Every question the windows put to the user and every message box they show
// goes through this one interface, so that tests can answer in place of a
// person. All calls are made on the GUI thread.
#pragma once

#include "ledger_choice/ledger_choice.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace app {

class UserPrompts
{
  public:
    enum class Kind { Information, Warning, Error };

    virtual ~UserPrompts() = default;

    // Files chosen in an open-files dialog; empty when the user cancels.
    // `filters` are Qt filter texts ("PDF files (*.pdf)").
    virtual QStringList open_files(QWidget* parent, const QString& title, const QStringList& filters) = 0;
    // A file name chosen in a save dialog; empty when the user cancels.
    virtual QString save_file(QWidget* parent, const QString& title, const QString& suggested_name,
                              const QStringList& filters) = 0;
    // A one-line text prompt; nothing when the user cancels. `masked` shows
    // "*" for every character typed.
    virtual std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& label,
                                            bool masked = false) = 0;
    // A modal choice of one of `items` (read-only list, the first chosen);
    // nothing when the window is closed without `button_text`.
    virtual std::optional<QString> choose_item(QWidget* parent, const QString& title, const QString& caption,
                                               const QStringList& items, const QString& button_text) = 0;
    virtual void message(QWidget* parent, Kind kind, const QString& title, const QString& text) = 0;
    // The answer Enter gives.
    enum class Preselected { Yes, No };
    // A yes/no question; true for Yes.
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text,
                            Preselected preselected) = 0;
    // The same with Yes under Enter.
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text)
    {
        return ask_yes_no(parent, title, text, Preselected::Yes);
    }
    // The Ledger Rules dialog: the user adds, edits, reorders and deletes
    // `rules` (ledgers offered from `ledgers`); `test` tells what the rules
    // as they stand would do to the current rows; `other_companies` are the
    // rules of the other companies, by name, that the user may copy in. The
    // rules as saved, or nothing when the user cancels.
    using LedgerRulesTest = std::function<QString(const ledger_choice::LedgerRules&)>;
    using CompanyRules = QMap<QString, ledger_choice::LedgerRules>;
    virtual std::optional<ledger_choice::LedgerRules>
    edit_ledger_rules(QWidget* parent, const ledger_choice::LedgerRules& rules, const QStringList& ledgers,
                      const LedgerRulesTest& test, const CompanyRules& other_companies) = 0;
};

// The real dialogs: QFileDialog, QInputDialog, QMessageBox and a small
// chooser window.
class QtUserPrompts : public UserPrompts
{
  public:
    QStringList open_files(QWidget* parent, const QString& title, const QStringList& filters) override;
    QString save_file(QWidget* parent, const QString& title, const QString& suggested_name,
                      const QStringList& filters) override;
    std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& label,
                                    bool masked) override;
    std::optional<QString> choose_item(QWidget* parent, const QString& title, const QString& caption,
                                       const QStringList& items, const QString& button_text) override;
    void message(QWidget* parent, Kind kind, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text,
                    Preselected preselected) override;
    std::optional<ledger_choice::LedgerRules>
    edit_ledger_rules(QWidget* parent, const ledger_choice::LedgerRules& rules, const QStringList& ledgers,
                      const LedgerRulesTest& test, const CompanyRules& other_companies) override;
};

} // namespace app
