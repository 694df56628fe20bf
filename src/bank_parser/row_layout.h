// A bank layout described as data: where a statement's rows are, how a row
// begins, what page furniture to cut, how a row ends (its amount and balance)
// and how its side is settled. One reader, _read_row_layout, reads every
// layout so described; a bank's source file holds its RowLayout and, only
// where its text needs one, a small hook.
#pragma once

#include "internal.h"

#include <optional>
#include <vector>

namespace bank_parser {

// A line this long is not a row's narration going on (a block of notices or a
// whole page run together); line readers do not join it to an open row.
inline constexpr qsizetype MAX_JOINED_LINE_LENGTH = 240;

// How a figure is read: the plain amount, a leading sign or brackets, a Dr
// marker anywhere after it, or a trailing Dr only.
enum class FigureReading { Money, Signed, WithBalanceMarker, TrailingDr };

struct RowLayout
{
    // How the body is cut into rows.
    enum class Cut {
        // Each line that `row_start` matches at opens a row that runs to the
        // next one; `row_head` is read at the row's start.
        LineStarts,
        // _split_date_chunks at `row_dates`; the date is `row_head`'s capture 1
        // in the row's dates, or all of them without a `row_head`.
        DateChunks,
        // One line a row (`row_head` matches the line with its blanks
        // collapsed); the next lines add to its narration only where
        // `continuation` matches them, and `furniture` or a summary closes it.
        DatedLines,
    };
    // How a row's side is settled while reading (before `reconcile`).
    enum class Side {
        // The amount stays in amount_hint for the reconciliation.
        AmountHint,
        // The sign of the running balance's movement; amount_hint while the
        // balance before the row is unknown.
        BalanceMovement,
        // A Dr or Cr marker between the amount and the balance (with
        // `side_markers`), else the movement where it is the amount, else the
        // narration's words.
        MovementElseWords,
        // `debit_words` or `credit_words` in the narration, else
        // the sign of the movement, else a debit.
        WordsElseMovement,
        // `debit_words` or `credit_words` in the narration, else amount_hint.
        WordsElseHint,
    };
    // What a row's raw text is.
    enum class Raw {
        // The row as read: the piece less its furniture (`cut_whole_piece`),
        // or its date and its text less the furniture.
        AsRead,
        // The piece as cut from the body, furniture and all.
        Uncut,
    };

    // ---- The text
    // Words the upper-cased text must all hold; without them no rows.
    QStringList required_words{};
    // Repairs made before anything is read (joined dates, squeezed lines).
    QString (*prepare)(const QString& text) = nullptr;

    // ---- The body
    std::optional<QRegularExpression> body_start{}; // the rows begin after its first match
    std::optional<QRegularExpression> body_end{};   // and end at its first match after that

    // ---- The opening balance: capture 1 of the first match (capture 2 a
    // Dr/Cr marker with `opening_marker`), 0 when none is printed.
    std::optional<QRegularExpression> opening{};
    bool opening_in_body = false; // else the whole (prepared) text
    FigureReading opening_reading = FigureReading::Money;
    bool opening_marker = false;

    // ---- The rows
    Cut cut = Cut::LineStarts;
    std::optional<QRegularExpression> row_start{}; // LineStarts
    QString row_dates{};                           // DateChunks
    // The row's head: capture 1 its date; the row's text follows the match.
    std::optional<QRegularExpression> row_head{};
    std::optional<QRegularExpression> continuation{}; // DatedLines
    // A row ends where the first of these matches (each in turn).
    std::vector<QRegularExpression> furniture{};
    // A page's heading, looked for from the row's second line on.
    std::optional<QRegularExpression> page_heading{};
    // The furniture is cut from the whole piece before its head is read.
    bool cut_whole_piece = false;
    // A piece holding a summary phrase is no row.
    bool skip_summary_pieces = false;
    // Opens a further row of the same date inside a row's text; the match is
    // dropped where it begins the piece.
    std::optional<QRegularExpression> row_split{};

    // ---- The tail of a row
    // The amount and the balance are the last two matches of this (by
    // default DECIMAL_AMOUNT_PATTERN)...
    std::optional<QRegularExpression> amount_token{};
    // ...or the last match of this: capture 1 the amount, 2 the balance, 3 its Dr/Cr.
    std::optional<QRegularExpression> tail_pattern{};
    FigureReading balance_reading = FigureReading::Money;

    // ---- Narration and reference
    // The narration from the text before the amount; _layout_narration by default.
    QString (*narration)(const QString& text_before_amount) = nullptr;
    enum class Reference { FromNarration, FromRowText, None } reference = Reference::FromNarration;
    Raw raw = Raw::AsRead;

    // ---- Sides
    Side side = Side::AmountHint;
    bool side_markers = false;
    std::optional<QRegularExpression> debit_words{}; // tried first, on the upper-cased narration
    std::optional<QRegularExpression> credit_words{};

    // ---- After the rows are read, with the opening balance (0 when none).
    void (*reconcile)(Transactions& rows, double opening_balance) = nullptr;
};

// The rows of `text` read by `layout`: none when the text does not fit it.
Transactions _read_row_layout(const QString& text, const RowLayout& layout, const QString& source);

} // namespace bank_parser
