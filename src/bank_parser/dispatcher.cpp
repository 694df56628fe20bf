// The single entry point from statement text to rows: repair broken date
// lines, recognise the layout, and fall back to the generic and loose parsers.
#include "internal.h"

#include <algorithm>

namespace bank_parser {

namespace {

// Every layout parser's rows are cleaned and their sides settled from the
// running balance; the rule succeeds only when rows are left.
Transactions use(LayoutParser parser, const QString& text, const QString& source)
{
    Transactions rows = _clean_parsed_transactions(parser(text, source));
    _finalize_running_balance_sides(rows, 0.2);
    _settle_sides_from_balance(rows);
    return rows;
}

// A printed statement row: a date first (after a serial number or a table
// rule), then at least an amount and a balance.
bool reads_as_row(const QString& line)
{
    static const QRegularExpression row_start = _compile(
        QStringLiteral("^[\\s|]*(?:\\d{1,6}\\s+)?(?:%1|%2)(?!\\d)").arg(DATE_TOKEN, TEXT_MONTH_DATE_TOKEN));
    if (!row_start.match(line).hasMatch())
        return false;
    auto it = DECIMAL_AMOUNT_PATTERN.globalMatch(line);
    int found = 0;
    while (it.hasNext() && found < 2) {
        it.next();
        ++found;
    }
    return found >= 2;
}

// How well a reading holds together: rows whose balance follows from the row
// before, and whether most rows carry an amount at all.
struct Plausibility
{
    int chained = 0;
    bool has_amounts = false; // at least half the rows carry an amount
};

Plausibility plausibility(const Transactions& rows)
{
    Plausibility p;
    const OcrPageReading reading = _judge_page_rows(rows, {});
    p.chained = reading.chained;
    qsizetype with_amount = 0;
    for (const Transaction& row : rows) {
        if (row.debit != 0.0 || row.credit != 0.0 || row.amount_hint != 0.0)
            ++with_amount;
    }
    p.has_amounts = !rows.empty() && with_amount * 2 >= qsizetype(rows.size());
    return p;
}

} // namespace

QString _statement_furniture(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Only the ends are read: the first row from the top, the last from the bottom.
    qsizetype first = 0;
    while (first < lines.size() && !reads_as_row(lines[first]))
        ++first;
    if (first == lines.size())
        return text;
    qsizetype last = lines.size() - 1;
    while (last > first && !reads_as_row(lines[last]))
        --last;
    // Lines printed right under the last row, up to a blank line or the
    // first footer, are its wrapped narration.
    qsizetype tail = last + 1;
    while (tail < lines.size()) {
        const QString line = _collapse(lines[tail]);
        if (line.isEmpty() || _is_footer_line(line) || _is_bank_address_noise(line))
            break;
        ++tail;
    }
    return (lines.mid(0, first) + lines.mid(tail)).join(QLatin1Char('\n'));
}

Transactions parse_statement_text(const QString& text, const QString& source, QString* layout)
{
    QString repaired = _repair_split_year_suffix_rows(text);
    repaired = _repair_broken_year_first_dates(repaired);

    // Layout keywords are looked for in the page's furniture and the file
    // name only: narrations name other banks all the time ("UPI/...@axisb",
    // "HDFC BANK", IFSC codes), and a word in a row must not pick the reader.
    const QString furniture = _statement_furniture(repaired);
    const LayoutInput input{furniture, furniture.toUpper(), source.toUpper()};
    auto report = [&](const char* name) {
        if (layout)
            *layout = QString::fromLatin1(name);
    };
    if (layout)
        layout->clear();

    // The generic reading of the same text is the yardstick a layout's rows
    // must chain at least as well as; it is read only when a layout needs it.
    std::optional<Transactions> generic;
    std::optional<int> generic_chained;
    auto generic_rows = [&]() -> const Transactions& {
        if (!generic)
            generic = _parse_generic(repaired, source);
        return *generic;
    };
    auto chained_by_generic = [&] {
        if (!generic_chained)
            generic_chained = plausibility(generic_rows()).chained;
        return *generic_chained;
    };

    for (const LayoutRule& rule : _layout_rules()) {
        if (!rule.detect(input))
            continue;
        for (const LayoutAttempt& attempt : {rule.first, rule.second}) {
            if (!attempt.parser)
                continue;
            Transactions rows = use(attempt.parser, repaired, source);
            if (rows.empty())
                continue;
            // A layout's reading is taken only when it is plausible: rows with
            // amounts that chain with their balances no worse than the generic
            // reading. Otherwise the next rule, and finally the generic parser.
            // Even a reading in which every row chains is measured: one that
            // chains fewer rows than the generic reading has left rows out.
            const Plausibility p = plausibility(rows);
            if (p.has_amounts && p.chained >= chained_by_generic()) {
                report(attempt.name);
                _settle_sides_from_printed_figures(rows, repaired);
                return rows;
            }
        }
    }

    // The generic reader reads rows that start at the line's start; a ruled
    // table as OCR gives it ("| 01/04/2025 | UPI/... |") is the loose reader's.
    // When the generic reading left most printed rows out, the loose reading
    // is taken if it reads more of them, chaining no worse.
    if (!generic_rows().empty()) {
        const auto lines = repaired.split(QLatin1Char('\n'));
        const auto printed_rows = std::count_if(lines.cbegin(), lines.cend(), reads_as_row);
        if (qsizetype(generic_rows().size()) * 2 < printed_rows) {
            Transactions loose = _parse_loose_ocr_statement(repaired, source);
            if (loose.size() > generic_rows().size() && plausibility(loose).chained >= chained_by_generic()) {
                report("_parse_loose_ocr_statement");
                _settle_sides_from_printed_figures(loose, repaired);
                return loose;
            }
        }
        report("_parse_generic");
        _settle_sides_from_printed_figures(*generic, repaired);
        return *generic;
    }
    Transactions rows = _parse_loose_ocr_statement(repaired, source);
    if (!rows.empty())
        report("_parse_loose_ocr_statement");
    _settle_sides_from_printed_figures(rows, repaired);
    return rows;
}

} // namespace bank_parser
