// The generic line parser: a date, an optional value date, narration and up to
// three trailing amounts per row. It is the reference for how a statement line
// becomes a row, and the fallback for layouts without a parser of their own.
#include "internal.h"
#include "row_layout.h"

#include <QSet>

#include <algorithm>

#include <cmath>

namespace bank_parser {

namespace {

struct SideMarkers
{
    bool debit = false;
    bool credit = false;
    bool from_words = false; // only the narration's words, no Dr or Cr printed with the amount
};

bool holds_letter(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
}

SideMarkers side_markers(const QString& amount_text, const QString& body_upper)
{
    static const QRegularExpression ends_dr = _compile(u"DR\\.?\\s*$");
    static const QRegularExpression ends_cr = _compile(u"CR\\.?\\s*$");
    static const QRegularExpression debit_word = _compile(u"\\bDR\\b|/DR/|-DR-|\\bDEBIT\\b|\\bWITHDRAWAL\\b");
    static const QRegularExpression credit_word = _compile(u"\\bCR\\b|/CR/|-CR-|\\bCREDIT\\b|\\bDEPOSIT\\b");
    // Each pattern runs only where its letters are there to be found: most
    // rows carry neither a marker nor a side word.
    const bool marked = holds_letter(amount_text);
    // A Dr or Cr printed with the amount is the row's own word on its side:
    // a narration's words ("DEBIT CARD REFUND") do not outvote it.
    if (marked) {
        const bool dr = ends_dr.match(amount_text).hasMatch();
        const bool cr = ends_cr.match(amount_text).hasMatch();
        if (dr != cr)
            return {dr, cr, false};
    }
    auto holds = [&body_upper](QStringView a, QStringView b, QStringView c) {
        return body_upper.contains(a) || body_upper.contains(b) || body_upper.contains(c);
    };
    const bool debit_words = holds(QStringView(u"DR"), QStringView(u"DEBIT"), QStringView(u"WITHDRAWAL"));
    const bool credit_words = holds(QStringView(u"CR"), QStringView(u"CREDIT"), QStringView(u"DEPOSIT"));
    const bool own_dr = marked && ends_dr.match(amount_text).hasMatch();
    const bool own_cr = marked && ends_cr.match(amount_text).hasMatch();
    return {own_dr || (debit_words && debit_word.match(body_upper).hasMatch()),
            own_cr || (credit_words && credit_word.match(body_upper).hasMatch()), !own_dr && !own_cr};
}

// "CR" or "DR" standing as a word right after `from`, past any blanks.
bool marker_follows(const QString& text, qsizetype from)
{
    qsizetype i = from;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i + 2 > text.size())
        return false;
    const QChar first = text.at(i).toUpper();
    if ((first != u'C' && first != u'D') || text.at(i + 1).toUpper() != u'R')
        return false;
    if (i + 2 == text.size())
        return true;
    const QChar after = text.at(i + 2);
    return !after.isLetterOrNumber() && after != u'_';
}

// Words of the account's header block ("Customer ID", "Phone", "MICR").
const QRegularExpression& header_block_word()
{
    static const QRegularExpression word =
        _compile(u"\\b(?:MICR|PHONE|EMAIL|E-MAIL|ACCOUNT\\s+TYPE|NOMINATION|CUSTOMER\\s+ID)\\b");
    return word;
}

} // namespace

bool _looks_like_transaction(const QString& line)
{
    return !_is_summary_line(line) && DATE_PATTERN.match(line).hasMatch() &&
           DECIMAL_AMOUNT_PATTERN.match(line).hasMatch();
}

QString _strip_optional_value_date(const QString& text)
{
    const auto m = SECOND_DATE_PATTERN.match(text);
    if (!m.hasMatch())
        return text;
    return text.mid(m.capturedEnd()).trimmed();
}

