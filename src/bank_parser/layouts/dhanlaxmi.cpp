// Dhanlaxmi Bank: every transaction is a small block (dates and reference,
// narration, "Balance :" and the balance, the amount with "Cr" or "Dr"), and
// the PDF's text gives the pieces of a block in one of three orders. The side
// always comes from the amount's marker.
#include "layouts/layouts.h"

namespace bank_parser {

namespace {

// The token holds no capturing group, so it can be put into a larger pattern without shifting that
// pattern's group numbers.
constexpr QStringView DATE = u"\\d{2}/\\d{2}/\\d{4}";

QString normalise(QString line)
{
    line.replace(QChar(0x00A0), QLatin1Char(' '));
    return _collapse(line);
}

// Headings and account details printed around the table; each layout adds
// its own column headings.
constexpr QStringView HEADING_WORDS =
    u"Txn\\s+Date|DD/MM/YYYY|Page\\s+\\d+\\s+of\\s+\\d+|computer\\s+generated\\s+statement|Customer\\s+ID"
    u"|Account\\s+Number|Product\\s+Name|Available\\s+Balance|Account\\s+Status|Branch\\s+Name|Uncleared\\s+"
    u"Balance"
    u"|Hold\\s+Balance|Average\\s+Balance|Minimum\\s+Balance|Mobile\\s+No"
    // Labels a narration may hold as words ("EMAIL MARKETING", "PAN CARD
    // FEE") count only with their colon.
    u"|(?:IFSC|PAN|Email(?:\\s+ID)?)\\s*:\\s*(?=\\w)";

// Both word lists share one pair of word boundaries. With the colon rule "PAN : ABCDE" is a
// heading, while "PAN CARD FEE" and a bare "PAN :" are not.
QRegularExpression heading_pattern(QStringView own_words)
{
    return _compile(
        QStringLiteral("\\b(?:%1|%2)\\b|^\\d{3}\\.\\d{2}\\.\\d{4}\\b").arg(HEADING_WORDS, own_words));
}

// The single-line layout names two of its column headings in full and adds
// the signature line.
bool is_heading(const QString& line, bool single_line)
{
    static const QRegularExpression block_headings = heading_pattern(u"Description|RefNo");
    static const QRegularExpression single_line_headings =
        heading_pattern(u"Description\\s+Value\\s+Date|RefNo\\s+Txn\\s+Amount|signature");
    // An empty line counts as a heading, which is how the three parsers drop blank lines.
    return line.isEmpty() || _is_summary_line(line) ||
           (single_line ? single_line_headings : block_headings).match(line).hasMatch();
}

bool is_colons_only(const QString& line)
{
    static const QRegularExpression colons = _compile(u"^[:\\s]+$");
    return colons.match(line).hasMatch();
}

// The whole line is an amount with its "Cr" or "Dr".
const QRegularExpression& amount_line()
{
    static const QRegularExpression pattern = _compile(u"^\\s*(\\d[\\d,]*\\.\\d{2})\\s*(Cr|Dr)\\b\\s*$");
    return pattern;
}

// Any text, "Balance :" and the balance; what follows the balance is kept.
const QRegularExpression& balance_line()
{
    // The lazy first group stops at the first "Balance :" that has a figure after it. "Balance :
    // 1,234.50 500.00 Cr" gives 1,234.50 as group 2 and " 500.00 Cr" as group 3, where a caller
    // can look for the amount.
    static const QRegularExpression pattern =
        _compile(u"^(.*?)\\bBalance\\s*:\\s*(\\d[\\d,]*\\.\\d{2})\\b(.*)$");
    return pattern;
}

// A reference printed as "0" means none, so the narration is searched instead, as it is for a
// blank one.
QString block_reference(const QString& reference, const QString& narration)
{
    const QString trimmed = reference.trimmed();
    if (!trimmed.isEmpty() && trimmed != QLatin1String("0"))
        return trimmed;
    return _extract_reference(narration);
}

// Only one side of the row is written. Any marker other than "Dr" goes to credit, so callers must
// pass a marker already matched as "Cr" or "Dr".
void set_side(Transaction& row, const QString& amount, const QString& marker)
{
    (marker.compare(QLatin1String("Dr"), Qt::CaseInsensitive) == 0 ? row.debit : row.credit) = _money(amount);
}

QString block_narration(const QStringList& parts)
{
    return _layout_narration(parts.join(QLatin1Char(' ')));
}

// A sliding window: the oldest line goes first, which limits how much stray text can reach the
// next narration.
void keep_last(QStringList& lines, const QString& line, qsizetype count)
{
    lines.append(line);
    while (lines.size() > count)
        lines.removeFirst();
}

} // namespace

// Reads blocks in which a line with a date and the balance comes first and the amount follows, on
// that line or a later one. Lines met while no candidate is open wait in prefix and lead the next
// narration; the amount turns the candidate into a row.
Transactions _parse_dhanalaxmi_balance_then_amount(const QString& text, const QString& source)
{
    static const QRegularExpression date = _compile(DATE);

    // A block whose date and balance are known, held as text until its amount arrives.
    struct Candidate
    {
        QString date;
        QStringList parts;
        // Text after the second date; stays empty when the line has only one date.
        QString reference;
        QString balance;
        QString line;
    };
    Transactions rows;
    QStringList prefix;
    std::optional<Candidate> candidate;
    auto finish_candidate = [&](const QString& amount, const QString& marker,
                                const QString& amount_line_text) {
        Transaction row;
        row.date = _parse_date(candidate->date);
        row.narration = _collapse(candidate->parts.join(QLatin1Char(' ')));
        if (row.narration.isEmpty())
            row.narration = QStringLiteral("Bank transaction");
        row.reference = block_reference(candidate->reference, row.narration);
        set_side(row, amount, marker);
        row.balance = _money(candidate->balance);
        row.source = source;
        // The amount's line is passed as empty when the amount stood on the candidate's own line,
        // which already holds it.
        row.raw = amount_line_text.isEmpty() ? candidate->line
                                             : candidate->line + QLatin1Char(' ') + amount_line_text;
        rows.push_back(std::move(row));
        candidate.reset();
        prefix.clear();
    };

    for (const QString& raw_line : text.split(QLatin1Char('\n'))) {
        const QString line = normalise(raw_line);
        // Skipping headings before anything else leaves an open candidate untouched, so a block
        // can go on after a page marker such as "Page 1 of 3".
        if (is_heading(line, false) || is_colons_only(line))
            continue;
        // An amount with no candidate open closes no row; it drops the gathered lines so that they
        // do not lead the next block's narration.
        if (const auto amount = amount_line().match(line); amount.hasMatch()) {
            if (candidate)
                finish_candidate(amount.captured(1), amount.captured(2), line);
            else
                prefix.clear();
            continue;
        }
        const auto balance = balance_line().match(line);
        // A failed match gives empty captures, so the date search can run before either result is
        // tested.
        const QString body = balance.captured(1);
        const auto first_date = date.match(body);
        if (!balance.hasMatch() || !first_date.hasMatch()) {
            // While a candidate waits for its amount, other lines are dropped and do not join its
            // narration.
            if (!candidate)
                keep_last(prefix, line, 6);
            continue;
        }
        // A candidate still waiting for its amount is given up.
        Candidate opened{first_date.captured(0), prefix, {}, balance.captured(2), line};
        if (first_date.capturedStart() > 0)
            opened.parts.append(body.left(first_date.capturedStart()).trimmed());
        // With "NEFT 01/04/2025 UPI 02/04/2025 12345" before the balance, "NEFT" and "UPI" become
        // narration and "12345" the reference. Without a second date everything after the first is
        // narration.
        const auto second_date = date.match(body, first_date.capturedEnd());
        if (second_date.hasMatch()) {
            const qsizetype between = second_date.capturedStart() - first_date.capturedEnd();
            opened.parts.append(body.mid(first_date.capturedEnd(), between));
            opened.reference = body.mid(second_date.capturedEnd());
        } else {
            opened.parts.append(body.mid(first_date.capturedEnd()));
        }
        candidate = std::move(opened);
        prefix.clear();
        if (const auto same_line = amount_line().match(balance.captured(3)); same_line.hasMatch())
            finish_candidate(same_line.captured(1), same_line.captured(2), QString());
    }
    // Rows of one date are printed in no fixed order; their balances tell it.
    return _reorder_same_date_by_running_balance(rows);
}

// Reads blocks in the order amount, dates, balance. An amount line opens a block, a line with two
// dates fills in its date and reference, and the balance line completes the row.
Transactions _parse_dhanalaxmi_line_statement(const QString& text, const QString& source)
{
    // The amount and its marker end the line; other text may come before them.
    static const QRegularExpression marked_amount =
        _compile(u"^(.*?)(?<![\\d,])(\\d[\\d,]*\\.\\d{2})\\s*(Cr|Dr)\\b\\s*$");
    // Group 2 is the text between the dates and group 4 the reference: "01/04/2025 UPI 02/04/2025
    // 12345" gives "UPI" and "12345".
    static const QRegularExpression date_line =
        _compile(QStringLiteral("^(%1)(?:\\s+(.*?))?\\s*(%1)(?:\\s+(.*))?$").arg(DATE));
    static const QRegularExpression ends_with_date = _compile(QStringLiteral("\\s*%1$").arg(DATE));

    struct Pending
    {
        QString amount;
        QString marker;
        QString line;
    };
    Transactions rows;
    QStringList prefix;
    std::optional<Pending> pending;
    // Also serves as state: while it is empty the block's date line has not been seen, and a
    // balance cannot complete the row.
    QString date;
    QString date_text;
    QString reference;
    QStringList parts;
    // Leaves prefix alone, because when a new amount line calls this, the lines waiting there
    // belong to the block being opened.
    auto clear_block = [&]() {
        pending.reset();
        date.clear();
        date_text.clear();
        reference.clear();
        parts.clear();
    };

    for (const QString& raw_line : text.split(QLatin1Char('\n'))) {
        const QString line = normalise(raw_line);
        if (is_heading(line, false))
            continue;
        if (const auto amount = marked_amount.match(line); amount.hasMatch()) {
            // A block still waiting for its balance is given up.
            clear_block();
            const QString before = _strip_chars(amount.captured(1), u" -|");
            if (!before.isEmpty())
                prefix.append(before);
            pending = Pending{amount.captured(2), amount.captured(3), line};
            continue;
        }
        const auto dated = date_line.match(line);
        const auto balance = balance_line().match(line);
        if (pending) {
            if (dated.hasMatch()) {
                QString body = dated.captured(2);
                // Two dates printed without a space leave one in the text between: "01/04/2025 UPI
                // 02/04/202503/04/2025 77" captures "UPI 02/04/2025", and only "UPI" should stay.
                body.remove(ends_with_date);
                date = dated.captured(1);
                date_text = line;
                reference = dated.captured(4);
                // Prefix holds, in printed order, the lines before the amount, the text on the
                // amount's line and the lines between it and the dates.
                parts = prefix;
                if (!body.trimmed().isEmpty())
                    parts.append(body.trimmed());
                prefix.clear();
            } else if (balance.hasMatch() && !date.isEmpty()) {
                const QString body = _strip_chars(balance.captured(1), u" -|");
                if (!body.isEmpty())
                    parts.append(body);
                Transaction row;
                row.date = _parse_date(date);
                row.narration = block_narration(parts);
                row.reference = block_reference(reference, row.narration);
                set_side(row, pending->amount, pending->marker);
                row.balance = _money(balance.captured(2));
                row.source = source;
                row.raw = QStringList{pending->line, date_text, parts.join(QLatin1Char(' ')), line}.join(
                    QLatin1Char(' '));
                rows.push_back(std::move(row));
                clear_block();
                prefix.clear();
            } else if (!date.isEmpty()) {
                parts.append(line);
            } else {
                // Until the dates are seen, even a line with a balance is only narration text.
                prefix.append(line);
            }
            continue;
        }
        // Outside a block, free text goes on with the row before it.
        if (!rows.empty() && !dated.hasMatch() && !balance.hasMatch()) {
            Transaction& last = rows.back();
            last.narration = _collapse(last.narration + QLatin1Char(' ') + line);
            // Searched again because the added text may hold the reference; one already found is
            // not replaced.
            if (last.reference.isEmpty())
                last.reference = _extract_reference(last.narration);
        } else {
            keep_last(prefix, line, 4);
        }
    }
    return rows;
}

// The single-line layout: dates, reference and balance on one line, the
// amount on the same line or the next.
Transactions _parse_dhanalaxmi_single_line(const QString& text, const QString& source)
{
    static const QRegularExpression txn_date = _compile(u"\\bTxn\\s+Date\\b");
    static const QRegularExpression two_dates = _compile(QStringLiteral("(%1)\\s+(%1)\\s").arg(DATE));
    // Looked for from the end of the dates, so a line of many dates is read once.
    static const QRegularExpression balance_tail = _compile(
        u"\\s*(.*?)\\s*Balance\\s*:\\s*(\\d[\\d,]*\\.\\d{2})(?:\\s+(\\d[\\d,]*\\.\\d{2})\\s*(Cr|Dr)\\b)?");
    static const QRegularExpression next_amount = _compile(u"^(\\d[\\d,]*\\.\\d{2})\\s*(Cr|Dr)\\b");

    // All lines are normalised beforehand because the loop also reads the line after the current
    // one.
    QStringList lines;
    for (const QString& raw_line : text.split(QLatin1Char('\n')))
        lines.append(normalise(raw_line));

    Transactions rows;
    QStringList pending;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The reference stays bound to the dated line after i moves on to the amount's line; the
        // prefix and raw text below depend on that.
        const QString& line = lines[i];
        // Must come before the heading test, which would skip this line too. Text above the column
        // headings is not narration.
        if (txn_date.match(line).hasMatch())
            pending.clear();
        if (is_heading(line, true) || amount_line().match(line).hasMatch() || is_colons_only(line))
            continue;
        const auto dates = two_dates.match(line);
        // Starts on the space that ended two_dates and is tried at that offset only. In
        // "01/04/2025 02/04/2025 12345 Balance : 900.00 100.00 Dr" it starts at offset 21 and
        // captures "12345", 900.00, 100.00 and "Dr".
        const auto tail = dates.hasMatch() ? balance_tail.match(line, dates.capturedEnd() - 1,
                                                                QRegularExpression::NormalMatch,
                                                                QRegularExpression::AnchorAtOffsetMatchOption)
                                           : QRegularExpressionMatch();
        if (!tail.hasMatch()) {
            keep_last(pending, line, 8);
            continue;
        }
        QString amount = tail.captured(3);
        QString marker = tail.captured(4);
        // Only the line directly below may supply the amount, and the bound check covers a balance
        // on the last line.
        if (amount.isEmpty() && i + 1 < lines.size()) {
            if (const auto next = next_amount.match(lines[i + 1]); next.hasMatch()) {
                amount = next.captured(1);
                marker = next.captured(2);
                ++i; // the amount line is not read again
            }
        }
        // Without an amount there is no row, and the waiting text is dropped so that it does not
        // lead the next one.
        if (amount.isEmpty()) {
            pending.clear();
            continue;
        }
        QStringList parts;
        for (const QString& part : std::as_const(pending))
            if (!part.isEmpty() && !is_heading(part, true))
                parts.append(part);
        const QString prefix = _strip_chars(line.left(dates.capturedStart()), u" -|");
        if (!prefix.isEmpty() && !is_heading(prefix, true))
            parts.append(prefix);
        Transaction row;
        row.date = _parse_date(dates.captured(1));
        row.narration = block_narration(parts);
        const QString reference = tail.captured(1).trimmed();
        row.reference = !reference.isEmpty() && reference != QLatin1String("0")
                            ? reference
                            : _extract_reference(row.narration + QLatin1Char(' ') + tail.captured(1));
        set_side(row, amount, marker);
        row.balance = _money(tail.captured(2));
        row.source = source;
        row.raw = line;
        rows.push_back(std::move(row));
        pending.clear();
    }
    return rows;
}

// The first layout that yields a row wins, so rows of different layouts are not mixed. The order
// matters, since a later reader runs only when those before it found nothing.
Transactions _parse_dhanalaxmi(const QString& text, const QString& source)
{
    Transactions rows = _parse_dhanalaxmi_balance_then_amount(text, source);
    if (rows.empty())
        rows = _parse_dhanalaxmi_line_statement(text, source);
    if (rows.empty())
        rows = _parse_dhanalaxmi_single_line(text, source);
    return rows;
}

} // namespace bank_parser
