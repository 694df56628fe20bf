// The three file exports of the main window and the safety check that guards
// every road to TallyPrime (this export and posting alike).
#include "app/bank_to_tally_app.h"
#include "internal.h"
#include "transaction_model.h"

#include "core/audit.h"
#include "core/whole_file.h"
#include "sheets/xlsx_writer.h"
#include "tally_export/tally_export.h"

#include <QComboBox>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>
#include <exception>
#include <map>

namespace app {

namespace {

// Ledger last: the row's own ledger, empty for the counter ledger of the
// settings, as the command line's CSV has it.
const QStringList kExportHeaders = {QStringLiteral("Date"),      QStringLiteral("Narration"),
                                    QStringLiteral("Reference"), QStringLiteral("Debit"),
                                    QStringLiteral("Credit"),    QStringLiteral("Balance"),
                                    QStringLiteral("Source"),    QStringLiteral("Ledger")};

} // namespace

QString BankToTallyApp::_choose_export(const QString& extension, const QString& label)
{
    QString path = m_prompts->save_file(this, QStringLiteral("Save %1").arg(label), QString(),
                                        {QStringLiteral("%1 (*%2)").arg(label, extension)});
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += extension;
    return path;
}

std::vector<std::vector<sheets::WorkbookValue>> BankToTallyApp::_records() const
{
    std::vector<std::vector<sheets::WorkbookValue>> records;
    records.reserve(transactions().size());
    for (const core::Transaction& row : transactions()) {
        // A date the rows hold in their own form is a spreadsheet date, that
        // sorts and filters as one; any other text stays as it is.
        const std::optional<QDate> day = core::read_iso_date(row.date);
        records.push_back({day ? sheets::WorkbookValue(*day) : sheets::WorkbookValue(row.date), row.narration,
                           row.reference, row.debit, row.credit, row.balance, row.source, row.ledger});
    }
    return records;
}

bool BankToTallyApp::_has_transactions()
{
    if (!transactions().empty())
        return true;
    m_prompts->message(this, UserPrompts::Kind::Information, QStringLiteral("Nothing to export"),
                       QStringLiteral("Import or add at least one transaction before exporting."));
    return false;
}

std::vector<core::ExtractionIssue> BankToTallyApp::_unsafe_posting_issues() const
{
    std::vector<core::ExtractionIssue> issues = m_document->safety_issues();
    // A statement with rows missing would post with a hole in it. The rows
    // were never read, so they have no row number; the message says where.
    for (core::ExtractionIssue issue : core::skipped_row_issues(unread_rows())) {
        issue.row_index = -1;
        issues.push_back(std::move(issue));
    }
    return issues;
}

bool BankToTallyApp::_ensure_safe_for_tally_posting()
{
    const std::vector<core::ExtractionIssue> issues = _unsafe_posting_issues();
    if (issues.empty()) {
        const std::vector<core::ExtractionIssue> both_sides =
            core::bank_ledger_issues(transactions(), m_bank_ledger->currentText());
        if (both_sides.empty())
            return true;
        show_row(both_sides.front().row_index);
        m_prompts->message(
            this, UserPrompts::Kind::Error, QStringLiteral("Bank ledger on both sides"),
            core::bank_ledger_refusal_text(
                both_sides,
                QStringLiteral("Give these rows another ledger, or change the rule that gave it.")));
        set_status(
            QStringLiteral("Blocked Tally posting/export: %1 row(s) with the bank ledger on both sides.")
                .arg(both_sides.size()));
        return false;
    }
    for (const core::ExtractionIssue& issue : issues) {
        if (issue.row_index >= 0) {
            show_row(issue.row_index);
            break;
        }
    }
    m_prompts->message(
        this, UserPrompts::Kind::Error, QStringLiteral("Unsafe extraction blocked"),
        core::unsafe_extraction_text(issues, QStringLiteral("Fix the highlighted rows before posting.")));
    set_status(
        QStringLiteral("Blocked Tally posting/export: %1 unsafe extraction issue(s).").arg(issues.size()));
    return false;
}

std::pair<core::Transactions, QList<int>> BankToTallyApp::_postable_transactions() const
{
    // Rows that repeat another statement's rows are the same movements
    // read twice: never posted, and not counted among the rows left out.
    const QSet<int>& duplicates = m_document->duplicates();
    core::Transactions kept;
    std::vector<int> at;
    kept.reserve(transactions().size());
    for (int i = 0; i < int(transactions().size()); ++i) {
        if (!duplicates.contains(i)) {
            kept.push_back(transactions()[size_t(i)]);
            at.push_back(i);
        }
    }
    auto result = tally_export::postable_transactions(kept);
    for (int& position : result.second)
        position = at[size_t(position - 1)] + 1;
    return result;
}

void BankToTallyApp::show_row(int position)
{
    if (position < 0 || position >= int(transactions().size()))
        return;
    const int view = m_model->view_row(position);
    // A filter must not hide the row the user is sent to.
    if (m_grid->isRowHidden(view)) {
        set_default_ledger_filter(false);
        set_duplicate_filter(false);
    }
    const QModelIndex index = m_model->index(view, 0);
    m_grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    m_grid->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void BankToTallyApp::export_failed(const QString& path, const QString& error)
{
    m_prompts->message(this, UserPrompts::Kind::Error, QStringLiteral("Export failed"),
                       QStringLiteral("Could not save:\n%1\n\n%2").arg(path, error));
    set_status(QStringLiteral("Export failed: %1").arg(path));
}

void BankToTallyApp::export_csv()
{
    if (!_has_transactions())
        return;
    const QString path = _choose_export(QStringLiteral(".csv"), QStringLiteral("CSV files"));
    if (path.isEmpty())
        return;
    QString error;
    if (!core::save_whole_file(path, core::transactions_csv(transactions(), true), &error)) {
        export_failed(path, error);
        return;
    }
    m_document->mark_saved();
    set_status(QStringLiteral("Saved CSV: %1").arg(path));
}

void BankToTallyApp::export_excel()
{
    if (!_has_transactions())
        return;
    const QString path = _choose_export(QStringLiteral(".xlsx"), QStringLiteral("Excel files"));
    if (path.isEmpty())
        return;
    sheets::WorkbookSheet sheet;
    sheet.name = QStringLiteral("Transactions");
    sheet.headers = kExportHeaders;
    sheet.column_widths = {14, 60, 24, 14, 14, 14, 24, 28};
    sheet.rows = _records();
    try {
        sheets::write_xlsx_workbook(path, sheet);
    } catch (const std::exception& error) {
        export_failed(path, error_text(error));
        return;
    }
    m_document->mark_saved();
    set_status(QStringLiteral("Saved Excel workbook: %1").arg(path));
}

void BankToTallyApp::export_tally()
{
    if (!_has_transactions() || !_ensure_safe_for_tally_posting())
        return;
    const QString path = _choose_export(QStringLiteral(".xml"), QStringLiteral("Tally XML files"));
    if (path.isEmpty())
        return;
    // The settings go into the file exactly as typed; only posting trims them
    // and fills in the default ledgers.
    core::Transactions rows = _postable_transactions().first;
    QString document;
    try {
        document = tally_export::tally_xml(rows, m_company->currentText(), m_bank_ledger->currentText(),
                                           m_counter_ledger->currentText(), m_narration_items,
                                           m_cash_ledger->currentText(), m_contra_ledgers);
    } catch (const std::exception& error) {
        export_failed(path, error_text(error));
        return;
    }
    QString error;
    if (!core::save_whole_file(path, document.toUtf8(), &error)) {
        export_failed(path, error);
        return;
    }
    m_document->mark_saved();
    set_status(QStringLiteral("Saved TallyPrime XML: %1").arg(path));
}

} // namespace app
