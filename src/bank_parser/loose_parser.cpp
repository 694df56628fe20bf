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
    // An overdrawn balance keeps its printed minus; an OCR'd rule that put a
    // stray "-" before a balance is undone once the rows around it are known.
    row.balance = _marked_balance(amounts[n - 1].captured(0));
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

// The amount columns of a ruled heading ("| Txn Date | Particulars | Dr | Cr |
// Bal |"), by their cell: a row's amount stands in one of them, the other
// cell left empty, which sides the row where no balance proves it.
struct RuledColumns
{
    qsizetype cells = 0;
    qsizetype debit = -1;
    qsizetype credit = -1;
};

std::optional<RuledColumns> ruled_heading(const QString& raw_line)
{
    static const QRegularExpression debit = _compile(u"^(?:dr|debits?|withdrawals?)\\b");
    static const QRegularExpression credit = _compile(u"^(?:cr|credits?|deposits?)\\b");
    if (raw_line.count(QLatin1Char('|')) < 4 || DECIMAL_AMOUNT_PATTERN.match(raw_line).hasMatch())
        return std::nullopt;
    const QStringList cells = raw_line.split(QLatin1Char('|'));
    RuledColumns columns;
    columns.cells = cells.size();
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QString cell = cells[i].trimmed();
        if (debit.match(cell).hasMatch())
            columns.debit = i;
        else if (credit.match(cell).hasMatch())
            columns.credit = i;
    }
    if (columns.debit < 0 || columns.credit < 0)
        return std::nullopt;
    return columns;
}

enum class RuledSide { Unknown, Debit, Credit };

RuledSide ruled_side(const QString& raw_line, const RuledColumns& columns)
{
    const QStringList cells = raw_line.split(QLatin1Char('|'));
    if (cells.size() != columns.cells)
        return RuledSide::Unknown;
    const bool in_debit = DECIMAL_AMOUNT_PATTERN.match(cells[columns.debit]).hasMatch();
    const bool in_credit = DECIMAL_AMOUNT_PATTERN.match(cells[columns.credit]).hasMatch();
    if (in_debit == in_credit)
        return RuledSide::Unknown;
    return in_debit ? RuledSide::Debit : RuledSide::Credit;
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

    static const QRegularExpression empty_first_cell = _compile(u"^\\s*\\|\\s*\\|");

    Transactions rows;
    PendingRow pending;
    // The pending row's line held words of page furniture or a summary
    // ("POS TOTAL ENERGIES", "CUSTOMER REFUND"): it is a row only when its
    // balance follows on from the row before.
    bool pending_on_probation = false;
    // Past the table's end (a closing balance, another section's heading) a
    // dated line is a row only when its balance follows on.
    bool past_table_end = false;
    std::optional<RuledColumns> columns;
    RuledSide pending_side = RuledSide::Unknown;
    auto flush = [&] {
        pending.flush([&](const QString& date, const QString& parts) {
            auto row = loose_row(date, parts, source);
            if (row && pending_on_probation && (rows.empty() || !_follows_balance(rows.back(), *row)))
                row.reset();
            if (row && row->amount_hint != 0.0 && pending_side != RuledSide::Unknown) {
                row->debit = pending_side == RuledSide::Debit ? row->amount_hint : 0.0;
                row->credit = pending_side == RuledSide::Credit ? row->amount_hint : 0.0;
            }
            if (row)
                rows.push_back(std::move(*row));
        });
        pending_on_probation = false;
        pending_side = RuledSide::Unknown;
    };

    const auto lines = text.split(QLatin1Char('\n'));
    for (const QString& raw_line : lines) {
        const QString line = _clean_loose_ocr_line(raw_line);
        if (auto heading = ruled_heading(raw_line)) {
            columns = heading;
            past_table_end = false;
        }
        if (!rows.empty() && _is_table_end_line(line)) {
            if (pending.has_amounts())
                flush();
            past_table_end = true;
            pending.clear_lead();
            continue;
        }
        const auto date = date_anywhere.match(line);
        const bool skip = loose_skip_line(line);
        if (skip && !(date.hasMatch() && _amount_matches(line.mid(date.capturedEnd())).size() >= 2)) {
            if (pending.has_amounts())
                flush();
            // Lines above a heading or the account's details are letterhead,
            // not the first words of the row under them.
            if (!line.isEmpty())
                pending.clear_lead();
            continue;
        }
        // A ruled row whose date cell is empty continues the row above it.
        if (!date.hasMatch() && pending.is_open() && empty_first_cell.match(raw_line).hasMatch()) {
            pending.append(line);
            continue;
        }
        if (date.hasMatch()) {
            flush();
            pending.open(date.captured(1), line.mid(date.capturedEnd()).trimmed());
            pending_on_probation = skip || past_table_end;
            pending_side = columns ? ruled_side(raw_line, *columns) : RuledSide::Unknown;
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
    // A minus that breaks the chain where the figure without it follows on is
    // a table rule OCR read as a sign.
    for (size_t i = 1; i < rows.size(); ++i) {
        Transaction& row = rows[i];
        if (row.balance >= 0.0 || _follows_balance(rows[i - 1], row))
            continue;
        Transaction unsigned_row = row;
        unsigned_row.balance = -row.balance;
        if (_follows_balance(rows[i - 1], unsigned_row))
            row.balance = unsigned_row.balance;
    }
    _settle_sides_from_balance(rows);
    _infer_debit_credit(rows);
    return _clean_parsed_transactions(std::move(rows));
}

} // namespace bank_parser
