// IndusInd Bank: the "Statement of Account" with year-first dates, which the
// PDF text layer often breaks after the year ("2025-" at the end of a line,
// "04-17" at the start of the next).
#include "layouts/layouts.h"
#include "row_layout.h"

namespace bank_parser {

namespace {

QString joined_dates(const QString& text)
{
    static const QRegularExpression split_date = _compile(u"\\b(20\\d{2}-)[ \\t]*\\n\\s*(\\d{2}-\\d{2})");
    static const QRegularExpression blank_lines = _compile(u"\\n{2,}");
    QString joined = text;
    joined.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    joined.replace(split_date, QStringLiteral("\\1\\2"));
    joined.replace(blank_lines, QStringLiteral("\n"));
    return joined;
}

void settle_sides(Transactions& rows, double opening)
{
    // The oldest row has no row before it to take its side from; without the
    // opening balance it would keep an unsided amount and be dropped later.
    _settle_oldest_row(rows, opening);
    _infer_debit_credit(rows);
    rows = _clean_parsed_transactions(rows);
}

const RowLayout& indusind_layout()
{
    static const RowLayout layout{
        .required_words = {QStringLiteral("INDUSIND BANK"), QStringLiteral("STATEMENT OF ACCOUNT")},
        .prepare = joined_dates,
        .opening =
            _compile(u"\\bOpening\\s+Balance\\b[ \\t:]*(-?\\d[\\d,]*\\.\\d{2}(?:[ \\t]*(?:Cr|Dr)\\b)?)"),
        .opening_reading = FigureReading::WithBalanceMarker,
        .cut = RowLayout::Cut::DateChunks,
        .row_dates = QStringLiteral("20\\d{2}-\\d{2}-\\d{2}"),
        .furniture = {_compile(u"\\b(?:Date\\s+Particulars\\s+Ref\\s+No|Statement\\s+Of\\s+Account|Page\\s*"
                               u"\\d+|Opening\\s+Balance"
                               u"|Closing\\s+Balance|Generated\\s+on)\\b")},
        // A year whose month and day went elsewhere opens a further row of the same date.
        .row_split = _compile(u"\\b20\\d{2}-(?=\\s+\\S)"),
        .balance_reading = FigureReading::Signed,
        .reference = RowLayout::Reference::None,
        .reconcile = settle_sides,
    };
    return layout;
}

} // namespace

Transactions _parse_indusind_split_date_statement(const QString& text, const QString& source)
{
    return _read_row_layout(text, indusind_layout(), source);
}

} // namespace bank_parser
