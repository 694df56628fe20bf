// The one reader of the layouts described by a RowLayout.
#include "row_layout.h"

#include "layouts/layouts.h"

#include <cmath>

namespace bank_parser {

namespace {

double read_figure(const QString& text, FigureReading reading)
{
    switch (reading) {
    case FigureReading::Money:
        return _money(text);
    case FigureReading::Signed:
        return _money_signed(text);
    case FigureReading::WithBalanceMarker:
        return _money_with_balance_marker(text);
    case FigureReading::TrailingDr:
        return _balance_money(text);
    }
    return 0.0;
}

// The offsets refer to the text passed to read_tail; RowReader::read uses them to cut out the
// narration and the stretch between the two figures.
struct Tail
{
    double amount = 0.0;
    double balance = 0.0;
    qsizetype amount_start = 0;
    qsizetype balance_start = 0;
};

// Works from the end of the text because a narration may hold figures of its own. With three
// amounts found, the first stays in the narration and the last two become amount and balance. A
// `tail_pattern` takes precedence over `amount_token`.
std::optional<Tail> read_tail(const QString& text, const RowLayout& layout)
{
    if (layout.tail_pattern) {
        QRegularExpressionMatch last;
        for (auto it = layout.tail_pattern->globalMatch(text); it.hasNext();)
            last = it.next();
        if (!last.hasMatch())
            return std::nullopt;
        // The amount starts where the whole match does, not at capture 1, so anything the pattern
        // takes in before the figure stays out of the narration.
        return Tail{_money(last.captured(1)), _signed_balance(last.captured(2), last.captured(3)),
                    last.capturedStart(), last.capturedStart(2)};
    }
    QList<QRegularExpressionMatch> amounts;
    if (layout.amount_token) {
        for (auto it = layout.amount_token->globalMatch(text); it.hasNext();)
            amounts.append(it.next());
    } else {
        amounts = _amount_matches(text);
    }
    const qsizetype n = amounts.size();
    if (n < 2)
        return std::nullopt;
    const auto& amount = amounts[n - 2];
    const auto& balance = amounts[n - 1];
    return Tail{_money(amount.captured(0)), read_figure(balance.captured(0), layout.balance_reading),
                amount.capturedStart(), balance.capturedStart()};
}

QString cut_furniture(QString text, const RowLayout& layout)
{
    for (const QRegularExpression& furniture : layout.furniture)
        text = _cut_at(text, furniture);
    return text;
}

// Reads rows one after another, carrying the balance before each for the sides.
class RowReader
{
  public:
    // The layout and source are kept by reference and must outlive the reader. Until a row has
    // been read, the opening balance is the balance before.
    RowReader(const RowLayout& layout, const QString& source, double opening)
        : m_layout(layout), m_source(source), m_opening(opening), m_previous(opening)
    {
    }

    double opening() const { return m_opening; }

    Transactions& rows() { return m_rows; }

    // The balance the next row's side is judged against; kept aside and put
    // back when a row that was read is not taken after all.
    double previous() const { return m_previous; }
    void set_previous(double balance) { m_previous = balance; }

    // A row from `text` (its date cut off), or nothing when it has no tail.
    std::optional<Transaction> read(const QString& date, const QString& text, const QString& raw)
    {
        const auto tail = read_tail(text, m_layout);
        if (!tail)
            return std::nullopt;
        const QString before_amount = text.left(tail->amount_start);
        Transaction row;
        row.date = _parse_date(date);
        row.narration =
            m_layout.narration ? m_layout.narration(before_amount) : _layout_narration(before_amount);
        if (m_layout.reference == RowLayout::Reference::FromNarration)
            row.reference = _extract_reference(row.narration);
        else if (m_layout.reference == RowLayout::Reference::FromRowText)
            row.reference = _extract_reference(text);
        // The balance and narration have to be in place before settle_side, which reads both.
        row.balance = tail->balance;
        row.source = m_source;
        row.raw = raw;
        // The stretch passed on runs from the start of the amount to the start of the balance, so
        // a marker printed after the amount falls inside it.
        settle_side(row, tail->amount,
                    text.mid(tail->amount_start, tail->balance_start - tail->amount_start));
        return row;
    }