std::optional<Transaction> _parse_transaction(const QString& line, const QString& source,
                                              bool* side_from_words)
{
    static const QRegularExpression marker_inside_own_text = _compile(u"(?:CR|DR)\\.?$");
    static const QRegularExpression marker_at_word = _compile(u"\\b(?:CR|DR)\\.?$");
    static const QRegularExpression date_token = _compile(DATE_TOKEN);

    const auto date_match = DATE_PATTERN.match(line);
    if (!date_match.hasMatch())
        return std::nullopt;
    QString rest = _strip_optional_value_date(line.mid(date_match.capturedEnd()).trimmed());
    // Footer and letterhead text that ran into the row is cut away, but a
    // narration that merely holds such words ("CUSTOMER CARE REFUND",
    // "PAGE 2 HOLDINGS") keeps its figures.
    QList<QRegularExpressionMatch> amounts = _amount_matches(rest);
    if (const auto cut = ROW_CUT_PATTERN.match(rest); cut.hasMatch()) {
        const bool figures_before_cut =
            !amounts.isEmpty() && amounts.first().capturedStart() < cut.capturedStart();
        if (figures_before_cut || amounts.size() < 2) {
            rest = rest.left(cut.capturedStart()).trimmed();
            amounts = _amount_matches(rest);
        }
    }
    if (amounts.isEmpty())
        return std::nullopt;
    // A header block line; but with an amount and a balance it may be a row
    // whose narration holds such a word ("NEFT EMAIL MARKETING CO"), which
    // the caller keeps when its balance follows on.
    if (amounts.size() < 2 && header_block_word().match(rest).hasMatch())
        return std::nullopt;

    Transaction row;
    row.date = _parse_date(date_match.captured(1));
    row.narration =
        _clean_transaction_narration(_strip_chars(rest.left(amounts.first().capturedStart()), u" -|"));
    row.reference = _extract_reference(rest);
    row.source = source;
    row.raw = line;

    const qsizetype n = amounts.size();
    if (n >= 3) {
        // Debit column, credit column, balance. A negative figure in the debit
        // column is a reversal: it is money coming back.
        const QString debit_text = amounts[n - 3].captured(0);
        if (_money_signed(debit_text) < 0) {
            row.credit = _money(debit_text);
            row.debit = 0.0;
        } else {
            row.debit = _money(debit_text);
            row.credit = _money(amounts[n - 2].captured(0));
        }
        row.balance = _marked_balance(amounts[n - 1].captured(0));
        return row;
    }

    const auto& marker_amount = n >= 2 ? amounts[n - 2] : amounts[0];
    const SideMarkers markers =
        side_markers(marker_amount.captured(0), rest.left(marker_amount.capturedStart()).toUpper());

    // A minus printed on the amount is the row's own word on its side, as a
    // Dr or Cr beside it is.
    bool printed_minus = false;
    if (n == 2) {
        const auto& first = amounts[0];
        const auto& second = amounts[1];
        const QString first_text = first.captured(0);
        const QString second_text = second.captured(0);
        const bool first_marked =
            (holds_letter(first_text) && marker_inside_own_text.match(first_text).hasMatch()) ||
            marker_follows(rest, first.capturedEnd());
        const bool second_marked =
            (holds_letter(second_text) && marker_at_word.match(second_text).hasMatch()) ||
            marker_follows(rest, second.capturedEnd());
        const QString between = rest.mid(first.capturedEnd(), second.capturedStart() - first.capturedEnd());
        if (first_marked && !second_marked && date_token.match(between).hasMatch()) {
            // A wrapped row whose balance was printed before its amount.
            row.amount_hint = _money(second.captured(0));
            row.balance = _marked_balance(first.captured(0));
        } else {
            row.amount_hint = _money(first.captured(0));
            row.balance = _marked_balance(second.captured(0));
            printed_minus = !holds_letter(first_text) && _money_signed(first_text) < 0;
        }
    } else {
        row.amount_hint = _money(amounts[0].captured(0));
    }
    if (printed_minus)
        row.debit = row.amount_hint; // one amount column: a payment printed with its minus
    else if (markers.credit && !markers.debit)
        row.credit = row.amount_hint;
    else if (markers.debit)
        row.debit = row.amount_hint;
    if (side_from_words)
        *side_from_words = !printed_minus && (markers.debit || markers.credit) && markers.from_words;
    return row;
}

