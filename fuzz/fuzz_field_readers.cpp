// The date and amount readers on arbitrary text.
#include "core/internal.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text =
        QString::fromUtf8(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const QString date = core::_parse_date(text);
    // A recognised date is always a real calendar date in ISO form.
    if (date != text && !QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid())
        std::abort();
    for (double value :
         {core::_money(text), core::_money_signed(text), core::_money_with_balance_marker(text),
          core::_balance_money(text), core::_signed_balance(text, text)}) {
        if (!std::isfinite(value))
            std::abort();
    }
    if (core::_money(text) < 0)
        std::abort();
    core::_extract_reference(text);
    core::_round2(core::_money_signed(text));
    return 0;
}
