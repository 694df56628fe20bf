// The side of a row that no balance movement proves: the oldest row when no
// opening balance stands above the table, and rows whose neighbour has no
// balance. The statement often proves it elsewhere: an opening balance in a
// summary at the end, or the printed totals of debits and credits. What no
// figure proves is decided by the row's words and marked for the user to check;
// a printed amount is never left without a side.
#include "internal.h"

#include <cmath>

namespace bank_parser {

namespace {

bool same_figure(double a, double b)
{
    return std::fabs(a - b) < 0.005;
}

struct PrintedFigures
{
    QList<double> openings; // figures printed as an opening or brought-forward balance
    QList<double> totals;   // figures printed as totals of debits or credits
};

// The figures of the lines that name an opening balance or totals, and of
// the line under such a label line when the label holds no figure itself
// (a summary printed as a row of headings over a row of figures).
PrintedFigures printed_figures(const QString& text)
{
    static const QRegularExpression opening_label =
        _compile(u"\\bopening\\s+bal(?:ance)?\\b|\\bbrought\\s+forward\\b|\\bbalance\\s+(?:as\\s+)?(?:on|of|"
                 u"b\\s*/\\s*f)\\b"
                 u"|(?<![A-Za-z])B\\s*/\\s*F(?![A-Za-z])");
    static const QRegularExpression totals_label = _compile(
        QStringLiteral("%1|\\b(?:debits|credits|withdrawals|deposits)\\b").arg(TOTAL_PHRASE.toString()));
    PrintedFigures figures;
    const QStringList lines = text.split(QLatin1Char('\n'));
    auto read = [](const QString& line) {
        QList<double> values;
        for (const auto& m : _amount_matches(line))
            values << _marked_balance(m.captured(0));
        return values;
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const bool opening = opening_label.match(line).hasMatch();
        const bool totals = totals_label.match(line).hasMatch();
        if (!opening && !totals)
            continue;
        QList<double> values = read(line);
        // A summary's figures stand under its headings; a table heading's
        // next line is a row, with a date, whose figures are no summary.
        if (values.isEmpty() && i + 1 < lines.size() && !DATE_PATTERN.match(lines[i + 1]).hasMatch())
            values = read(lines[i + 1]);
        if (opening)
            figures.openings << values;
        if (totals)
            figures.totals << values;
    }
    return figures;
}

bool printed(const QList<double>& figures, double value)
{
    for (double figure : figures) {
        if (same_figure(figure, value))
            return true;
    }
    return false;
}

enum class Side { Unknown, Debit, Credit };

// The side that exactly one of the two candidate figures proves.
Side proven(const QList<double>& figures, double if_debit, double if_credit)
{
    const bool debit = printed(figures, if_debit);
    const bool credit = printed(figures, if_credit);
    if (debit == credit)
        return Side::Unknown;
    return debit ? Side::Debit : Side::Credit;
}

double amount_of(const Transaction& row)
{
    return row.debit != 0.0 ? row.debit : row.credit != 0.0 ? row.credit : row.amount_hint;
}

void put_on(Transaction& row, Side side, double amount)
{
    row.debit = side == Side::Debit ? amount : 0.0;
    row.credit = side == Side::Credit ? amount : 0.0;
}

Side side_from_words(const QString& narration)
{
    static const QRegularExpression debit_words = _compile(
        u"\\bDR\\b|/DR/"
        u"|-DR-|\\b(?:DEBIT|WITHDRAWAL|WDL|PAID|PAYMENT|CHQ\\s+PAID|ATM|POS|TO|CHARGES?|NACH\\s+DR)\\b");
    static const QRegularExpression credit_words =
        _compile(u"\\bCR\\b|/CR/"
                 u"|-CR-|\\b(?:CREDIT|DEPOSIT|RECEIVED|RECEIPT|BY|REFUND|REVERSAL|INTEREST\\s+CREDIT)\\b");
    const QString upper = narration.toUpper();
    const bool credit = credit_words.match(upper).hasMatch();
    const bool debit = debit_words.match(upper).hasMatch();
    if (credit && !debit)
        return Side::Credit;
    return Side::Debit;
}

} // namespace

void _settle_sides_from_printed_figures(Transactions& rows, const QString& text)
{
    if (rows.empty())
        return;
    const bool newest_first = _is_newest_first(rows);
    const int count = static_cast<int>(rows.size());
    const int oldest = newest_first ? count - 1 : 0;
    std::optional<PrintedFigures> figures;
    auto printed_in_text = [&]() -> const PrintedFigures& {
        if (!figures)
            figures = printed_figures(text);
        return *figures;
    };

    for (int i = 0; i < count; ++i) {
        Transaction& row = rows[static_cast<size_t>(i)];
        const bool unsided = row.debit == 0.0 && row.credit == 0.0;
        if (row.debit != 0.0 && row.credit != 0.0)
            continue;
        const double amount = _round2(std::fabs(amount_of(row)));
        if (amount == 0.0)
            continue;
        if (i != oldest && !unsided)
            continue;
        const int p = _row_before(i, count, newest_first);
        if (p >= 0 && !unsided)
            continue;
        Side side = Side::Unknown;
        if (i == oldest && row.balance != 0.0) {
            // The balance before the oldest row is its balance less a credit,
            // or plus a debit: an opening balance printed anywhere tells which.
            side = proven(printed_in_text().openings, _round2(row.balance + amount),
                          _round2(row.balance - amount));
            // Nothing printed before it and a balance equal to its amount: the
            // account's first deposit, from nothing.
            if (side == Side::Unknown && unsided && printed_in_text().openings.isEmpty() &&
                same_figure(row.balance, amount))
                side = Side::Credit;
        }
        if (side == Side::Unknown) {
            // The printed totals prove the one side no balance proves.
            double debits = 0.0;
            double credits = 0.0;
            for (int k = 0; k < count; ++k) {
                if (k == i)
                    continue;
                debits += rows[static_cast<size_t>(k)].debit;
                credits += rows[static_cast<size_t>(k)].credit;
            }
            side = proven(printed_in_text().totals, _round2(debits + amount), _round2(credits + amount));
        }
        if (side != Side::Unknown) {
            put_on(row, side, amount);
            continue;
        }
        if (!unsided)
            continue; // the column it stands under or its Dr/Cr mark stands
        put_on(row, side_from_words(row.narration), amount);
        if (!row.source.endsWith(SIDE_UNPROVEN_MARK))
            row.source += SIDE_UNPROVEN_MARK;
    }
}

} // namespace bank_parser
