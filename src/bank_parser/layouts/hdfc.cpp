// HDFC Bank: the e-statement ("PRIVATE & CONFIDENTIAL") and the OCR text of
// the cash-credit or overdraft account statement ("OD Limit").
#include "layouts/layouts.h"
#include "row_layout.h"

namespace bank_parser {

namespace {

const RowLayout& estatement_layout()
{
    static const RowLayout layout{
        .body_end = _compile(u"\\b(?:Closing Balance|\\*\\*\\* End of Statement \\*\\*\\*)\\b"),
        .opening = _compile(u"Opening Balance\\s+(\\d[\\d,]*\\.\\d{2})"),
        .cut = RowLayout::Cut::DateChunks,
        // A row begins with its transaction date and its value date.
        .row_dates = QStringLiteral("\\d{2}-[A-Za-z]{3}-\\d{4}\\s+\\d{2}-[A-Za-z]{3}-\\d{4}"),
        .row_head = _compile(u"^(\\d{2}-[A-Za-z]{3}-\\d{4})"),
        // The next page's heading.
        .furniture = {_compile(
            u"\\b(?:Page \\d+ of \\d+|PRIVATE & CONFIDENTIAL|Transaction Date Value Date)\\b")},
        .raw = RowLayout::Raw::Uncut,
        .reconcile = _apply_opening_balance,
    };
    return layout;
}

} // namespace

Transactions _parse_hdfc_estatement(const QString& text, const QString& source)
{
    return _read_row_layout(text, estatement_layout(), source);
}

Transactions _parse_hdfc_cc_ocr(const QString& text, const QString& source)
{
    // OCR splits an amount after its last comma group: 1,23 4.56.
    static const QRegularExpression split_amount = _compile(u"(,\\d{2})\\s+(\\d\\.\\d{2})");
    static const QRegularExpression furniture = _compile(
        u"\\b(?:Page No|HDFC BANK LIMITED|\\*Closing balance|STATEMENT "
        u"SUMMARY|From\\s*:\\s*\\d{2}/\\d{2}/\\d{4}"
        u"|Account Branch|Address ?:|City ?:|State ?:|Phone no\\.|OD Limit ?:|Currency ?:|Email ?:|Cust ID ?:"
        u"|Account No ?:|A/C Open Date|Account Status|RTGS/NEFT IFSC|Branch Code|Account Type|JOINT HOLDERS"
        u"|Nomination ?:)\\b");
    static const QRegularExpression debit_word = _compile(u"\\b(?:DR|TPT-TO|EMI|CHGS|SERVICECHARGE)\\b");
    static const QRegularExpression credit_word = _compile(u"\\bCR\\b");

    QString repaired = text;
    repaired.replace(split_amount, QStringLiteral("\\1\\2"));

    Transactions rows;
    for (const auto& [date, rest] : _split_date_chunks(repaired, u"\\d{2}/\\d{2}/\\d{2}")) {
        const QString kept = _cut_at(rest, furniture);
        const auto tail = _row_tail(kept);
        if (!tail)
            continue;
        const double amount = _money(tail->amount_text);
        Transaction row;
        row.date = _parse_date(date);
        // The narration may go on after the balance.
        row.narration =
            _layout_narration(kept.left(tail->amount_start) + QLatin1Char(' ') + kept.mid(tail->balance_end));
        row.reference = _extract_reference(row.narration);
        row.balance = _money_signed(tail->balance_text);
        const QString upper = row.narration.toUpper();
        if (debit_word.match(upper).hasMatch())
            row.debit = amount;
        else if (credit_word.match(upper).hasMatch())
            row.credit = amount;
        else
            row.amount_hint = amount;
        row.source = source;
        row.raw = date + QLatin1Char(' ') + rest;
        rows.push_back(std::move(row));
    }
    // The running balance corrects keyword-decided and undecided rows alike.
    _infer_debit_credit(rows);
    _reconcile_from_running_balance(rows, 0.05, RowOrder::Detect, 1.1);
    _reconcile_smaller_running_balance_movements(rows);
    return rows;
}

} // namespace bank_parser
