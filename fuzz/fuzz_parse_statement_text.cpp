// Statement text with its source label (the first line of the input): the
// parse must never crash, hang or produce negative amounts, and no row may
// carry an amount that is not a number, nor one past the amount limit that
// the audit lets through. The same holds for the text as OCR text: with its
// split digit groups joined (which only ever removes blanks, once for all)
// and an amount worked out from the balances around it.
#include "bank_parser/internal.h"
#include "core/audit.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>

namespace {
void check_rows(const bank_parser::Transactions& rows);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype newline = bytes.indexOf('\n');
    const QString source = newline >= 0 ? QString::fromUtf8(bytes.left(newline)) : QString();
    const QString text = QString::fromUtf8(newline >= 0 ? bytes.mid(newline + 1) : bytes);
    const QString repaired = bank_parser::_repair_digit_groups(text);
    if (bank_parser::_repair_digit_groups(repaired) != repaired)
        std::abort();
    QString without_blanks = text;
    QString repaired_without_blanks = repaired;
    if (without_blanks.remove(QLatin1Char(' ')) != repaired_without_blanks.remove(QLatin1Char(' ')))
        std::abort();
    check_rows(bank_parser::parse_statement_text(text, source));
    bank_parser::Transactions ocr_rows = bank_parser::_prepare_transactions(
        bank_parser::parse_statement_text(repaired, source));
    bank_parser::_infer_amounts_from_balance(ocr_rows);
    check_rows(ocr_rows);
    return 0;
}

namespace {

void check_rows(const bank_parser::Transactions& rows)
{
    std::set<int> refused;
    for (const ai_bank_statement::ExtractionIssue& issue : ai_bank_statement::audit_transactions(rows)) {
        if (issue.field == QLatin1String("amount") || issue.field == QLatin1String("balance"))
            refused.insert(issue.row_index);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const bank_parser::Transaction& row = rows[i];
        if (row.debit < 0 || row.credit < 0 || row.amount_hint < 0)
            std::abort();
        if (!std::isfinite(row.amount_hint))
            std::abort();
        for (const double amount : {row.debit, row.credit, row.balance}) {
            if (!std::isfinite(amount))
                std::abort();
            if (std::fabs(amount) >= bank_parser::AMOUNT_LIMIT && !refused.count(static_cast<int>(i)))
                std::abort();
        }
    }
    bank_parser::balance_mismatches(rows);
    bank_parser::transactions_csv(rows);
}

} // namespace
