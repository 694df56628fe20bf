// Excel statements: fuzzed .xlsx bytes (a zip of XML parts) through the
// workbook reader and the statement import. Bad input may only end in a
// UserError with the user's message. Every row is accounted for: the rows
// read and the rows reported as unreadable are never more than the sheet's
// rows, reported rows say where and why, and no row read carries an amount
// that is not a number or one past the limit that the audit lets through.
#include "bank_parser/excel_statement.h"
#include "core/audit.h"
#include "fuzz_input_file.h"
#include "sheets/xlsx_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz_input_file(data, size, QStringLiteral(".xlsx"));
    try {
        core::SkippedRows skipped;
        const auto [rows, method] = bank_parser::parse_excel_statement(path, &skipped);
        const size_t sheet_rows = sheets::read_xlsx_active_sheet(path).size();
        if (rows.size() + skipped.size() > sheet_rows)
            std::abort();
        int previous = 0;
        for (const core::SkippedRow& row : skipped) {
            if (row.where.isEmpty() || row.reason.isEmpty() || row.row_index < previous ||
                row.row_index > static_cast<int>(rows.size()))
                std::abort();
            previous = row.row_index;
        }
        std::set<int> refused;
        for (const core::ExtractionIssue& issue : core::audit_transactions(rows)) {
            if (issue.field == QLatin1String("amount") || issue.field == QLatin1String("balance"))
                refused.insert(issue.row_index);
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            const core::Transaction& row = rows[i];
            if (row.debit < 0 || row.credit < 0)
                std::abort();
            for (const double amount : {row.debit, row.credit, row.balance}) {
                if (!std::isfinite(amount))
                    std::abort();
                if (std::fabs(amount) >= core::AMOUNT_LIMIT && !refused.count(static_cast<int>(i)))
                    std::abort();
            }
        }
    } catch (const core::UserError& error) {
        if (error.message().isEmpty())
            std::abort();
    }
    return 0;
}
