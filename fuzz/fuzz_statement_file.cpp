// Statement files of every kind we read, told by their content: the bytes
// as a file named .xls (the name banks give workbooks, HTML pages and text
// alike), its kind sniffed and its rows read. Bad input may only end in a
// UserError with the user's message.
#include "fuzz_input_file.h"
#include "statement_import/statement_file.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz_input_file(data, size, QStringLiteral(".xls"));
    try {
        const statement_import::StatementFileKind kind = statement_import::statement_file_kind(path);
        if ((kind.kind == statement_import::StatementKind::Unknown) == kind.reason.isEmpty())
            std::abort(); // a reason exactly when the file is of no kind we read
        if (kind.kind == statement_import::StatementKind::Pdf)
            return 0;
        const statement_import::StatementRows read = statement_import::read_statement_rows(path, kind);
        for (const core::Transaction& row : read.rows) {
            if (row.debit < 0 || row.credit < 0)
                std::abort();
        }
    } catch (const core::UserError& error) {
        if (error.message().isEmpty())
            std::abort();
    }
    return 0;
}
