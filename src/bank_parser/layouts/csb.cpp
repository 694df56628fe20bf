// CSB Bank: the statement whose table is headed "Date Details" and whose
// amounts are written with "INR", as a text layer and as OCR text.
#include "layouts/layouts.h"
#include "row_layout.h"

#include <algorithm>

namespace bank_parser {

namespace {

// The transaction table: after the first "Date Details", up to the legends.
QString csb_body(const QString& text)
{
    static const QRegularExpression table_end =
        _compile(u"\\b(?:End\\s+of\\s+statement|Legends\\s+for\\s+transactions)\\b");
    const qsizetype start = text.indexOf(QLatin1String("Date Details"));
    const QString body = start >= 0 ? text.mid(start + 12) : text;
    const auto end = table_end.match(body);
    return end.hasMatch() ? body.left(end.capturedStart()) : body;
}

} // namespace

namespace {

QString csb_narration(const QString& text_before_amount)
{
    const QString narration = _strip_chars(_collapse(text_before_amount), u" -|.");
    return narration.isEmpty() ? QStringLiteral("Bank transaction") : narration;
}

const RowLayout& statement_layout()
{
    static const RowLayout layout{
        // The transaction table: after the first "Date Details", up to the legends.
        .body_start = _compile(u"Date Details", false),
        .body_end = _compile(u"\\b(?:End\\s+of\\s+statement|Legends\\s+for\\s+transactions)\\b"),
        .opening = _compile(u"Opening\\s+Balance\\s+INR\\s+(\\d[\\d,]*\\.\\d{2})"),
        .cut = RowLayout::Cut::DateChunks,
        .row_dates = TEXT_MONTH_DATE_TOKEN.toString(),
        .furniture = {PAGE_MARKER_PATTERN},
        .balance_reading = FigureReading::WithBalanceMarker,
        .narration = csb_narration,
        .side = RowLayout::Side::WordsElseHint,
        // "ADJUSTMENT : DEBIT" is a debit whatever else it says; otherwise
        // "CREDIT" (or a "DEBITREVERSAL") is a credit, and only then "DEBIT" a debit.
        .debit_words =
            _compile(u"\\bADJUSTMENT\\b\\s*:\\s*\\bDEBIT\\b|^(?!.*(?:CREDIT|DEBITREVERSAL)).*DEBIT"),
        .credit_words = _compile(u"CREDIT|DEBITREVERSAL"),
        .reconcile = _apply_opening_balance,
    };
    return layout;
}

} // namespace

Transactions _parse_csb_statement(const QString& text, const QString& source)
{
    return _read_row_layout(text, statement_layout(), source);
}

Transactions _parse_csb_ocr(const QString& text, const QString& source)
{
    static const QRegularExpression opening_label = _compile(u"Opening\\s+Balance\\s");
    static const QRegularExpression inr_amount = _compile(u"INR\\s+(\\d[\\d,]*\\.\\d{2})");
    // One row a line: date, narration, "INR", the balance and "Cr"; the
    // amount stands in the narration part, before the balance.
    static const QRegularExpression row_line =
        _compile(QStringLiteral("^\\s*(%1)\\s+([^\\n]*?)\\s+INR\\s+\\d[\\d,]*\\.\\d{2}\\s+Cr\\b")
                     .arg(TEXT_MONTH_DATE_TOKEN.toString()),
                 true, QRegularExpression::MultilineOption);

    // The first INR amount after the first "Opening Balance", on its line or
    // further down (OCR may put the figure below its label).
    double opening = 0.0;
    if (const auto label = opening_label.match(text); label.hasMatch())
        opening = _amount_after(text.mid(label.capturedEnd()), inr_amount);
    Transactions rows;
    for (auto it = row_line.globalMatch(csb_body(text)); it.hasNext();) {
        const auto m = it.next();
        const QString matched = _collapse(m.captured(0));
        const auto tail = _row_tail(matched);
        if (!tail)
            continue;
        const QString date = _collapse(m.captured(1));
        const qsizetype narration_start = std::min(date.size(), tail->amount_start);
        Transaction row;
        row.date = _parse_date(m.captured(1));
        row.narration = _layout_narration(matched.mid(narration_start, tail->amount_start - narration_start));
        row.reference = _extract_reference(row.narration);
        row.balance = _money(tail->balance_text);
        row.amount_hint = _money(tail->amount_text);
        row.source = source;
        row.raw = m.captured(0);
        rows.push_back(std::move(row));
    }
    _apply_opening_balance(rows, opening);
    return rows;
}

} // namespace bank_parser