void _infer_debit_credit(Transactions& rows)
{
    const bool newest_first = _is_newest_first(rows);
    const int count = static_cast<int>(rows.size());
    for (int i = 0; i < count; ++i) {
        Transaction& row = rows[static_cast<size_t>(i)];
        if (row.debit != 0.0 || row.credit != 0.0 || row.amount_hint == 0.0)
            continue;
        const int other = newest_first ? i + 1 : i - 1;
        if (other < 0 || other >= count)
            continue;
        const double difference = _round2(row.balance - rows[static_cast<size_t>(other)].balance);
        if (difference > 0)
            row.credit = row.amount_hint;
        else if (difference < 0)
            row.debit = row.amount_hint;
    }
}

namespace {

// The balance a statement prints before its first row ("Opening Balance",
// "Brought Forward", "B/F"): the last amount after the phrase.
std::optional<double> opening_balance_on(const QString& text)
{
    static const QRegularExpression phrase = _compile(
        u"\\bopening\\s+bal(?:ance)?\\b|\\bbrought\\s+forward\\b|(?<![A-Za-z])B\\s*/\\s*F(?![A-Za-z])");
    const auto m = phrase.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const auto amounts = _amount_matches(text.mid(m.capturedEnd()));
    if (amounts.isEmpty())
        return std::nullopt;
    return _marked_balance(amounts.last().captured(0));
}

// The amount columns of a table heading ("Date  Narration  Debit Amt  Credit
// Amt  Balance"), as character positions in the page's laid-out text. An
// amount printed under the Debit heading is a debit whatever its narration
// says, which sides the oldest row and rows whose balance is missing.
struct AmountColumns
{
    double debit = -1.0;
    double credit = -1.0;
    double balance = -1.0;
    bool valid() const { return debit >= 0.0 && credit >= 0.0 && balance >= 0.0; }
};

QString expand_tabs(const QString& line)
{
    if (!line.contains(QLatin1Char('\t')))
        return line;
    QString out;
    for (QChar c : line) {
        if (c == QLatin1Char('\t'))
            out += QString(8 - out.size() % 8, QLatin1Char(' '));
        else
            out += c;
    }
    return out;
}

// The centre of a heading label: the word and the words printed after it up
// to the next column gap (two blanks), so "Withdrawal Amt." is one label.
double label_centre(const QString& line, qsizetype start, qsizetype end)
{
    static const QRegularExpression rest_of_label = _compile(u"\\G(?: \\S+)+");
    const auto more = rest_of_label.match(line, end);
    if (more.hasMatch())
        end = more.capturedEnd();
    return (double(start) + double(end)) / 2.0;
}

std::optional<AmountColumns> heading_columns(const QString& line)
{
    static const QRegularExpression debit = _compile(u"\\b(?:debits?|withdrawals?|withdrawl|dr)\\b");
    static const QRegularExpression credit = _compile(u"\\b(?:credits?|deposits?|cr)\\b");
    static const QRegularExpression balance = _compile(u"\\bbalance\\b");
    // A summary's headings ("Opening Balance  Dr Count  Debits  Credits") are
    // no table heading: the rows under them are the summary's figures.
    // Nor is one column of Dr/Cr marks ("Amount  Dr/Cr  Balance") two amount columns.
    static const QRegularExpression summary_heading =
        _compile(u"\\bopening\\s+bal|\\bcount\\b|\\b(?:dr\\s*/\\s*cr|cr\\s*/\\s*dr)\\b");
    if (DECIMAL_AMOUNT_PATTERN.match(line).hasMatch() || summary_heading.match(line).hasMatch())
        return std::nullopt;
    const auto d = debit.match(line);
    const auto c = credit.match(line);
    const auto b = balance.match(line);
    if (!d.hasMatch() || !c.hasMatch() || !b.hasMatch())
        return std::nullopt;
    AmountColumns columns;
    columns.debit = label_centre(line, d.capturedStart(), d.capturedEnd());
    columns.credit = label_centre(line, c.capturedStart(), c.capturedEnd());
    columns.balance = label_centre(line, b.capturedStart(), b.capturedEnd());
    // "Balance" of "Debit Balance" is not a table heading.
    if (columns.debit == columns.balance || columns.credit == columns.balance ||
        columns.debit == columns.credit)
        return std::nullopt;
    return columns;
}

enum class Column { None, Debit, Credit };

// The column of the row's amount: the figure before the balance, on the line
// that holds the balance, under whichever heading it stands nearest to.
Column amount_column(const QStringList& raw_lines, const AmountColumns& columns)
{
    for (qsizetype i = raw_lines.size() - 1; i >= 0; --i) {
        const QString line = expand_tabs(raw_lines[i]);
        const auto amounts = _amount_matches(line);
        if (amounts.isEmpty())
            continue;
        if (amounts.size() != 2)
            return Column::None;
        const auto& amount = amounts.first();
        const double centre = (double(amount.capturedStart()) + double(amount.capturedEnd())) / 2.0;
        const double to_debit = std::fabs(centre - columns.debit);
        const double to_credit = std::fabs(centre - columns.credit);
        const double to_balance = std::fabs(centre - columns.balance);
        if (to_balance <= std::min(to_debit, to_credit))
            return Column::None;
        return to_debit < to_credit ? Column::Debit : Column::Credit;
    }
    return Column::None;
}

} // namespace

