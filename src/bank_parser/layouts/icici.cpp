// ICICI Bank prints its statements in several layouts, and scanned copies
// arrive as OCR text with broken dates and stray bars: one parser per layout.
#include "layouts/layouts.h"

#include <cmath>

namespace bank_parser {

namespace {

// "Opening Bal", "Opening Balance" or "B/F" above the table of the account
// statement, with its sign.
double account_statement_opening(const QString& text)
{
    // The minus sign sits inside the captured group so that _money_signed sees it. The closing
    // lookahead refuses a number with more than two decimals: "B/F 1,234.567" gives no match, not
    // 1,234.56.
    static const QRegularExpression opening =
        _compile(u"\\b(?:Opening\\s+(?:Balance|Bal)|B/F)\\s*:?\\s*(-?\\d[\\d,]*\\.\\d{2})(?!\\d)");
    return _amount_after(text, opening, _money_signed);
}

} // namespace

// Reads the layout in which a serial number, an S-number and a date open each row. The rows leave
// the loop with a balance and an amount_hint but no side; the debit or credit is settled
// afterwards from the balances, so the calls after the loop belong to the result.
Transactions _parse_icici_account_statement(const QString& text, const QString& source)
{
    static const QRegularExpression row_start = _compile(u"\\d+\\s+S\\d+\\s+\\d{1,2}-[A-Za-z]{3}-\\d{4}\\b");
    // The rest of the row may run over several lines, and without DotMatchesEverythingOption the
    // last group would stop at the first line break and the whole match would fail.
    static const QRegularExpression head =
        _compile(u"^\\s*\\d+\\s+(S\\d+)\\s+(\\d{1,2}-[A-Za-z]{3}-\\d{4})\\b\\s*(.*)$", true,
                 QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression footer = _compile(
        u"\\b(?:Generated\\s+on\\s*:|Page\\s+\\d+\\s+of|Legends?\\s+for\\s+transactions"
        u"|Account\\s+Related\\s+Other\\s+Information|This\\s+is\\s+a\\s+system-generated\\s+statement)\\b");

    // All three words must occur, in any order and case; otherwise the result is empty before any
    // row is looked for.
    const QString upper = text.toUpper();
    if (!upper.contains(QLatin1String("ICICI")) || !upper.contains(QLatin1String("ACCOUNT STATEMENT")) ||
        !upper.contains(QLatin1String("TRANSACTION")))
        return {};
    // The text layer prints placeholders for some minus signs.
    QString normalized = text;
    // These replacements run before the opening balance and the rows are read, so both see the
    // same signs: "?1,250.00" becomes "-1,250.00". They touch the whole text, so a question mark
    // in a narration turns into a dash too, and row.raw holds the normalized text.
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    normalized.replace(QChar(0xFFFE), QLatin1Char('-'));
    normalized.replace(QLatin1Char('?'), QLatin1Char('-'));
    const double opening = account_statement_opening(normalized);

    Transactions rows;
    for (const QString& chunk : _line_chunks(normalized, row_start)) {
        const auto m = head.match(chunk);
        if (!m.hasMatch())
            continue;
        // The footer goes before the amounts are looked for, so that a number printed in it cannot
        // be taken for the row's amount or balance.
        const QString kept = _cut_at(m.captured(3), footer);
        const auto tail = _row_tail(kept);
        if (!tail)
            continue;
        const QString narration = _layout_narration(kept.left(tail->amount_start));
        if (_is_summary_line(narration))
            continue;
        Transaction row;
        row.date = _parse_date(m.captured(2));
        row.narration = narration;
        // The S-number of the row serves as the reference; the narration is not searched for one.
        row.reference = m.captured(1);
        row.balance = _money_signed(tail->balance_text);
        row.amount_hint = _money(tail->amount_text);
        row.source = source;
        row.raw = chunk;
        rows.push_back(std::move(row));
    }
    _infer_debit_credit(rows);
    Transactions cleaned = _clean_parsed_transactions(rows);
    // The oldest row has no earlier row to compare with, so the opening balance is handed over as
    // its starting point. This runs on the cleaned list, which is also the one returned.
    _reconcile_to_running_balance(cleaned, 0.05, opening);
    return cleaned;
}

// Rebuilds rows from table cells that stand on separate lines. It finds the lines where a row
// starts by their shape, joins the lines up to the next start, and reads amount and balance from
// the end of the joined text. The side comes from the movement of the balance.
Transactions _parse_icici_detailed_statement(const QString& text, const QString& source)
{
    static const QRegularExpression remarks = _compile(u"\\bTRANSACTION\\s+REMARKS\\b");
    static const QRegularExpression opening_pattern = _compile(u"\\bOpening Bal:\\s*(-?\\d[\\d,]*\\.\\d{2})");
    static const QRegularExpression closing_pattern = _compile(u"\\bClosing Bal:\\s*(-?\\d[\\d,]*\\.\\d{2})");
    static const QRegularExpression serial_id = _compile(u"^\\d{1,4}\\s+[A-Za-z]\\d{3,}$");
    static const QRegularExpression serial_id_cut_date =
        _compile(u"^\\d{1,4}\\s+[A-Za-z]\\d{3,}\\s+(\\d{1,2}/[A-Za-z]{3}/\\d)$");
    static const QRegularExpression digits = _compile(u"^\\d+$");
    static const QRegularExpression ends_with_cut_date = _compile(u"\\d{1,2}/[A-Za-z]{3}/\\d$");
    static const QRegularExpression year_rest = _compile(u"^\\d{3}$");
    static const QRegularExpression full_date = _compile(u"\\d{1,2}/(?:\\d{1,2}|[A-Za-z]{3})/\\d{4}");
    static const QRegularExpression time = _compile(u"\\d{1,2}:\\d{2}:\\d{2}\\s*(?:AM|PM)");
    static const QRegularExpression blanks = _compile(u"\\s+");
    static const QRegularExpression details_cut = _compile(
        u"\\b(?:Page\\s+\\d+\\s+of|Page\\s+Total|Legends\\s+Used|Opening\\s+Bal:|Withdrawls:|Withdrawals:"
        u"|Deposits:|Closing\\s+Bal:|This\\s+is\\s+a\\s+computer\\s+generated\\s+statement)\\b");
    // Cells wrap inside amounts: "15,300. 45" and "15,300 .45".
    static const QRegularExpression split_after_point = _compile(u"(\\d[\\d,]*\\.)\\s+(\\d{2})(?!\\d)");
    static const QRegularExpression split_before_point = _compile(u"(\\d[\\d,]*)\\s+\\.\\s*(\\d{2})(?!\\d)");
    // The dash here separates the columns and is not a sign: only the digits of the balance are
    // passed on. Balances with two decimals have already been joined by the replacements in the
    // loop, so this catches one with a single decimal digit: "1,500.00 - 25,300 .4" gives 1,500.00
    // and 25,300.4.
    static const QRegularExpression amount_dash_balance =
        _compile(u"(\\d[\\d,]*(?:\\.\\s*\\d{1,2})?)\\s+-\\s+(\\d[\\d,]*)\\s+\\.\\s*(\\d{1,2})\\s*$");

    const QString upper = text.toUpper();
    if (!upper.contains(QLatin1String("DETAILED")) || !upper.contains(QLatin1String("STATEMENT")) ||
        !remarks.match(text).hasMatch())
        return {};
    const auto opening_match = opening_pattern.match(text);
    const auto closing_match = closing_pattern.match(text);
    double previous = opening_match.hasMatch() ? _money_signed(opening_match.captured(1)) : 0.0;
    // The starting value is kept apart from previous, which the loop passes along from row to row,
    // because the reconciliation at the end needs it again. Without a printed opening balance both
    // are 0.
    const double opening = previous;
    // A minus sign on either the opening or the closing balance is enough to treat the account as
    // overdrawn for all its rows.
    const bool overdrawn =
        (opening_match.hasMatch() && opening_match.captured(1).trimmed().startsWith(u'-')) ||
        (closing_match.hasMatch() && closing_match.captured(1).trimmed().startsWith(u'-'));

    // Blank lines are dropped here because the shape test below looks at fixed distances from a
    // line; an empty line between two cells would hide the row.
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    const qsizetype n = lines.size();

    // Each table cell comes out on lines of its own, and the value date is
    // cut after the first digit of its year.
    enum class Shape { None, Split, Compact };
    // Split is "12 S1234", "98765", "05/Apr/2", "024", "05/Apr/2024", each on its own line.
    // Compact is "12 S1234 05/Apr/2", "024", "05/Apr/2024" and a time. The checks of i against n
    // come before the later lines are read, so a row cut off at the end of the text yields None.
    auto shape_at = [&](qsizetype i) {
        if (serial_id.match(lines[i]).hasMatch() && i + 4 < n && digits.match(lines[i + 1]).hasMatch() &&
            ends_with_cut_date.match(lines[i + 2]).hasMatch() && year_rest.match(lines[i + 3]).hasMatch() &&
            full_date.match(lines[i + 4]).hasMatch())
            return Shape::Split;
        if (serial_id_cut_date.match(lines[i]).hasMatch() && i + 3 < n &&
            year_rest.match(lines[i + 1]).hasMatch() && full_date.match(lines[i + 2]).hasMatch() &&
            time.match(lines[i + 3]).hasMatch())
            return Shape::Compact;
        return Shape::None;
    };
    std::vector<std::pair<qsizetype, Shape>> starts;
    for (qsizetype i = 0; i < n; ++i)
        if (const Shape shape = shape_at(i); shape != Shape::None)
            starts.emplace_back(i, shape);

    Transactions rows;
    for (size_t s = 0; s < starts.size(); ++s) {
        const auto [first, shape] = starts[s];
        // A row owns every line up to the next start, and the last row owns the rest of the text;
        // details_cut later removes page totals and legends from it.
        const qsizetype end = s + 1 < starts.size() ? starts[s + 1].first : n;
        const QStringList row_lines = lines.mid(first, end - first);
        // Shorter groups cannot hold a complete row. The check also keeps the fixed indexes below,
        // up to row_lines[5], within the list.
        if (row_lines.size() < 7)
            continue;
        QString date_text;
        qsizetype details_from = 4;
        if (shape == Shape::Compact) {
            // The two parts of the year join without a blank: "05/Apr/2" and "024" give
            // "05/Apr/2024".
            date_text = serial_id_cut_date.match(row_lines[0]).captured(1) + row_lines[1];
        } else {
            date_text = row_lines[2] + row_lines[3];
            details_from = time.match(row_lines[5]).hasMatch() ? 6 : 5;
        }
        date_text.remove(blanks);
        QString details = _cut_at(row_lines.mid(details_from).join(QLatin1Char(' ')), details_cut);
        // Amounts must be whole before they are matched below, and the cells are joined with
        // blanks first so that a break between two lines is repaired in the same way as one within
        // a line.
        details.replace(split_after_point, QStringLiteral("\\1\\2"));
        details.replace(split_before_point, QStringLiteral("\\1.\\2"));

        double amount = 0.0;
        double balance = 0.0;
        qsizetype narration_end = 0;
        // The pattern with the dash is tried first; _row_tail takes the rows it does not match.
        // Both set narration_end to the start of the amount, so the narration never includes the
        // figures. A row that fits neither is skipped.
        if (const auto m = amount_dash_balance.match(details); m.hasMatch()) {
            amount = _money(m.captured(1));
            balance = _money_signed(m.captured(2) + QLatin1Char('.') + m.captured(3));
            narration_end = m.capturedStart();
        } else if (const auto tail = _row_tail(details)) {
            amount = _money(tail->amount_text);
            balance = _money_signed(tail->balance_text);
            narration_end = tail->amount_start;
        } else {
            continue;
        }
        Transaction row;
        row.date = _parse_date(date_text);
        row.narration = _layout_narration(details.left(narration_end));
        row.reference = _extract_reference(row.narration);
        // The sign printed in the statement's header is carried over to the row. With an opening
        // balance of -5,000.00, a row balance of 4,500.00 is stored as -4,500.00. This comes
        // before the side is derived, which depends on the balance.
        row.balance = overdrawn ? -std::abs(balance) : balance;
        row.amount_hint = amount;
        row.source = source;
        row.raw = row_lines.join(QLatin1Char('\n'));
        _side_from_balance_movement(row, amount, previous);
        rows.push_back(std::move(row));
    }
    _infer_debit_credit(rows);
    _reconcile_to_running_balance(rows, 0.05, opening);
    return rows;
}

namespace {

// OCR breaks the dates of the detailed statement: O for 0, a lost "-", blanks
// around the "-" before the year.
QString repair_ocr_dates(const QString& text)
{
    // Changes "O5-Apr-2024" to "05-Apr-2024". The lookahead requires a digit, a month and dashes
    // behind the letter, so an O in ordinary words stays as it is.
    static const QRegularExpression o_for_zero = _compile(u"\\b[0O](?=\\d-[A-Za-z]{3}-)");
    // Changes "05Apr-2024" to "05-Apr-2024"; the month and its dash are only looked at, not
    // consumed.
    static const QRegularExpression missing_dash = _compile(u"\\b(\\d{1,2})(?=[A-Za-z]{3}-)");
    // Changes "05-Apr - 2024" to "05-Apr-2024". A leading O is accepted because the first pattern
    // needs the dash directly behind the month: "O5-Apr -2024" leaves here as "O5-Apr-2024", and
    // the date patterns of the OCR parser accept that O as well.
    static const QRegularExpression blanks_before_year =
        _compile(u"\\b([0O]?\\d{1,2}-[A-Za-z]{3})\\s+-\\s*(\\d{4})");
    QString s = text;
    s.replace(o_for_zero, QStringLiteral("0"));
    s.replace(missing_dash, QStringLiteral("\\1-"));
    s.replace(blanks_before_year, QStringLiteral("\\1-\\2"));
    return s;
}

} // namespace

// Finds rows line by line, since OCR keeps the amounts on the line of the date, and adds the lines
// that follow to the row above them. The side comes from the "NA" of the empty column where it was
// read, otherwise from the movement of the balance.
Transactions _parse_icici_detailed_ocr_statement(const QString& text, const QString& source)
{
    static const QRegularExpression account_label = _compile(u"\\bA/?I?C\\s+NO\\b|\\bACCOUNT\\s+NO\\b");
    static const QRegularExpression whitespace = _compile(u"\\s+");
    static const QRegularExpression full_date = _compile(u"\\b[0O]?\\d{1,2}-[A-Za-z]{3}-\\d{4}\\b");
    static const QRegularExpression loose_full_date = _compile(u"\\b[0O]?\\d{1,2}-[A-Za-z]{3}-\\s*\\d{4}\\b");
    // Headings and totals can carry dates and two amounts as well, for example a requested period
    // with an amount range, so these words rule a line out as a row start.
    static const QRegularExpression not_a_row =
        _compile(QStringLiteral("\\b(?:REQUEST|DOWNLOAD|ADVANCED|AMOUNT\\s+FROM|OPENING|CLOSING|%1)\\b")
                     .arg(TOTAL_PHRASE));
    static const QRegularExpression id_start = _compile(u"^ *(?:\\d{1,4} *)?\\|? *[$SM]?\\d{3,}");
    // Covers a serial number with bars on both sides, "| 12 | S4567". The pattern above allows
    // only one bar, as in "12 | S4567".
    static const QRegularExpression barred_id_start = _compile(u"^ *\\| *\\d{1,4} *\\| *[$SM]?\\d{3,}");
    static const QRegularExpression mode_word = _compile(u"\\b(?:CASH|NEFT|CLG|UPI|TRFR|TRER|INF)\\b");
    static const QRegularExpression chunk_cut =
        _compile(u"\\b(?:Page\\s+\\d+\\s+of|Page\\s+Total|Statement\\s+Summary|Opening\\s+Bal|Closing\\s+Bal"
                 u"|This\\s+is\\s+a\\s+computer\\s+generated\\s+statement)\\b");
    static const QRegularExpression leading_id =
        _compile(u"^ *(?:\\d{1,4} *)?\\|? *[$SMs]?\\d+ *\\|?", false);
    static const QRegularExpression short_number = _compile(u"\\b\\d{3,4}\\b");
    static const QRegularExpression ends_na = _compile(u"\\bNA[\\s|]*$");
    static const QRegularExpression begins_na = _compile(u"^[\\s|]*NA\\b");

    const QString upper = text.toUpper();
    if (!upper.contains(QLatin1String("ICICI")) || !upper.contains(QLatin1String("DETAILED")) ||
        !upper.contains(QLatin1String("STATEMENT")) || !account_label.match(upper).hasMatch())
        return {};

    QStringList lines;
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Square brackets are treated as misread column rules, so the patterns below need to allow
        // for bars only.
        line.replace(QLatin1Char('['), QLatin1Char('|')).replace(QLatin1Char(']'), QLatin1Char('|'));
        line = _collapse(line.replace(whitespace, QStringLiteral(" ")));
        if (!line.isEmpty())
            lines.append(line);
    }
    // A line starts a row when it has a full date, at least two amounts, none of the excluded
    // words, and either an id at its beginning or a payment mode. The test works on a repaired
    // copy; the stored line keeps its dates as read, and so does row.raw.
    auto is_row_start = [&](const QString& line) {
        const QString repaired = repair_ocr_dates(line);
        if (!full_date.match(repaired).hasMatch() || _amount_matches(repaired).size() < 2 ||
            not_a_row.match(repaired).hasMatch())
            return false;
        return id_start.match(repaired).hasMatch() || barred_id_start.match(repaired).hasMatch() ||
               mode_word.match(repaired).hasMatch();
    };
    QList<qsizetype> starts;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (is_row_start(lines[i]))
            starts.append(i);

    Transactions rows;
    // No opening balance is read in this layout, so the comparison starts at 0, as does the last
    // reconciliation.
    double previous = 0.0;
    for (qsizetype s = 0; s < starts.size(); ++s) {
        const qsizetype end = s + 1 < starts.size() ? starts[s + 1] : lines.size();
        const QString joined = lines.mid(starts[s], end - starts[s]).join(QLatin1Char(' '));
        // The dates are repaired again on the joined text, because the row start test discarded
        // its repaired copy.
        const QString chunk = _cut_at(repair_ocr_dates(joined), chunk_cut);
        const auto date = full_date.match(chunk);
        if (!date.hasMatch())
            continue;
        const auto tail = _row_tail(chunk);
        if (!tail)
            continue;
        const double amount = _money(tail->amount_text);
        const double balance = _money_signed(tail->balance_text);
        if (amount == 0.0 || balance == 0.0)
            continue;

        const QString before = chunk.left(tail->amount_start);
        // Text between the two figures is the place of the deposit column when the amount is a
        // withdrawal; the "NA" test below depends on this split.
        const QString between = chunk.mid(tail->amount_end, tail->balance_start - tail->amount_end);
        QString narration = before + QLatin1Char(' ') + chunk.mid(tail->balance_end);
        // The narration may continue behind the balance, so that text is included. Full dates must
        // go before the short numbers: otherwise "2024" would be removed from "05-Apr-2024" and
        // "05-Apr-" would stay behind.
        narration.replace(leading_id, QStringLiteral(" "));
        narration.replace(loose_full_date, QStringLiteral(" "));
        narration.replace(short_number, QStringLiteral(" "));

        Transaction row;
        row.date = _parse_date(date.captured(0));
        row.narration = _layout_narration(narration);
        row.reference = _extract_reference(row.narration);
        row.balance = balance;
        row.amount_hint = amount;
        row.source = source;
        row.raw = joined;
        // "NA" stands in the empty withdrawal or deposit column.
        const bool na_before = ends_na.match(before).hasMatch();
        const bool na_between = begins_na.match(between).hasMatch();
        // "NA 500.00 1,500.00" is a credit and "500.00 NA 1,500.00" a debit. With "NA" on both
        // sides the second branch applies and the row is a debit. Both branches set previous by
        // hand, so that a later row without "NA" is compared with this balance.
        if (na_before && !na_between) {
            row.credit = amount;
            previous = row.balance;
        } else if (na_between) {
            row.debit = amount;
            previous = row.balance;
        } else {
            _side_from_balance_movement(row, amount, previous);
        }
        rows.push_back(std::move(row));
    }
    _infer_debit_credit(rows);
    _reconcile_from_running_balance(rows, 0.05, RowOrder::Detect, 3.0);
    _reconcile_to_running_balance(rows, 0.05, 0.0);
    return rows;
}

// Reads the layout with the columns DEPOSITS, WITHDRAWALS and BALANCE. The column of an amount is
// not visible in the text, so the side is derived from the balance of the row before, starting at
// the B/F amount.
Transactions _parse_icici_statement(const QString& text, const QString& source)
{
    static const QRegularExpression header =
        _compile(u"\\bDATE\\s+MODE\\*{0,2}\\s+PARTICULARS\\s+DEPOSITS\\s+WITHDRAWALS\\s+BALANCE\\b");
    static const QRegularExpression opening_pattern = _compile(u"\\bB/F\\s+(\\d[\\d,]*\\.\\d{2})(?!\\d)");
    static const QRegularExpression chunk_cut = _compile(
        QStringLiteral("\\b(?:%1|Account\\s+Related\\s+Other\\s+Information|Legends\\s+for\\s+transactions"
                       "|Your\\s+Base\\s+Branch|Visit\\s+www\\.icicibank\\.com)\\b")
            .arg(TOTAL_PHRASE));
    static const QRegularExpression brought_forward = _compile(u"^\\s*B/F\\b");

    const auto first_header = header.match(text);
    if (!first_header.hasMatch())
        return {};
    // Rows are looked for only behind the first column heading, so dates printed above the table
    // cannot start one. The opening balance is searched in the whole text instead.
    const QString body = text.mid(first_header.capturedEnd());
    double previous = _amount_after(text, opening_pattern);
    const double opening = previous;

    Transactions rows;
    for (const auto& [date, chunk] : _split_date_chunks(body)) {
        const QString kept = _cut_at(chunk, chunk_cut);
        // The B/F line is no transaction; its amount has already been read as the opening balance.
        if (brought_forward.match(kept).hasMatch())
            continue;
        const auto tail = _row_tail(kept);
        if (!tail)
            continue;
        Transaction row;
        row.date = _parse_date(date);
        row.narration = _layout_narration(kept.left(tail->amount_start));
        row.reference = _extract_reference(row.narration);
        row.balance = _money(tail->balance_text);
        row.amount_hint = _money(tail->amount_text);
        row.source = source;
        row.raw = date + QLatin1Char(' ') + chunk;
        _side_from_balance_movement(row, row.amount_hint, previous);
        rows.push_back(std::move(row));
    }
    _infer_debit_credit(rows);
    _reconcile_to_running_balance(rows, 0.05, opening);
    return rows;
}

// Reads rows whose date breaks off after the month, as in "12 S345 05-Apr- ", and takes the year
// from elsewhere in the same chunk.
Transactions _parse_icici_ocr(const QString& text, const QString& source)
{
    // OCR prints the year of the row date apart from its day and month.
    static const QRegularExpression row_start =
        _compile(u"(?:\\d+\\s+)?[S$]\\d+\\s+\\d{1,2}-[A-Za-z]{3}-\\s");
    static const QRegularExpression head =
        _compile(u"^\\s*(?:\\d+\\s+)?([S$]\\d+)\\s+(\\d{1,2}-[A-Za-z]{3})-\\s+(.*)$", true,
                 QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression year = _compile(u"\\b20\\d{2}\\b");
    static const QRegularExpression generated_on = _compile(u"\\bGenerated on\\b");

    const qsizetype marker = text.indexOf(QLatin1String("Transaction |"));
    // 13 is the length of the marker, so the body begins right behind it. Without the marker the
    // whole text is searched.
    const QString body = marker >= 0 ? text.mid(marker + 13) : text;
    // The oldest row's side comes from the opening balance printed above the
    // table; without it that row would keep only an unsided amount and be
    // lost when the rows are prepared.
    const double opening = account_statement_opening(text);

    Transactions rows;
    for (const QString& chunk : _line_chunks(body, row_start)) {
        const auto m = head.match(chunk);
        if (!m.hasMatch())
            continue;
        // The first separate number from 2000 to 2099 in the chunk is taken as the year: "05-Apr"
        // and "2024" give "05-Apr-2024". A chunk without one is skipped, as its date would be
        // incomplete.
        const auto found_year = year.match(chunk);
        if (!found_year.hasMatch())
            continue;
        const QString kept = _cut_at(m.captured(3), generated_on);
        const auto tail = _row_tail(kept);
        if (!tail)
            continue;
        Transaction row;
        row.date = _parse_date(m.captured(2) + QLatin1Char('-') + found_year.captured(0));
        row.narration = _layout_narration(kept.left(tail->amount_start));
        // OCR may read the S of the id as "$", so "$1234" and "S1234" give the same reference.
        row.reference = m.captured(1).replace(QLatin1Char('$'), QLatin1Char('S'));
        row.balance = _money(tail->balance_text);
        row.amount_hint = _money(tail->amount_text);
        row.source = source;
        row.raw = chunk;
        rows.push_back(std::move(row));
    }
    _infer_debit_credit(rows);
    _reconcile_to_running_balance(rows, 0.05, opening);
    return rows;
}

} // namespace bank_parser
