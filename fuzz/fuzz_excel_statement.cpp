// Excel statements: fuzzed .xlsx bytes (a zip of XML parts) through the
// workbook reader and the statement import. Bad input may only end in a
// UserError with the user's message.
#include "bank_parser/excel_statement.h"
#include "fuzz_input_file.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const auto [rows, method] =
            bank_parser::parse_excel_statement(fuzz_input_file(data, size, QStringLiteral(".xlsx")));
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