Transactions _parse_generic(const QString& text, const QString& source)
{
    Transactions rows;
    QStringList pending;     // the row's lines, whitespace collapsed
    QStringList pending_raw; // the same lines as laid out on the page
    std::optional<double> opening;
    std::optional<AmountColumns> columns;
    bool first_on_probation = false; // the first row holds a summary word
    bool pending_past_end = false;   // the pending row began after the table's end
    auto note_opening = [&](const QString& candidate) {
        if (rows.empty() && !opening)
            opening = opening_balance_on(candidate);
    };
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        const QString joined = pending.size() == 1 ? pending.first() : pending.join(QLatin1Char(' '));
        bool side_from_words = false;
        std::optional<Transaction> row = _parse_transaction(joined, source, &side_from_words);
        // A narration's words ("DEBIT CARD REFUND") prove no side: the
        // balance, the column or the statement's other figures decide, and a
        // side the words alone suggest is marked as such by the dispatcher.
        if (row && side_from_words) {
            row->debit = 0.0;
            row->credit = 0.0;
        }
        if (row && pending_past_end && (rows.empty() || !_follows_balance(rows.back(), *row)))
            row.reset(); // a dated line of another section ("Sanction Date 29-06-2021 24000.00 4189.00")
        pending_past_end = false;
        // A word such as TOTAL or B/F in a narration ("POS TOTAL ENERGIES")
        // does not make a summary line of a row whose balance follows on.
        if (row && (_is_summary_line(joined) || header_block_word().match(joined).hasMatch())) {
            if (row->balance == 0.0 || (row->debit == 0.0 && row->credit == 0.0 && row->amount_hint == 0.0)) {
                row.reset(); // "Opening Balance 10,000.00", "Opening Balance 0.00 10,000.00"
            } else if (rows.empty() && !opening) {
                // Nothing before it to follow on from: the next row decides.
                first_on_probation = true;
            } else {
                Transaction opening_row;
                opening_row.balance = opening.value_or(0.0);
                if (!_follows_balance(rows.empty() ? opening_row : rows.back(), *row))
                    row.reset();
            }
        } else if (row && rows.size() == 1 && first_on_probation) {
            if (!_follows_balance(rows.front(), *row))
                rows.clear();
            first_on_probation = false;
        }
        if (row) {
            // Lines wrapped under the row after its figures ("ATM" / "WITHDRAWAL")
            // belong to its narration.
            // Only short lines right under it: anything longer is page furniture.
            qsizetype last_with_amount = 0;
            for (qsizetype i = pending.size() - 1; i > 0; --i) {
                if (DECIMAL_AMOUNT_PATTERN.match(pending[i]).hasMatch()) {
                    last_with_amount = i;
                    break;
                }
            }
            QStringList wrapped;
            for (qsizetype i = last_with_amount + 1; i < pending.size() && wrapped.size() < 3; ++i) {
                if (pending[i].size() > 80)
                    break;
                wrapped.append(pending[i]);
            }
            if (!wrapped.isEmpty())
                row->narration = _clean_transaction_narration(row->narration + QLatin1Char(' ') +
                                                              wrapped.join(QLatin1Char(' ')));
            if (columns && row->amount_hint != 0.0) {
                switch (amount_column(pending_raw, *columns)) {
                case Column::Debit:
                    row->debit = row->amount_hint;
                    row->credit = 0.0;
                    break;
                case Column::Credit:
                    row->credit = row->amount_hint;
                    row->debit = 0.0;
                    break;
                case Column::None:
                    break;
                }
            }
            rows.push_back(std::move(*row));
        } else {
            note_opening(joined);
        }
        pending.clear();
        pending_raw.clear();
    };
    auto pending_has_two_amounts = [&] {
        auto it = DECIMAL_AMOUNT_PATTERN.globalMatch(pending.join(QLatin1Char(' ')));
        int found = 0;
        while (it.hasNext() && found < 2) {
            it.next();
            ++found;
        }
        return found >= 2;
    };

    const auto lines = text.split(QLatin1Char('\n'));
    // At most one row a line: growing the array row by row copies every row
    // a dozen times over on a long statement. The cap keeps a text of short
    // lines from reserving far more than it can hold.
    rows.reserve(static_cast<size_t>(std::min<qsizetype>(lines.size(), 1 << 16)));
    // Page furniture: once a page footer or the end of the table is met, the
    // lines that follow are the next page's letterhead or another section,
    // not words of the last row, until the table's heading or a row resumes.
    bool furniture = false;
    // Past the table's end (a closing balance, a summary, another section's
    // heading) a dated line is a row only when its balance follows on.
    bool past_table_end = false;
    // The lines printed above the first row: a later page repeats them.
    QSet<QString> top_lines;
    for (const QString& raw_line : lines) {
        const QString line = _collapse(raw_line);
        const bool dated = DATE_PATTERN.match(line).hasMatch() && !_is_print_stamp(line);
        if (auto heading = dated ? std::nullopt : heading_columns(expand_tabs(raw_line))) {
            // A table heading (repeated on every page) is no part of a row.
            columns = heading;
            if (pending_has_two_amounts())
                flush();
            furniture = false;
            past_table_end = false;
            continue;
        }
        // A label with its own figures ("Available Balance: 709.00", "Total")
        // never joins the row above it.
        if (!dated && (_is_balance_label_line(line) || _is_table_end_line(line))) {
            flush();
            note_opening(line);
            if (!rows.empty()) {
                furniture = true;
                past_table_end = past_table_end || _is_table_end_line(line);
            }
            continue;
        }
        // A line that starts with a date and holds figures is read as a row
        // first; whether its words make it a summary is decided at the flush.
        const bool dated_with_figures = dated && DECIMAL_AMOUNT_PATTERN.match(line).hasMatch();
        if (line.isEmpty() ||
            (!dated_with_figures && (_is_footer_line(line) || _is_bank_address_noise(line)))) {
            if (pending_has_two_amounts())
                flush();
            note_opening(line);
            if (!line.isEmpty() && !rows.empty() && _is_footer_line(line))
                furniture = true;
            continue;
        }
        if (!dated && (rows.empty() ? pending.isEmpty() : top_lines.contains(line))) {
            // Above the first row, or the letterhead repeated on a later page.
            if (rows.empty())
                top_lines.insert(line);
            else if (pending_has_two_amounts())
                flush();
            if (!rows.empty())
                furniture = true;
            if (pending.isEmpty())
                continue;
        }
        if (dated) {
            flush();
            pending = {line};
            pending_raw = {raw_line};
            pending_past_end = past_table_end;
            furniture = false;
        } else if (!pending.isEmpty() && line.size() < MAX_JOINED_LINE_LENGTH) {
            if (!furniture) {
                pending.append(line);
                pending_raw.append(raw_line);
            }
        } else if (!rows.empty() && line.size() < 180 && !furniture) {
            rows.back().narration += QLatin1Char(' ') + line;
        }
    }
    flush();
    if (first_on_probation && rows.size() == 1)
        rows.clear();
    // One amount column that prints every payment with a minus: an amount
    // without one is a receipt, whatever the narration's words say.
    if (!columns) {
        auto printed_sign = [](const Transaction& row) -> int {
            const auto amounts = _amount_matches(row.raw);
            if (amounts.size() != 2 || holds_letter(amounts[0].captured(0)))
                return 0;
            return _money_signed(amounts[0].captured(0)) < 0 ? -1 : 1;
        };
        const bool signed_column = std::any_of(rows.cbegin(), rows.cend(), [&](const Transaction& row) {
            return row.amount_hint != 0.0 && printed_sign(row) < 0;
        });
        for (Transaction& row : rows) {
            if (!signed_column || row.amount_hint == 0.0 || (row.debit != 0.0 && row.credit != 0.0))
                continue;
            const int sign = printed_sign(row);
            if (sign == 0)
                continue;
            row.debit = sign < 0 ? row.amount_hint : 0.0;
            row.credit = sign > 0 ? row.amount_hint : 0.0;
        }
    }
    // The balance proves the side wherever it moves by the row's amount, the
    // oldest row's from the opening balance printed above the table.
    _settle_sides_from_balance(rows, opening);
    _infer_debit_credit(rows);
    return _clean_parsed_transactions(std::move(rows));
}

