// TallyPrime's answers: the error test, the company and ledger name readers
// and the import counts on arbitrary text (a peer we do not control).
#include "tally_export/internal.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString response =
        QString::fromUtf8(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const bool has_error = tally_export::tally_response_has_error(response);
    if (response.isEmpty() && !has_error)
        std::abort();
    for (const QStringList& names :
         {tally_export::parse_company_names(response), tally_export::parse_ledger_names(response)}) {
        // Names come without duplicates.
        if (names.size() != static_cast<qsizetype>(QSet<QString>(names.begin(), names.end()).size()))
            std::abort();
    }
    const auto [created, errors] = tally_export::_tally_import_counts(response);
    if (created < 0 || errors < 0)
        std::abort();
    tally_export::_tally_import_totals(response);
    return 0;
}
