// The three file exports of the main window and the safety check that guards
// every road to TallyPrime (this export and posting alike).
#include "app/bank_to_tally_app.h"
#include "internal.h"

#include "core/audit.h"
#include "core/whole_file.h"
#include "sheets/xlsx_writer.h"
#include "tally_export/tally_export.h"

#include <QComboBox>
#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <map>

namespace app {

namespace {

const QStringList kExportHeaders = {QStringLiteral("Date"),      QStringLiteral("Narration"),
                                    QStringLiteral("Reference"), QStringLiteral("Debit"),
                                    QStringLiteral("Credit"),    QStringLiteral("Balance"),
                                    QStringLiteral("Source")};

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
    for (const core::Transaction& row : transactions())
        records.push_back(
            {row.date, row.narration, row.reference, row.debit, row.credit, row.balance, row.source});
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
    // Each file's running balance is checked within the file, as the grid
    // marks it: files imported out of order, or with a statement missing
    // between them, are not a mismatch of every row.
    std::map<int, std::vector<int>> positions;
    for (int i = 0; i < int(row_files().size()); ++i)
        positions[row_files()[size_t(i)]].push_back(i);
    std::vector<core::ExtractionIssue> issues;
    for (const auto& [file, rows] : positions) {
        core::Transactions own;
        own.reserve(rows.size());
        for (int p : rows)
            own.push_back(transactions()[size_t(p)]);
        for (core::ExtractionIssue issue : core::posting_safety_issues(own)) {
            issue.row_index = rows[size_t(issue.row_index)];
            issues.push_back(std::move(issue));
        }
    }
    std::stable_sort(issues.begin(), issues.end(),
                     [](const auto& a, const auto& b) { return a.row_index < b.row_index; });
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
    m_prompts->message(
        this, UserPrompts::Kind::Error, QStringLiteral("Unsafe extraction blocked"),
        core::unsafe_extraction_text(issues, QStringLiteral("Fix the highlighted rows before posting.")));
    set_status(
        QStringLiteral("Blocked Tally posting/export: %1 unsafe extraction issue(s).").arg(issues.size()));
    return false;
}

std::pair<core::Transactions, QList<int>> BankToTallyApp::_postable_transactions() const
{
    return tally_export::postable_transactions(transactions());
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
    if (!core::save_whole_file(path, core::transactions_csv(transactions()), &error)) {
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
    sheet.column_widths = {14, 60, 24, 14, 14, 14, 24};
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