  private:
    // Cases that break carry the row's balance forward as the base for the next one. AmountHint
    // and WordsElseHint return early, as they never consult the balance before.
    void settle_side(Transaction& row, double amount, const QString& between)
    {
        static const QRegularExpression dr_marker = _compile(u"\\bDR\\b\\.?");
        static const QRegularExpression cr_marker = _compile(u"\\bCR\\b");
        switch (m_layout.side) {
        case RowLayout::Side::AmountHint:
            row.amount_hint = amount;
            return;
        case RowLayout::Side::BalanceMovement:
            _side_from_balance_movement(row, amount, m_previous);
            // Neither column filled means the movement could not decide, so the amount is kept as
            // a hint instead of being lost.
            if (row.debit == 0.0 && row.credit == 0.0)
                row.amount_hint = amount;
            return;
        case RowLayout::Side::MovementElseWords: {
            // Upper-cased so that "Dr" and "Cr" match as well. DR is tested first and wins if both
            // appear.
            const QString marker = m_layout.side_markers ? between.toUpper() : QString();
            bool credit = false;
            if (m_layout.side_markers && dr_marker.match(marker).hasMatch())
                credit = false;
            else if (m_layout.side_markers && cr_marker.match(marker).hasMatch())
                credit = true;
            else if (const auto side = _side_by_movement(m_previous, row.balance, amount, 0.05 + 1e-9, true);
                     side != MovementSide::None)
                credit = side == MovementSide::Credit;
            else
                credit = _classify_by_narration(row.narration) == QLatin1String("credit");
            (credit ? row.credit : row.debit) = amount;
            break;
        }
        case RowLayout::Side::WordsElseHint: {
            const QString upper = row.narration.toUpper();
            if (m_layout.debit_words && m_layout.debit_words->match(upper).hasMatch())
                row.debit = amount;
            else if (m_layout.credit_words && m_layout.credit_words->match(upper).hasMatch())
                row.credit = amount;
            else
                row.amount_hint = amount;
            return;
        }
        // Only the sign of the movement counts, not whether its size agrees with the amount. From
        // 500.00 to 620.00 gives a credit; with the balance before at 0.0 the row falls to debit.
        case RowLayout::Side::WordsElseMovement: {
            const QString upper = row.narration.toUpper();
            bool credit = false;
            if (m_layout.debit_words && m_layout.debit_words->match(upper).hasMatch())
                credit = false;
            else if (m_layout.credit_words && m_layout.credit_words->match(upper).hasMatch())
                credit = true;
            else if (m_previous != 0.0)
                credit = _round2(row.balance - m_previous) > 0;
            (credit ? row.credit : row.debit) = amount;
            break;
        }
        }
        m_previous = row.balance;
    }

