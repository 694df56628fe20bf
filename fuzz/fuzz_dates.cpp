// Statement dates: the reader of the statement parsers and the TallyPrime
// form of the voucher document, on the same arbitrary text.
#include "core/internal.h"
#include "tally_export/internal.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text =
        QString::fromUtf8(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const QString parsed = core::_parse_date(text);
    if (parsed != text && !QDate::fromString(parsed, QStringLiteral("yyyy-MM-dd")).isValid())
        std::abort();
    try {
        const QString compact = tally_export::tally_date(text);
        // Always a real day in YYYYMMDD, and stable when read again.
        if (!QDate::fromString(compact, QStringLiteral("yyyyMMdd")).isValid())
            std::abort();
        if (tally_export::tally_date(tally_export::_display_date(compact)) != compact)
            std::abort();
    } catch (const tally_export::InvalidDateError& error) {
        if (error.message().isEmpty())
            std::abort();
    }
    return 0;
}
