// Ruled tables: fuzzed page geometry (rules, ruled boxes and positioned
// words, with coordinates that may be huge, negative, infinite or NaN)
// through the table finder, and fuzzed tables, built from the header words,
// dates and amounts bank tables print, through the four bank table readers.
// Neither may crash or raise.
#include "bank_parser/internal.h"
#include "document_text/ruled_tables.h"

#include <QCoreApplication>

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <limits>

namespace {

using namespace document_text;
using namespace bank_parser;

// Mostly page coordinates on a small grid, so rules meet and cells form;
// now and then any double at all.
double coordinate(FuzzedDataProvider& data)
{
    switch (data.ConsumeIntegralInRange<int>(0, 15)) {
    case 0:
        return data.ConsumeFloatingPoint<double>();
    case 1:
        return std::numeric_limits<double>::quiet_NaN();
    case 2:
        return std::numeric_limits<double>::infinity();
    default:
        return 6.0 * data.ConsumeIntegralInRange<int>(-2, 145);
    }
}

constexpr std::array<const char*, 34> VOCABULARY{"S No.",
                                                 "Serial No",
                                                 "Date",
                                                 "Txn Date",
                                                 "Value Date",
                                                 "Transaction Date",
                                                 "Cheque No",
                                                 "Cheque Number",
                                                 "Particulars",
                                                 "Narration",
                                                 "Description",
                                                 "Transaction Remarks",
                                                 "Remarks",
                                                 "Withdrawal",
                                                 "Deposit",
                                                 "Debit",
                                                 "Credit",
                                                 "Balance",
                                                 "Withdrawal Amount (INR)",
                                                 "Deposit Amount (INR)",
                                                 "Balance (INR)",
                                                 "Opening Balance",
                                                 "01-04-2025",
                                                 "01/04/2025",
                                                 "1 05-04-2025 05-04-2025 NEFT-ABC",
                                                 "1,234.50",
                                                 "1,234.50 Dr",
                                                 "12,34,567.00 Cr",
                                                 "-",
                                                 "NIL",
                                                 "450",
                                                 "1,234",
                                                 "17",
                                                 "UPI/RAJ STORES"};

constexpr std::array<const char*, 6> BANKS{
    "ICICI Bank", "Punjab National Bank PUNB0123456", "BANK OF BARODA", "DHANLAXMI BANK", "PNB", ""};

QString cell_text(FuzzedDataProvider& data)
{
    if (data.ConsumeBool())
        return QString::fromLatin1(VOCABULARY[data.ConsumeIntegralInRange<size_t>(0, VOCABULARY.size() - 1)]);
    return QString::fromStdString(data.ConsumeRandomLengthString(24));
}

PageGeometry geometry(FuzzedDataProvider& data)
{
    PageGeometry page;
    const int rules = data.ConsumeIntegralInRange<int>(0, 200);
    for (int i = 0; i < rules && data.remaining_bytes() > 0; ++i) {
        const double x = coordinate(data);
        const double y = coordinate(data);
        // Mostly horizontal or vertical, as rules are.
        switch (data.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            page.rules.emplace_back(x, y, coordinate(data), y);
            break;
        case 1:
            page.rules.emplace_back(x, y, x, coordinate(data));
            break;
        default:
            page.rules.emplace_back(x, y, coordinate(data), coordinate(data));
        }
    }
    const int boxes = data.ConsumeIntegralInRange<int>(0, 12);
    for (int i = 0; i < boxes && data.remaining_bytes() > 0; ++i)
        page.boxes.emplace_back(QPointF(coordinate(data), coordinate(data)),
                                QPointF(coordinate(data), coordinate(data)));
    const int words = data.ConsumeIntegralInRange<int>(0, 120);
    for (int i = 0; i < words && data.remaining_bytes() > 0; ++i) {
        PageWord word;
        word.text = cell_text(data);
        const double x = coordinate(data);
        const double y = coordinate(data);
        word.box = QRectF(QPointF(x, y), QPointF(x + data.ConsumeIntegralInRange<int>(-5, 80), y + 8));
        if (data.ConsumeBool()) {
            // Edges that may be fewer or more than the text has, or out of order.
            const int edges = data.ConsumeIntegralInRange<int>(0, int(word.text.size()) + 2);
            for (int e = 0; e < edges; ++e)
                word.char_edges.push_back(data.ConsumeBool() ? x + 4.0 * e : coordinate(data));
        }
        page.words.push_back(std::move(word));
    }
    return page;
}

TableRows table(FuzzedDataProvider& data)
{
    TableRows rows;
    const int count = data.ConsumeIntegralInRange<int>(0, 40);
    const int columns = data.ConsumeIntegralInRange<int>(0, 12);
    for (int r = 0; r < count && data.remaining_bytes() > 0; ++r) {
        QStringList row;
        // Rows of a table may be ragged.
        const int width =
            data.ConsumeIntegralInRange<int>(0, 3) == 0 ? data.ConsumeIntegralInRange<int>(0, 12) : columns;
        for (int c = 0; c < width; ++c)
            row.append(cell_text(data));
        rows.append(row);
    }
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    std::vector<PageTables> pages;
    const int count = data.ConsumeIntegralInRange<int>(1, 3);
    for (int p = 0; p < count; ++p) {
        if (data.ConsumeBool()) {
            pages.push_back(_find_ruled_tables(geometry(data)));
        } else {
            PageTables page;
            page.text = QString::fromLatin1(BANKS[data.ConsumeIntegralInRange<size_t>(0, BANKS.size() - 1)]);
            const int tables = data.ConsumeIntegralInRange<int>(0, 2);
            for (int t = 0; t < tables; ++t)
                page.tables.append(table(data));
            pages.push_back(std::move(page));
        }
    }
    const QString source = QStringLiteral("fuzz.pdf");
    _read_bob_pdf_tables(pages, source);
    _read_dhanlaxmi_pdf_tables(pages, source);
    _read_icici_pdf_tables(pages, source);
    _read_pnb_pdf_tables(pages, source);
    return 0;
}
