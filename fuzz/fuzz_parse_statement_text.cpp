// Statement text with its source label (the first line of the input): the
// parse must never crash, hang or produce negative amounts.
#include "bank_parser/bank_parser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype newline = bytes.indexOf('\n');
    const QString source = newline >= 0 ? QString::fromUtf8(bytes.left(newline)) : QString();
    const QString text = QString::fromUtf8(newline >= 0 ? bytes.mid(newline + 1) : bytes);
    QString layout;
    const bank_parser::Transactions rows = bank_parser::parse_statement_text(text, source, &layout);
    for (const bank_parser::Transaction& row : rows) {
        if (row.debit < 0 || row.credit < 0 || row.amount_hint < 0)
            std::abort();
    }
    bank_parser::balance_mismatches(rows);
    bank_parser::transactions_csv(rows);
    return 0;
}