    const RowLayout& m_layout;
    const QString& m_source;
    double m_opening;
    double m_previous;
    Transactions m_rows;
};

// A summary line printed under a row ("TOTAL 1,025.00 500.00") joins that
// row's piece; it is cut off where the row above it already has its figures.
// A wrapped narration that merely holds such a word ("TOTAL ENERGIES") keeps
// the row's figures after it and stays.
QString cut_trailing_summary(const QString& piece, qsizetype head_end, const RowLayout& layout)
{
    // Looks only at lines after the one holding the head. The first summary line found settles the
    // matter: the piece is cut there if the text above it already has a full tail, and otherwise
    // is kept whole.
    for (qsizetype end = piece.indexOf(QLatin1Char('\n'), head_end); end >= 0;) {
        const qsizetype next = piece.indexOf(QLatin1Char('\n'), end + 1);
        // The last line has no newline after it; a length of -1 takes everything that remains.
        const QString line = piece.mid(end + 1, next < 0 ? -1 : next - end - 1);
        if (_is_summary_line(line)) {
            if (read_tail(piece.mid(head_end, end - head_end), layout))
                return piece.left(end);
            break;
        }
        end = next;
    }
    return piece;
}

// Needs both `row_start` and `row_head` to be set, as they are dereferenced without a test.
void read_line_starts(const QString& body, const RowLayout& layout, RowReader& reader)
{
    // A row whose words name a summary ("POS TOTAL ENERGIES", "B/F") is a row
    // when its balance follows on from the one before it; a total or a
    // balance line is not. The first row has nothing to follow, so the next
    // row decides about it.
    bool first_on_probation = false;
    for (const QString& chunk : _line_chunks(body, *layout.row_start)) {
        QString piece = layout.cut_whole_piece ? cut_furniture(chunk, layout) : chunk;
        const auto head = layout.row_head->match(piece);
        if (!head.hasMatch())
            continue;
        bool summary_words = false;
        // The words are tested again after the cut: if they are gone, they belonged to a total
        // printed below and the row is an ordinary one. If they remain, its balance has to vouch
        // for it.
        if (layout.skip_summary_pieces && _is_summary_line(piece)) {
            piece = cut_trailing_summary(piece, head.capturedEnd(), layout);
            summary_words = _is_summary_line(piece);
        }
        QString text = piece.mid(head.capturedEnd());
        if (layout.page_heading) {
            // The search starts on the second line, since a match on the first would cut away the
            // row itself.
            if (const qsizetype first_line_end = text.indexOf(QLatin1Char('\n')); first_line_end >= 0) {
                if (const auto heading = layout.page_heading->match(text, first_line_end + 1);
                    heading.hasMatch())
                    text.truncate(heading.capturedStart());
            }
        }
        if (!layout.cut_whole_piece)
            text = cut_furniture(text, layout);
        const QString date = head.captured(1);
        QString raw;
        if (layout.raw == RowLayout::Raw::Uncut)
            raw = chunk.trimmed();
        else
            raw = layout.cut_whole_piece ? piece : date + QLatin1Char(' ') + text;
        Transactions& rows = reader.rows();
        // Saved before the read, which may move the balance on even for a row that is then
        // refused.
        const double previous = reader.previous();
        auto row = reader.read(date, text, raw);
        if (!row)
            continue;
        // Rows here hold just the doubtful first one. Suppose it ends at 1,000.00: a next row with
        // a debit of 50.00 and balance 950.00 confirms it, while an unrelated balance removes it.
        // Pieces without a tail do not decide; the next readable row does.
        if (first_on_probation) {
            first_on_probation = false;
            if (!_follows_balance(rows.front(), *row))
                rows.clear();
        }
        if (summary_words) {
            Transaction before;
            before.balance = rows.empty() ? reader.opening() : rows.back().balance;
            // With no row and no opening balance there is nothing to test against, so the row is
            // taken provisionally. If it is dropped later, a following row with summary words can
            // go on probation in its turn.
            if (rows.empty() && before.balance == 0.0) {
                first_on_probation = true;
            } else if (!_follows_balance(rows.empty() ? before : rows.back(), *row)) {
                // Otherwise the side of the next row would be judged against the balance of a
                // total.
                reader.set_previous(previous);
                continue;
            }
        }
        rows.push_back(std::move(*row));
    }
}

// Cuts at the start of each match, with position 0 always the first cut, so text before the first
// separator forms a piece of its own. Matches at 0 and 40 in a text of 90 characters give cuts 0,
// 0 and 40; the first piece is then empty and yields no row for want of figures.
QStringList split_rows(const QString& text, const QRegularExpression& split)
{
    QList<qsizetype> cuts{0};
    for (auto it = split.globalMatch(text); it.hasNext();)
        cuts.append(it.next().capturedStart());
    QStringList pieces;
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        const qsizetype end = i + 1 < cuts.size() ? cuts[i + 1] : text.size();
        QString piece = text.mid(cuts[i], end - cuts[i]);
        if (const auto m = split.match(piece); m.hasMatch() && m.capturedStart() == 0)
            piece = piece.mid(m.capturedEnd());
        pieces.append(piece.trimmed());
    }
    return pieces;
}

void read_date_chunks(const QString& body, const RowLayout& layout, RowReader& reader)
{
    for (const auto& [dates, rest] : _split_date_chunks(body, layout.row_dates)) {
        // When `row_head` is set but does not match, capture 1 is empty and so is the date handed
        // on.
        const QString date = layout.row_head ? layout.row_head->match(dates).captured(1) : dates;
        // Furniture goes before the split, so rows standing after it in the same chunk are cut off
        // too.
        const QString kept = cut_furniture(rest, layout);
        const QStringList pieces = layout.row_split ? split_rows(kept, *layout.row_split) : QStringList{kept};
        for (const QString& text : pieces) {
            // With Raw::Uncut, each row split from one chunk carries the whole chunk as its raw
            // text.
            const QString raw = layout.raw == RowLayout::Raw::Uncut ? dates + QLatin1Char(' ') + rest
                                                                    : date + QLatin1Char(' ') + text;
            if (auto row = reader.read(date, text, raw))
                reader.rows().push_back(std::move(*row));
        }
    }
}

// Holds one open row at a time. Continuation lines extend it, and it reaches the rows only through
// `finish`, called on furniture, a summary line, the next head or the end of the body.
void read_dated_lines(const QString& body, const RowLayout& layout, RowReader& reader)
{
    Transactions& rows = reader.rows();
    std::optional<Transaction> open;
    auto finish = [&rows, &open]() {
        if (!open)
            return;
        // Collapsed only now, after the continuation lines have been appended.
        open->narration = _collapse(open->narration);
        if (open->narration.isEmpty())
            open->narration = QStringLiteral("Bank transaction");
        rows.push_back(std::move(*open));
        open.reset();
    };
    auto is_furniture = [&layout](const QString& line) {
        for (const QRegularExpression& furniture : layout.furniture) {
            if (furniture.match(line).hasMatch())
                return true;
        }
        return false;
    };

    for (QString raw_line : body.split(QLatin1Char('\n'))) {
        // No-break spaces become plain ones in `raw_line` itself, because the continuation pattern
        // is matched against that line with its indentation intact, while the head sees the
        // collapsed one.
        raw_line.replace(QChar(0x00A0), QLatin1Char(' '));
        const QString line = _collapse(raw_line);
        if (line.isEmpty())
            continue;
        // Tested before the head, so a dated line that matches furniture opens no row. Closing the
        // row also keeps lines after a page break from joining its narration.
        if (is_furniture(line)) {
            finish();
            continue;
        }
        const auto head = layout.row_head->match(line);
        if (_is_summary_line(line)) {
            // Closing first puts the open row into `rows`, where the balance test below needs it
            // as the last row.
            finish();
            // A dated line whose words name a summary (a firm's initials read
            // like "B/F") is a row when its balance follows on.
            if (!head.hasMatch())
                continue;
            const double previous = reader.previous();
            auto row = reader.read(head.captured(1), line.mid(head.capturedEnd()), line);
            Transaction before;
            before.balance = reader.opening();
            // A first row is tested against the opening balance. When that is 0.0 nothing can
            // follow from it, so a dated summary line at the top is refused; there is no probation
            // as in read_line_starts.
            if (row && _follows_balance(rows.empty() ? before : rows.back(), *row))
                open = std::move(row);
            else
                reader.set_previous(previous);
            continue;
        }
        if (head.hasMatch()) {
            finish();
            // A head without a readable tail leaves no open row, so the lines after it are ignored
            // until another row opens.
            open = reader.read(head.captured(1), line.mid(head.capturedEnd()), line);
            continue;
        }
        if (open && layout.continuation && layout.continuation->match(raw_line).hasMatch()) {
            const QString more = _strip_chars(line, u" .");
            open->narration += QLatin1Char(' ') + more;
            // The first reference found stands; later lines only fill an empty one.
            if (open->reference.isEmpty())
                open->reference = _extract_reference(more);
        }
        // Any other line leaves the open row as it is.
    }
    // The last row has no later line to close it.
    finish();
}

} // namespace