QString _repair_split_year_suffix_rows(const QString& text)
{
    static const QRegularExpression split_start =
        _compile(u"^\\s*(\\d{2}-\\d{2})-\\s+(.+?)\\s+(\\d[\\d,]*\\.\\d{2}\\s+[-+]?\\d[\\d,]*\\.\\d{2}(?:\\((?"
                 u":Cr|Dr)\\))?)\\s*$");
    static const QRegularExpression year_tail = _compile(u"^\\s*(20\\d{2})\\s+(\\S.*?)\\s*$");
    static const QRegularExpression full_date = _compile(u"^\\s*\\d{2}-\\d{2}-20\\d{2}");

    QStringList out;
    QString pending;
    QRegularExpressionMatch pending_match;
    const auto lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const auto start = split_start.match(line);
        if (pending.isNull()) {
            if (start.hasMatch()) {
                pending = line;
                pending_match = start;
            } else {
                out.append(line);
            }
            continue;
        }
        if (const auto tail = year_tail.match(line); tail.hasMatch()) {
            out.append(pending_match.captured(1) + QLatin1Char('-') + tail.captured(1) + QLatin1Char(' ') +
                       pending_match.captured(2) + QLatin1Char(' ') + tail.captured(2) + QLatin1Char(' ') +
                       pending_match.captured(3));
            pending = QString();
        } else if (full_date.match(line).hasMatch() && DECIMAL_AMOUNT_PATTERN.match(line).hasMatch()) {
            out.append(pending);
            out.append(line);
            pending = QString();
        } else if (start.hasMatch()) {
            // Another split row before the year came: keep the waiting row as
            // printed rather than lose it, and wait for this one's year.
            out.append(pending);
            pending = line;
            pending_match = start;
        }
        // Any other line met while waiting is page furniture between the row and its year.
    }
    if (!pending.isNull())
        out.append(pending);
    return out.join(QLatin1Char('\n'));
}

