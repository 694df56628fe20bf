// The parser of last resort, for noisy OCR text: a row's date may stand
// anywhere on a line, its narration may be split over lines above and below
// the date, and table rules have become bars and dashes.
#include "internal.h"
#include "pending_row.h"

namespace bank_parser {

namespace {

bool loose_skip_line(const QString& line)
{
    static const QRegularExpression furniture = _compile(
        u"\\b(?:statement|account\\s+no|customer|branch|ifsc|micr|page\\s+\\d+|undertaking"
        u"|date\\b.*?\\b(?:particulars|description|narration)|debit\\s+credit|withdrawals?\\s+deposits?"
        u"|chq\\s+num\\s+withdrawal\\s+deposit|opening\\s+balance|closing\\s+balance)\\b");
    // Fragments OCR leaves of headers and page counts.
    static const QRegularExpression fragment =
        _compile(u"^(?:SI|Sere TT|Bank|of India|Union|[lo0]?\\s*of\\s*\\d+)$");
    return line.isEmpty() || _is_summary_line(line) || _is_bank_address_noise(line) ||
           furniture.match(line).hasMatch() || fragment.match(line).hasMatch();
}

bool loose_is_lead_line(const QString& line)
{
    static const QRegularExpression bare_number = _compile(u"^\\d{1,6}$");
    static const QRegularExpression two_letters = _compile(u"[A-Z]{2}|[a-z]{2}", false);
    return !loose_skip_line(line) && !DATE_PATTERN.match(line).hasMatch() &&
           !DECIMAL_AMOUNT_PATTERN.match(line).hasMatch() && !bare_number.match(line).hasMatch() &&
           two_letters.match(line).hasMatch();
}

std::optional<Transaction> loose_row(const QString& date, const QString& parts, const QString& source)
{
    static const QRegularExpression leading_marker = _compile(u"^\\s*(?:Cr|Dr)\\b");
    static const QRegularExpression ends_dr = _compile(u"DR\\.?$");
    static const QRegularExpression ends_cr = _compile(u"CR\\.?$");
    static const QRegularExpression debit_words =
        _compile(u"\\bDR\\b|/DR/|-DR-|\\b(?:DEBIT|WITHDRAWAL|WITHDRAW|PAID|PAYMENT|CHQ|ATM)\\b");
    static const QRegularExpression credit_words =
        _compile(u"\\bCR\\b|/CR/|-CR-|\\b(?:CREDIT|DEPOSIT|RECEIVED|RECEIPT)\\b|(?:NEFT|UPI)\\s*CR");

    const QString body = _cut_at(parts, FOOTER_CUT_PATTERN);
    const auto amounts = _amount_matches(body);
    const qsizetype n = amounts.size();
    if (n < 2)
        return std::nullopt;

    QString after_last = body.mid(amounts.last().capturedEnd());
    after_last.remove(leading_marker);
    QString narration = _strip_chars(
        _collapse(body.left(amounts.first().capturedStart()) + QLatin1Char(' ') + after_last), u" -:.,");
    if (narration.isEmpty())
        narration = QStringLiteral("Bank transaction");

    const auto& second_last = amounts[n - 2];
    const QString before_upper = body.left(second_last.capturedStart()).toUpper();
    const QString second_last_text = second_last.captured(0).trimmed();
    const bool debit =
        ends_dr.match(second_last_text).hasMatch() || debit_words.match(before_upper).hasMatch();
    const bool credit =
        ends_cr.match(second_last_text).hasMatch() || credit_words.match(before_upper).hasMatch();

    Transaction row;
    row.date = _parse_date(date);
    row.narration = narration;
    row.reference = _extract_reference(body);
    // An OCR'd rule can put a stray "-" before a balance, so only a printed
    // "Dr" marker makes it negative (an overdrawn account).
    row.balance = _balance_money(amounts[n - 1].captured(0));
    row.source = source;
    row.raw = date + QLatin1Char(' ') + body;

    const double third_last = n >= 3 ? _money(amounts[n - 3].captured(0)) : -1.0;
    const double second = _money(second_last.captured(0));
    if (n >= 3 && (third_last == 0.0 || second == 0.0)) {
        // Both columns printed, one of them zero: take them as they stand.
        row.debit = third_last;
        row.credit = second;
    } else {
        row.amount_hint = second;
        if (credit && !debit)
            row.credit = second;
        else if (debit && !credit)
            row.debit = second;
    }
    return row;
}

} // namespace

QString _clean_loose_ocr_line(const QString& line)
{
    static const QRegularExpression rules = _compile(u"[|_;\\x{2014}\\x{2013}\\x{00A6}]");
    static const QRegularExpression spaced_comma = _compile(u"(\\d)\\s*,\\s*(?=\\d)");
    static const QRegularExpression spaced_point = _compile(u"(\\d)\\s*\\.\\s*(\\d{2})\\b");
    QString s = line;
    s.replace(rules, QStringLiteral(" "));
    s.replace(spaced_comma, QStringLiteral("\\1,"));
    s.replace(spaced_point, QStringLiteral("\\1.\\2"));
    return _collapse(s);
}

Transactions _parse_loose_ocr_statement(const QString& text, const QString& source)
{
    static const QRegularExpression date_anywhere =
        _compile(QStringLiteral("(?<!\\d)(%1|%2|%3)(?!\\d)")
                     .arg(SEPARATED_DATE_TOKEN.toString(), SBI_DATE_TOKEN.toString(),
                          TEXT_MONTH_DATE_TOKEN.toString()));

    Transactions rows;
    PendingRow pending;
    // The pending row's line held words of page furniture or a summary
    // ("POS TOTAL ENERGIES", "CUSTOMER REFUND"): it is a row only when its
    // balance follows on from the row before.
    bool pending_on_probation = false;
    auto flush = [&] {
        pending.flush([&](const QString& date, const QString& parts) {
            auto row = loose_row(date, parts, source);
            if (row && pending_on_probation && (rows.empty() || !_follows_balance(rows.back(), *row)))
                row.reset();
            if (row)
                rows.push_back(std::move(*row));
        });
        pending_on_probation = false;
    };

    const auto lines = text.split(QLatin1Char('\n'));
    for (const QString& raw_line : lines) {
        const QString line = _clean_loose_ocr_line(raw_line);
        const auto date = date_anywhere.match(line);
        const bool skip = loose_skip_line(line);
        if (skip && !(date.hasMatch() && _amount_matches(line.mid(date.capturedEnd())).size() >= 2)) {
            if (pending.has_amounts())
                flush();
            continue;
        }
        if (date.hasMatch()) {
            flush();
            pending.open(date.captured(1), line.mid(date.capturedEnd()).trimmed());
            pending_on_probation = skip;
        } else if (pending.is_open() && line.size() < 260) {
            // Text under a finished row usually opens the next one.
            if (pending.has_amounts() && !pending.started_with_lead() && loose_is_lead_line(line))
                pending.add_lead(line, loose_is_lead_line);
            else
                pending.append(line);
        } else if (line.size() < 260) {
            pending.add_lead(line, loose_is_lead_line);
        }
    }
    flush();
    _settle_sides_from_balance(rows);
    _infer_debit_credit(rows);
    return _clean_parsed_transactions(std::move(rows));
}

} // namespace bank_parser
