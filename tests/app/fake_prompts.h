// Answers the window's dialogs in place of a person and records what was
// asked and shown.
#pragma once

#include "app/user_prompts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct ShownMessage
{
    app::UserPrompts::Kind kind;
    QString title;
    QString text;
};

struct AskedText
{
    QString title;
    QString label;
    bool masked = false;
};

class FakePrompts : public app::UserPrompts
{
  public:
    // Answers, taken in order; when they run out, dialogs are cancelled.
    QList<QStringList> file_answers;
    QList<std::optional<QString>> text_answers;
    QList<std::optional<QString>> choice_answers;
    QStringList save_answers;
    QList<bool> yes_no_answers;
    // Each answer of the Ledger Rules dialog is a function of the rules it was
    // opened with (nothing: cancelled); `rules_tests` gets what Test said.
    QList<std::function<std::optional<ledger_choice::LedgerRules>(const ledger_choice::LedgerRules&)>>
        rules_answers;
    QList<ledger_choice::LedgerRules> rules_shown;
    QStringList rules_tests;

    // What was asked.
    QList<QStringList> file_filters;
    QStringList file_titles;
    QList<AskedText> asked;
    QList<ShownMessage> messages;
    QStringList choice_items;
    QStringList save_titles;
    QStringList save_names;
    QList<QStringList> save_filters;

    QStringList open_files(QWidget*, const QString& title, const QStringList& filters) override
    {
        file_titles.append(title);
        file_filters.append(filters);
        return file_answers.isEmpty() ? QStringList() : file_answers.takeFirst();
    }
    QString save_file(QWidget*, const QString& title, const QString& name,
                      const QStringList& filters) override
    {
        save_titles.append(title);
        save_names.append(name);
        save_filters.append(filters);
        return save_answers.isEmpty() ? QString() : save_answers.takeFirst();
    }
    std::optional<QString> ask_text(QWidget*, const QString& title, const QString& label,
                                    bool masked) override
    {
        asked.append({title, label, masked});
        return text_answers.isEmpty() ? std::nullopt : text_answers.takeFirst();
    }
    std::optional<QString> choose_item(QWidget*, const QString& title, const QString& caption,
                                       const QStringList& items, const QString&) override
    {
        asked.append({title, caption, false});
        choice_items = items;
        return choice_answers.isEmpty() ? std::nullopt : choice_answers.takeFirst();
    }
    void message(QWidget*, Kind kind, const QString& title, const QString& text) override
    {
        messages.append({kind, title, text});
    }
    // The other companies' rules each Ledger Rules dialog was offered.
    QList<CompanyRules> rules_others;
    std::optional<ledger_choice::LedgerRules>
    edit_ledger_rules(QWidget*, const ledger_choice::LedgerRules& rules, const QStringList&,
                      const LedgerRulesTest& test, const CompanyRules& other_companies) override
    {
        rules_shown.append(rules);
        rules_others.append(other_companies);
        rules_tests.append(test(rules));
        return rules_answers.isEmpty() ? std::nullopt : rules_answers.takeFirst()(rules);
    }
    // The answer each yes/no question had under Enter, in order.
    QList<Preselected> yes_no_preselected;
    bool ask_yes_no(QWidget*, const QString& title, const QString& text, Preselected preselected) override
    {
        yes_no_preselected.append(preselected);
        messages.append({Kind::Information, title, text});
        return yes_no_answers.isEmpty() ? false : yes_no_answers.takeFirst();
    }
};
