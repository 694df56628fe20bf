// The rows as the user changes them: each change goes to the review
// document, which keeps them in date order and makes it one undo step; the
// grid and open editors follow.
#include "app/bank_to_tally_app.h"
#include "statement_import/statement_import.h"

#include "ai_bank_statement/ai_bank_statement.h"
#include "app/app_constants.h"
#include "app/purchase_invoice_form.h"
#include "app/row_editor.h"
#include "bank_parser/excel_statement.h"
#include "document_text/key_store.h"
#include "internal.h"
#include "tally_export/tally_export.h"
#include "transaction_model.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThreadPool>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "window_internal.h"

namespace app {

// ---- Rows -----------------------------------------------------------------------------

QUndoStack* BankToTallyApp::undo_stack() const
{
    return m_document->undo_stack();
}

void BankToTallyApp::watch_document()
{
    using statement_document::StatementDocument;
    // Open editors follow their rows; an editor whose row went refuses to save.
    connect(m_document, &StatementDocument::rows_reset, this, [this]() {
        for (RowEditor* editor : findChildren<RowEditor*>()) {
            if (!editor->is_new_row())
                editor->set_position(std::nullopt);
        }
        m_model->reset();
    });
    connect(m_document, &StatementDocument::rows_moved, this, [this](const std::vector<int>& new_positions) {
        for (RowEditor* editor : findChildren<RowEditor*>()) {
            const std::optional<int> position = editor->position();
            if (!position || *position < 0 || *position >= int(new_positions.size()))
                continue;
            const int now = new_positions[size_t(*position)];
            editor->set_position(now < 0 ? std::nullopt : std::optional<int>(now));
        }
        m_model->reset();
    });
    connect(m_document, &StatementDocument::rows_changed, this, [this]() { m_model->contents_changed(); });
    connect(m_document, &StatementDocument::changed, this, &BankToTallyApp::schedule_autosave);
}

void BankToTallyApp::_append_transactions(core::Transactions rows, const QSet<QString>& methods,
                                          core::SkippedRows unread)
{
    std::vector<ImportedFile> files;
    if (!rows.empty())
        files.push_back({QStringLiteral("imported rows"), std::move(rows)});
    _append_files(std::move(files), methods, std::move(unread));
}

void BankToTallyApp::_append_files(std::vector<ImportedFile> files, const QSet<QString>& methods,
                                   core::SkippedRows unread, QStringList refused)
{
    int date_warnings = 0;
    int unproven_sides = 0;
    const ledger_choice::RuleMatcher ledger_rules = _ledger_rules();
    for (ImportedFile& file : files) {
        if (file.rows.empty())
            continue;
        for (const core::Transaction& row : file.rows)
            unproven_sides += row.source.endsWith(core::SIDE_UNPROVEN_MARK) ? 1 : 0;
        ledger_choice::choose_ledgers(file.rows, ledger_rules, current_learner(),
                                      ledger_choice::LEDGER_CONFIDENCE_THRESHOLD,
                                      {m_counter_ledger->currentText()});
        date_warnings += int(tally_export::normalize_transaction_dates(file.rows).size());
    }
    QString unread_text;
    if (!unread.empty())
        unread_text = QStringLiteral(" %1 row(s) not read (%2: %3).")
                          .arg(unread.size())
                          .arg(unread.front().where, unread.front().reason);
    const qsizetype duplicates_before = m_document->duplicates().size();
    const QStringList gaps_before = m_document->period_gaps();
    QStringList notes;
    for (const core::SkippedRow& row : unread)
        notes.append(QStringLiteral("Row not read (%1): %2").arg(row.where, row.reason));
    const int count = m_document->import_files(std::move(files), std::move(unread), &refused);
    for (const QString& gap : m_document->period_gaps()) {
        if (!gaps_before.contains(gap))
            notes.append(gap);
    }
    QString status = _import_status(count, _method_text(methods), int(m_document->balance_warnings().size()),
                                    date_warnings);
    if (count > 0 && !m_document->period_gaps().isEmpty())
        status += QLatin1Char(' ') + m_document->period_gaps().join(QLatin1Char(' '));
    if (const qsizetype repeated = m_document->duplicates().size() - duplicates_before; repeated > 0) {
        const QString text =
            QStringLiteral("%1 row(s) repeat rows of another statement: marked duplicate, not posted.")
                .arg(repeated);
        status += QLatin1Char(' ') + text;
        notes.append(text + QStringLiteral(" Tick \"Only duplicate rows\" to see them."));
    }
    notes += refused;
    if (!refused.isEmpty()) {
        status += QLatin1Char(' ') + refused.join(QLatin1Char(' '));
        // A statement imported twice is how its vouchers get posted twice:
        // the user is told, not only the status line.
        m_prompts->message(this, UserPrompts::Kind::Information, QStringLiteral("Already imported"),
                           refused.join(QLatin1Char('\n')) +
                               QStringLiteral("\n\nThe rows of these files are in the grid already; "
                                              "they were not added again."));
    }
    if (unproven_sides > 0)
        status +=
            QStringLiteral(" %1 row(s) whose debit or credit no balance proves: check the marked Source.")
                .arg(unproven_sides);
    if (unproven_sides > 0)
        notes.append(
            QStringLiteral("%1 row(s) whose debit or credit no balance proves: check the marked Source.")
                .arg(unproven_sides));
    add_messages(notes);
    set_status(status + unread_text);
}

void BankToTallyApp::add_messages(const QStringList& messages)
{
    for (const QString& message : messages) {
        if (!message.trimmed().isEmpty())
            m_messages.append(message);
    }
    if (m_messages_button) {
        m_messages_button->setText(QStringLiteral("Messages (%1)").arg(m_messages.size()));
        m_messages_button->setVisible(!m_messages.isEmpty());
    }
}

void BankToTallyApp::show_messages()
{
    if (m_messages.isEmpty())
        return;
    m_prompts->message(this, UserPrompts::Kind::Information, QStringLiteral("Messages"),
                       m_messages.join(QStringLiteral("\n\n")));
}

void BankToTallyApp::_refresh()
{
    m_model->reset();
}

void BankToTallyApp::add_row()
{
    _edit_dialog(core::Transaction{}, std::nullopt);
}

void BankToTallyApp::edit_selected()
{
    const QModelIndexList selected = m_grid->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // The first selected row on screen.
    int first_shown = selected.first().row();
    for (const QModelIndex& index : selected)
        first_shown = std::min(first_shown, index.row());
    const int first = m_model->source_row(first_shown);
    if (first < 0 || first >= int(transactions().size()))
        return;
    _edit_dialog(transactions()[size_t(first)], first);
}

RowEditor* BankToTallyApp::_edit_dialog(const core::Transaction& row, std::optional<int> position)
{
    auto* editor = new RowEditor(row, position, this);
    connect(editor, &RowEditor::save_requested, this, &BankToTallyApp::save_edit);
    editor->show();
    editor->raise();
    editor->activateWindow();
    return editor;
}

void BankToTallyApp::save_edit(RowEditor* editor)
{
    core::Transaction row;
    row.date = _read_date_input(editor->input(QStringLiteral("date"))->text());
    row.narration = editor->input(QStringLiteral("narration"))->text().trimmed();
    row.reference = editor->input(QStringLiteral("reference"))->text().trimmed();
    row.source = editor->input(QStringLiteral("source"))->text().trimmed();
    const std::optional<double> debit = _read_amount_input(editor->input(QStringLiteral("debit"))->text());
    const std::optional<double> credit = _read_amount_input(editor->input(QStringLiteral("credit"))->text());
    const std::optional<double> balance =
        _read_amount_input(editor->input(QStringLiteral("balance"))->text());
    if (!debit || !credit || !balance) {
        m_prompts->message(editor, UserPrompts::Kind::Error, QStringLiteral("Invalid amount"),
                           QStringLiteral("Debit, credit and balance must be numbers."));
        return;
    }
    row.debit = *debit;
    row.credit = *credit;
    row.balance = *balance;
    // A row saved here is posted as it stands: what the audit would refuse
    // outright is refused now, while the user still has the statement open.
    if (const std::optional<QString> refusal =
            _editor_refusal(row, editor->input(QStringLiteral("date"))->text())) {
        m_prompts->message(editor, UserPrompts::Kind::Error, QStringLiteral("Row not saved"), *refusal);
        return;
    }
    // The user has checked the amount worked out from the running balance
    // against the statement: it is no longer a guess.
    if (editor->amount_confirmed() && row.source.endsWith(core::AMOUNT_FROM_BALANCE_MARK))
        row.source = row.source.chopped(core::AMOUNT_FROM_BALANCE_MARK.size()).trimmed();
    if (editor->side_confirmed() && row.source.endsWith(core::SIDE_UNPROVEN_MARK))
        row.source = row.source.chopped(core::SIDE_UNPROVEN_MARK.size()).trimmed();
    if (editor->is_new_row()) {
        m_document->add_row(std::move(row));
    } else {
        const std::optional<int> position = editor->position();
        if (!position || !m_document->edit_row(*position, std::move(row))) {
            m_prompts->message(editor, UserPrompts::Kind::Error, QStringLiteral("Row changed"),
                               QStringLiteral("Selected transaction row is no longer available. "
                                              "Please reopen the row and try again."));
            return;
        }
    }
    editor->close();
}

bool BankToTallyApp::confirm_discard(const QString& title, const QString& action)
{
    if (!has_unsaved_rows())
        return true;
    return m_prompts->ask_yes_no(
        this, title,
        QStringLiteral("%1 row(s) have not been sent to TallyPrime or exported.\n\n%2")
            .arg(transactions().size())
            .arg(action));
}

void BankToTallyApp::delete_selected()
{
    const QModelIndexList selected = m_grid->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    std::vector<int> positions;
    QSet<int> seen;
    for (const QModelIndex& index : selected) {
        const int row = m_model->source_row(index.row());
        if (row >= 0 && row < int(transactions().size()) && !seen.contains(row)) {
            seen.insert(row);
            positions.push_back(row);
        }
    }
    if (positions.empty())
        return;
    // Rows the user cannot see on the grid (scrolled away, or hidden by a
    // filter) are named in the question, and Enter keeps them.
    QStringList unseen;
    if (m_grid->isVisible()) {
        const int height = m_grid->viewport()->height();
        for (const QModelIndex& index : selected) {
            const int top = m_grid->rowViewportPosition(index.row());
            const bool in_view = !m_grid->isRowHidden(index.row()) && top >= 0 &&
                                 top + m_grid->rowHeight(index.row()) <= height;
            if (!in_view) {
                const core::Transaction& row = transactions()[size_t(m_model->source_row(index.row()))];
                unseen.append(QStringLiteral("%1  %2  %3")
                                  .arg(row.date, _cut(row.narration, 60),
                                       _indian_amount(row.debit != 0.0 ? row.debit : row.credit)));
            }
        }
    }
    if (!unseen.isEmpty()) {
        constexpr int kNamed = 5;
        QString question = QStringLiteral("Delete %1 selected row(s)?\n\n%2 of them not in view:\n%3")
                               .arg(positions.size())
                               .arg(unseen.size())
                               .arg(unseen.mid(0, kNamed).join(QLatin1Char('\n')));
        if (unseen.size() > kNamed)
            question += QStringLiteral("\n...and %1 more.").arg(unseen.size() - kNamed);
        if (!m_prompts->ask_yes_no(this, QStringLiteral("Delete rows"), question,
                                   UserPrompts::Preselected::No))
            return;
    } else if (positions.size() > 1 && has_unsaved_rows() &&
               !m_prompts->ask_yes_no(this, QStringLiteral("Delete rows"),
                                      QStringLiteral("Delete %1 selected rows?").arg(positions.size()))) {
        return;
    }
    m_document->delete_rows(positions);
}

void BankToTallyApp::clear()
{
    // The rows a posting is sending stay until it has reported: cleared now,
    // the report would speak of rows no longer there and "Ready" would hide
    // that vouchers are still going in.
    if (m_posting) {
        set_status(
            QStringLiteral("Vouchers are being sent to TallyPrime: Clear waits until the posting ends."));
        return;
    }
    if (!confirm_discard(QStringLiteral("Clear"), QStringLiteral("Remove every row from the grid?")))
        return;
    m_document->clear();
    m_messages.clear();
    add_messages({});
    set_status(READY_STATUS);
}

} // namespace app
