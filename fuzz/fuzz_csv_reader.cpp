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
    bank_parser::SheetLimits limits;
    limits.max_bytes = 1 << 20;
    limits.max_cells = 100'000;
    try {
        const bank_parser::SheetRows rows =
            bank_parser::parse_csv_data(QByteArrayView(data, static_cast<qsizetype>(size)), limits);
        for (const bank_parser::SheetRow& row : rows) {
            for (const bank_parser::SheetCell& cell : row) {
                if (cell.kind != bank_parser::SheetCell::Kind::Text &&
                    cell.kind != bank_parser::SheetCell::Kind::Empty)
                    std::abort(); // CSV cells are text
            }
        }
    } catch (const bank_parser::UserError& error) {
        if (error.message().isEmpty())
            std::abort();
    }
    try {
        const auto [rows, method] =
            bank_parser::parse_excel_statement(fuzz_input_file(data, size, QStringLiteral(".csv")));
        for (const bank_parser::Transaction& row : rows) {
            if (row.debit < 0 || row.credit < 0)
                std::abort();
        }
    } catch (const bank_parser::UserError& error) {
        if (error.message().isEmpty())
            std::abort();
    }
    return 0;
}