QString _repair_broken_year_first_dates(const QString& text)
{
    // "2025-" / "5-3" / (blank lines) / "UPI/123/SHOP" is one row: 2025-05-03 UPI/123/SHOP.
    static const QRegularExpression three_lines =
        _compile(u"^(\\d{4})-[ \\t]*\\n(\\d{1,2})-(\\d{1,2})[ \\t]*\\n\\s*", false,
                 QRegularExpression::MultilineOption);
    // "2025- UPI/123/SHOP" / "5-3": the month and day come on the next line.
    static const QRegularExpression year_then_text = _compile(
        u"^(\\d{4})-\\s+([^\\n]+)\\n(\\d{1,2}-\\d{1,2})[ \\t]*$", false, QRegularExpression::MultilineOption);

    QString s = text;
    QString out;
    qsizetype last = 0;
    auto it = three_lines.globalMatch(s);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(s).mid(last, m.capturedStart() - last);
        out += m.captured(1) + QLatin1Char('-') + m.captured(2).rightJustified(2, QLatin1Char('0')) +
               QLatin1Char('-') + m.captured(3).rightJustified(2, QLatin1Char('0')) + QLatin1Char(' ');
        last = m.capturedEnd();
    }
    out += QStringView(s).mid(last);
    s = out;
    s.replace(year_then_text, QStringLiteral("\\1-\\3 \\2"));
    return s;
}

} // namespace bank_parser
