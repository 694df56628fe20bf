// Union Bank of India: the loan account statement, and the savings and
// current account statement (which UCO Bank prints in the same layout). Both
// are read line by line with a pending row; in the account statement parts
// of a narration are often printed above the row's date line.
#include "layouts/layouts.h"
#include "pending_row.h"
#include "row_layout.h"

namespace bank_parser {

Transactions _parse_union_bank_loan(const QString& text, const QString& source)
{
    static const QRegularExpression skip_exact =
        _compile(u"^(?:Transaction|Date|Remarks Tran Id Instrument|ID|Amount Balance)$");
    static const QRegularExpression skip_start =
        _compile(u"^(?:Page No|For any queries|Customers outside|This is a system)");
    static const QRegularExpression row_start = _compile(u"^(\\d{2}/\\d{2}/\\d{4})\\s(.*)$");
    static const QRegularExpression amount_group =
        _compile(u"(-?\\d[\\d,]*\\.\\d{2})\\((Cr|Dr)\\)\\s+(-?\\d[\\d,]*\\.\\d{2})");

    Transactions rows;
    PendingRow pending;
    auto flush = [&] {
        pending.flush([&](const QString& date, const QString& after_date) {
            const auto group = amount_group.match(after_date);
            if (!group.hasMatch())
                return;
            Transaction row;
            row.date = _parse_date(date);
            row.narration = _layout_narration(after_date.left(group.capturedStart()));
            const double amount = _money(group.captured(1));
            if (group.captured(2).toUpper() == QLatin1String("DR"))
                row.debit = amount;
            else
                row.credit = amount;
            row.balance = _money_signed(group.captured(3));
            row.reference = _extract_reference(after_date);
            row.source = source;
            row.raw = date + QLatin1Char(' ') + after_date;
            rows.push_back(std::move(row));
        });
    };

    const auto lines = text.split(QLatin1Char('\n'));
    for (const QString& raw_line : lines) {
        const QString line = _collapse(raw_line);
        if (line.isEmpty() || _is_summary_line(line) || skip_exact.match(line).hasMatch() ||
            skip_start.match(line).hasMatch())
            continue;
        if (const auto start = row_start.match(line); start.hasMatch()) {
            flush();
            pending.open(start.captured(1), start.captured(2).trimmed());
        } else if (pending.is_open() && line.size() < MAX_JOINED_LINE_LENGTH) {
            pending.append(line);
        }
    }
    flush();
    return rows;
}

namespace {

bool union_skip_line(const QString& line)
{
    static const QRegularExpression furniture =
        _compile(u"^-{5,}$|^\\d{1,6}$|^(?:SI|Sere TT|Bank|of India|Union|[lo0]?\\s*of\\s*\\d+)$"
                 u"|\\b(?:UNION\\s+BANK\\s+OF\\s+INDIA|STATEMENT\\s+OF\\s+ACCOUNT|Cumulative\\s+Totals|PAGE:|"
                 u"DATE\\s+PARTICULARS"
                 u"|WITHDRAWALS|DEPOSITS|BALANCE|CHQ\\s+NUM\\s+WITHDRAWAL\\s+DEPOSIT|Transaction\\s+Summary"
                 u"|No\\.?\\s+of\\s+Transaction|This\\s+document\\s+is\\s+computer\\s+generated|Unless\\s+"
                 u"the\\s+constituent"
                 u"|Note:)\\b");
    return line.isEmpty() || furniture.match(line).hasMatch() || _is_summary_line(line);
}

bool union_is_lead_line(const QString& line)
{
    static const QRegularExpression two_letters = _compile(u"[A-Z]{2}|[a-z]{2}", false);
    return !union_skip_line(line) && !DATE_PATTERN.match(line).hasMatch() &&
           !DECIMAL_AMOUNT_PATTERN.match(line).hasMatch() && two_letters.match(line).hasMatch();
}

bool names_uco_bank(const QString& text)
{
    static const QRegularExpression uco = _compile(u"\\bUCO\\s+BANK\\b|UCBA\\d{4,}|\\bUCB");
    return uco.match(text).hasMatch();
}

} // namespace

Transactions _parse_union_bank_statement(const QString& text, const QString& source)
{
    static const QRegularExpression gate = _compile(u"\\bDATE\\s+PARTICULARS\\s+CHQ\\s*\\.?\\s*(?:NO|NUM)\\.?"
                                                    u"\\s+WITHDRAWALS?\\s+DEPOSITS?\\s+BALANCE\\b");
    static const QRegularExpression starting_balance =
        _compile(u"^[ \\t]*\\d[\\d,]*\\.\\d{2}(?:[ \\t]*(?:Cr|Dr))?[ \\t]+(\\d[\\d,]*\\.\\d{2}(?:[ "
                 u"\\t]*(?:Cr|Dr))?)[ \\t]*$",
                 true, QRegularExpression::MultilineOption);
    static const QRegularExpression row_start = _compile(u"^(\\d{2}-\\d{2}-\\d{4})(?:\\s+(.*))?$");
    // The narration line of the next row, printed above its date. Some
    // statements glue the channel to the rest with a hyphen (NEFT-...).
    static const QRegularExpression next_row_lead =
        _compile(u"^(?:NEFT|UPIAB|IMPSAB|RTGS|BQR|POS|TO)[\\s\\-]");
    static const QRegularExpression column_words = _compile(u"\\bChq\\s+Num\\s+Withdrawal\\s+Deposit\\b");
    static const QRegularExpression trailing_token = _compile(u"(?:^|\\s)([A-Za-z0-9/\\-]+)\\s*$");
    static const QRegularExpression reference_shape = _compile(u"\\d[A-Za-z0-9/\\-]{5,}");
    static const QRegularExpression debit_words =
        _compile(u"\\b(?:NEFTO|Charges|Customer\\s+Payment)\\b|\\bTO \\w");

    if (!gate.match(text).hasMatch())
        return {};
    double previous = 0.0;
    if (const auto m = starting_balance.match(text); m.hasMatch())
        previous = _balance_money(m.captured(1));

    Transactions rows;
    PendingRow pending;
    auto flush = [&] {
        pending.flush([&](const QString& date, const QString& after_date) {
            const auto amounts = _amount_matches(after_date);
            const qsizetype n = amounts.size();
            if (n < 2)
                return;
            const auto& amount_match = amounts[n - 2];
            const double amount = _money(amount_match.captured(0));
            const double balance = _balance_money(amounts[n - 1].captured(0));
            QString narration =
                _strip_chars(_collapse(after_date.left(amount_match.capturedStart()) + QLatin1Char(' ') +
                                       after_date.mid(amounts[n - 1].capturedEnd())),
                             u" -|");
            narration = _layout_narration(narration.remove(column_words));

            QString reference;
            if (const auto token = trailing_token.match(narration); token.hasMatch()) {
                const QString candidate = token.captured(1);
                if (reference_shape.match(candidate).hasMatch() && !candidate.contains(QLatin1Char('/'))) {
                    reference = candidate;
                    const QString rest = _strip_chars(narration.left(token.capturedStart(1)), u" -|");
                    if (!rest.isEmpty())
                        narration = rest;
                }
            }

            Transaction row;
            row.date = _parse_date(date);
            row.narration = narration;
            row.reference = reference.isEmpty() ? _extract_reference(narration) : reference;
            row.balance = balance;
            row.source = source;
            row.raw = date + QLatin1Char(' ') + after_date;
            MovementSide side = _side_by_movement(previous, balance, amount, 0.02, false);
            if (side == MovementSide::None)
                side = debit_words.match(narration).hasMatch() ? MovementSide::Debit : MovementSide::Credit;
            if (side == MovementSide::Debit)
                row.debit = amount;
            else
                row.credit = amount;
            previous = balance;
            rows.push_back(std::move(row));
        });
    };

    const auto lines = text.split(QLatin1Char('\n'));
    for (const QString& raw_line : lines) {
        const QString line = _collapse(raw_line);
        if (union_skip_line(line)) {
            if (pending.has_amounts())
                flush();
            continue;
        }
        if (const auto start = row_start.match(line); start.hasMatch()) {
            flush();
            pending.open(start.captured(1), start.captured(2).trimmed());
        } else if (line.size() < 220) {
            if (!pending.is_open())
                pending.add_lead(line, union_is_lead_line);
            else if (pending.has_amounts() && union_is_lead_line(line) &&
                     next_row_lead.match(line).hasMatch())
                pending.add_lead(line, union_is_lead_line);
            else
                pending.append(line);
        }
    }
    flush();
    if (names_uco_bank(text) || names_uco_bank(source))
        _reconcile_to_running_balance(rows);
    return rows;
}

} // namespace bank_parser
