// The date and amount readers on arbitrary text.
#include "core/internal.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text =
        QString::fromUtf8(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const QString date = bank_parser::_parse_date(text);
    // A recognised date is always a real calendar date in ISO form.
    if (date != text && !QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid())
        std::abort();
    for (double value : {bank_parser::_money(text), bank_parser::_money_signed(text),
                         bank_parser::_money_with_balance_marker(text), bank_parser::_balance_money(text),
                         bank_parser::_signed_balance(text, text)}) {
        if (!std::isfinite(value))
            std::abort();
    }
    if (bank_parser::_money(text) < 0)
        std::abort();
    bank_parser::_extract_reference(text);
    bank_parser::_round2(bank_parser::_money_signed(text));
    return 0;
}
