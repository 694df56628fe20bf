// The voucher import document for arbitrary rows (narrations, references and
// ledger names straight from a statement we do not control): every document
// tally_xml writes must parse as XML, or TallyPrime refuses the whole batch.
#include "tally_export/internal.h"

#include <QXmlStreamReader>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the decoding: UTF-16 reaches lone surrogates and
    // U+FFFE/U+FFFF, which valid UTF-8 cannot carry.
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    const QString text =
        data[0] & 1
            ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2)
            : QString::fromUtf8(bytes);
    // Fields separated by '|': company, bank ledger, counter ledger, cash
    // ledger, a preset, then rows of narration and reference.
    const QStringList fields = text.split(QLatin1Char('|'));
    tally_export::Transactions rows;
    for (qsizetype i = 5; i < fields.size(); i += 2) {
        tally_export::Transaction row;
        row.date = QStringLiteral("2025-04-05");
        row.narration = fields[i];
        row.reference = fields.value(i + 1);
        (i % 4 == 1 ? row.debit : row.credit) = 10.0 + static_cast<double>(i);
        rows.push_back(row);
    }
    const QString xml = tally_export::tally_xml(rows, fields.value(0), fields.value(1), fields.value(2),
                                                {fields.value(4)}, fields.value(3));
    QXmlStreamReader reader(xml);
    qsizetype vouchers = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("VOUCHER"))
            ++vouchers;
    }
    if (reader.hasError() || vouchers != static_cast<qsizetype>(rows.size()))
        std::abort();
    return 0;
}
