// The core's helpers for the libraries that read documents: the date and
// amount patterns, the field readers every parser and reader shares, and
// small text helpers.
#pragma once

#include "core/transaction.h"

#include <QDate>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QStringView>

namespace core {

// ---- Pattern texts shared by the parsers -----------------------------------------
// A date separator is one of "-", "/" or "."; the separators of one date may differ.
inline constexpr QStringView DATE_TOKEN = u"(?:\\d{4}[-/.]\\d{1,2}[-/.]\\d{1,2}"
                                          u"|\\d{1,2}[-/.](?:\\d{1,2}|[A-Za-z]{3})[-/.](?:\\d{4}|\\d{2})"
                                          u"|\\d{6})";
inline constexpr QStringView SEPARATED_DATE_TOKEN =
    u"(?:\\d{1,2}[-/.](?:\\d{1,2}|[A-Za-z]{3})[-/.](?:\\d{4}|\\d{2}))";
inline constexpr QStringView SBI_DATE_TOKEN = u"(?:\\d{1,2}\\s+[A-Za-z]{3}\\s+\\d{4})";
inline constexpr QStringView TEXT_MONTH_DATE_TOKEN = u"(?:\\d{1,2}\\s+[A-Za-z]{3}\\s+\\d{4})";

// Compiles a pattern once: any letter case (unless told otherwise), Unicode
// digits, word characters and word boundaries.
QRegularExpression _compile(QStringView pattern, bool any_case = true,
                            QRegularExpression::PatternOptions extra = {});

// ---- Compiled patterns (created at load time, read-only afterwards) --------------
extern const QRegularExpression DATE_PATTERN;
extern const QRegularExpression SECOND_DATE_PATTERN;
extern const QRegularExpression DECIMAL_AMOUNT_PATTERN;

// ---- Small shared helpers ------------------------------------------------------
// Round to 2 decimals, ties to even, on the exact value of the double.
double _round2(double value);
// An amount with two decimals and Indian digit grouping: the last three
// digits of the rupees, then pairs (12,34,567.89; -50.50).
QString _indian_amount(double value);
// Whitespace runs to one blank, ends trimmed.
QString _collapse(const QString& text);
// Strip any of `chars` from both ends.
QString _strip_chars(const QString& text, QStringView chars);
// Whether `text` holds `word` (ASCII letters), either case; far cheaper than
// Qt's case-blind search, which folds every character of both.
bool _contains_ascii_nocase(QStringView text, QStringView word);
// Newest first: at least two rows, first and last dates read, first later than last.
bool _is_newest_first(const Transactions& rows);
// Index of the row that precedes row `i` in time (of `count` rows), or -1.
inline int _row_before(int i, int count, bool newest_first)
{
    if (newest_first)
        return i + 1 < count ? i + 1 : -1;
    return i - 1;
}
// All amount matches of a text, left to right.
QList<QRegularExpressionMatch> _amount_matches(const QString& text);
// Cut `text` at the first match of `cut` and trim what comes before it.
QString _cut_at(const QString& text, const QRegularExpression& cut);

// ---- Field readers -----------------------------------------------------------
QString _parse_date(const QString& text);
double _money(const QString& text);
double _money_signed(const QString& text);
double _money_with_balance_marker(const QString& text);
double _balance_money(const QString& text);
// A printed balance with its sign, negative when a "Dr" marker follows it and
// positive when a "Cr" marker does (the marker wins over a printed sign).
double _marked_balance(const QString& text);
double _signed_balance(const QString& value, const QString& marker = QString());
QString _extract_reference(const QString& text);
QString _clean_bank_text(const QString& text);

} // namespace core
