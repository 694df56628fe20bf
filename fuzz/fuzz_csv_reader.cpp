// CSV statement downloads: the record reader on raw bytes, then the whole
// spreadsheet import on the same bytes as a .csv file. Bad input may only end
// in a UserError with the user's message.
#include "bank_parser/excel_statement.h"
#include "fuzz_input_file.h"
#include "sheets/csv_reader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small limits keep the inputs that reach them quick to run.
    sheets::SheetLimits limits;
    limits.max_bytes = 1 << 20;
    limits.max_cells = 100'000;
    try {
        const sheets::SheetRows rows =
            sheets::parse_csv_data(QByteArrayView(data, static_cast<qsizetype>(size)), limits);
        for (const sheets::SheetRow& row : rows) {
            for (const sheets::SheetCell& cell : row) {
                if (cell.kind != sheets::SheetCell::Kind::Text && cell.kind != sheets::SheetCell::Kind::Empty)
                    std::abort(); // CSV cells are text
            }
        }
    } catch (const core::UserError& error) {
        if (error.message().isEmpty())
            std::abort();
    }
    try {
        const auto [rows, method] =
            bank_parser::parse_excel_statement(fuzz_input_file(data, size, QStringLiteral(".csv")));
        for (const core::Transaction& row : rows) {
            if (row.debit < 0 || row.credit < 0)
                std::abort();
        }
    } catch (const core::UserError& error) {
        if (error.message().isEmpty())
            std::abort();
    }
    return 0;
}