// Each step relies on the one before: the text is prepared, cut down to its body, searched for the
// opening balance, read into rows and finally reconciled. Only the required words are checked on
// the text as it came in.
Transactions _read_row_layout(const QString& text, const RowLayout& layout, const QString& source)
{
    if (!layout.required_words.isEmpty()) {
        // Only the text is upper-cased, so the layout has to list its words in capitals.
        const QString upper = text.toUpper();
        for (const QString& word : layout.required_words) {
            if (!upper.contains(word))
                return {};
        }
    }
    const QString prepared = layout.prepare ? layout.prepare(text) : text;

    QString body = prepared;
    if (layout.body_start) {
        // A start or end pattern that does not match cuts nothing. The end is searched for in what
        // is left after the start, so an earlier match cannot empty the body.
        if (const auto start = layout.body_start->match(body); start.hasMatch())
            body = body.mid(start.capturedEnd());
    }
    if (layout.body_end) {
        if (const auto end = layout.body_end->match(body); end.hasMatch())
            body = body.left(end.capturedStart());
    }

    double opening = 0.0;
    if (layout.opening) {
        // By default the whole prepared text is searched, because cutting the body may have
        // removed an opening balance printed above the rows.
        if (const auto m = layout.opening->match(layout.opening_in_body ? body : prepared); m.hasMatch()) {
            opening = layout.opening_marker ? _signed_balance(m.captured(1), m.captured(2))
                                            : read_figure(m.captured(1), layout.opening_reading);
        }
    }

    RowReader reader(layout, source, opening);
    switch (layout.cut) {
    case RowLayout::Cut::LineStarts:
        read_line_starts(body, layout, reader);
        break;
    case RowLayout::Cut::DateChunks:
        read_date_chunks(body, layout, reader);
        break;
    case RowLayout::Cut::DatedLines:
        read_dated_lines(body, layout, reader);
        break;
    }
    Transactions& rows = reader.rows();
    // Runs once all rows are in, since settling a row may need its neighbours; amounts still in
    // the hint can find their side here.
    if (layout.reconcile)
        layout.reconcile(rows, opening);
    // `rows` is a reference into the reader, so without the move the whole list would be copied.
    return std::move(rows);
}

} // namespace bank_parser
