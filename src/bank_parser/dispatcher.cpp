// The single entry point from statement text to rows: repair broken date
// lines, recognise the layout, and fall back to the generic and loose parsers.
#include "bank_parser/internal.h"

namespace bank_parser {

namespace {

// Every layout parser's rows are cleaned and their sides settled from the
// running balance; the rule succeeds only when rows are left.
Transactions use(LayoutParser parser, const QString& text, const QString& source)
{
    Transactions rows = _clean_parsed_transactions(parser(text, source));
    _finalize_running_balance_sides(rows, 0.2);
    return rows;
}

} // namespace

Transactions parse_statement_text(const QString& text, const QString& source, QString* layout)
{
    QString repaired = _repair_split_year_suffix_rows(text);
    repaired = _repair_broken_year_first_dates(repaired);

    const LayoutInput input{repaired, repaired.toUpper(), source.toUpper()};
    auto report = [&](const char* name) {
        if (layout)
            *layout = QString::fromLatin1(name);
    };
    if (layout)
        layout->clear();

    for (const LayoutRule& rule : _layout_rules()) {
        if (!rule.detect(input))
            continue;
        for (const LayoutAttempt& attempt : {rule.first, rule.second}) {
            if (!attempt.parser)
                continue;
            Transactions rows = use(attempt.parser, repaired, source);
            if (!rows.empty()) {
                report(attempt.name);
                return rows;
            }
        }
    }

    Transactions rows = _parse_generic(repaired, source);
    if (!rows.empty()) {
        report("_parse_generic");
        return rows;
    }
    rows = _parse_loose_ocr_statement(repaired, source);
    if (!rows.empty())
        report("_parse_loose_ocr_statement");
    return rows;
}

} // namespace bank_parser
