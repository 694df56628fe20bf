// The running balance is the most reliable column of a statement: sides, and
// where needed amounts, are settled from its movement, and every row whose
// balance does not follow from the row before it is reported.
#include "internal.h"

#include <cmath>

namespace bank_parser {

namespace {

// The side the movement proves, with `amount` on it.
void set_side(Transaction& row, double movement, double amount)
{
    // Both columns are written, so a figure that was read into the wrong one is cleared. A
    // movement of exactly 0 would land on the credit side, so callers skip rows without movement
    // first.
    if (movement < 0) {
        row.debit = amount;
        row.credit = 0.0;
    } else {
        row.credit = amount;
        row.debit = 0.0;
    }
}

// The movement is final here, so the hint is dropped along with the side being set.
void set_side_from_movement(Transaction& row, double movement, double amount)
{
    set_side(row, movement, amount);
    row.amount_hint = 0.0;
}

} // namespace

// Compares each balance with that of the row before it in time. Where one of the row's own figures
// is close enough to the movement, the movement itself replaces it, so amounts as well as sides
// can change. A row with no such figure is left as read.
void _reconcile_from_running_balance(Transactions& rows, double tolerance, RowOrder order,
                                     double amount_ratio)
{
    // Both end dates must read as ISO dates even when the caller passes an explicit order;
    // otherwise no row is touched.
    if (rows.size() < 2 || !read_iso_date(rows.front().date) || !read_iso_date(rows.back().date))
        return;
    const bool newest_first =
        order == RowOrder::Detect ? _is_newest_first(rows) : order == RowOrder::NewestFirst;
    const int count = static_cast<int>(rows.size());
    for (int i = 0; i < count; ++i) {
        const int p = _row_before(i, count, newest_first);
        if (p < 0)
            continue;
        Transaction& row = rows[static_cast<size_t>(i)];
        const double previous = rows[static_cast<size_t>(p)].balance;
        // A balance of 0.0 means "not known" here, so a row that really ends at nil neither gets
        // settled nor serves as the base for its neighbour.
        if (row.balance == 0.0 || previous == 0.0)
            continue;
        const double movement = _round2(row.balance - previous);
        if (std::fabs(movement) <= tolerance)
            continue;
        const double amount = _round2(std::fabs(movement));
        bool accepted = false;
        // Takes the first of debit, credit and hint that fits. With a ratio of 0.1, a printed
        // 125.00 and a movement of -120.00, the allowance is 12.00 and the gap 5.00, so the row
        // becomes a debit of 120.00.
        for (double printed : {row.debit, row.credit, row.amount_hint}) {
            const double candidate = _round2(std::fabs(printed));
            if (candidate <= tolerance)
                continue;
            // The smaller figure sets the allowance, so a large misread amount cannot widen its
            // own margin. Small amounts get a floor of 1.0.
            const double allowed = std::max(1.0, std::min(candidate, amount) * amount_ratio);
            if (std::fabs(candidate - amount) <= allowed) {
                accepted = true;
                break;
            }
        }
        if (accepted)
            set_side_from_movement(row, movement, amount);
    }
}

// Stricter than _reconcile_from_running_balance: the printed amount has to equal the movement
// within the tolerance, and only the side is decided. The hint stays in place.
void _settle_sides_from_balance(Transactions& rows, std::optional<double> opening_balance, double tolerance)
{
    const bool newest_first = _is_newest_first(rows);
    const int count = static_cast<int>(rows.size());
    for (int i = 0; i < count; ++i) {
        Transaction& row = rows[static_cast<size_t>(i)];
        const int p = _row_before(i, count, newest_first);
        // A printed opening balance of 0.00 is a known balance; a row's 0.0 is not.
        if (p < 0 && !opening_balance)
            continue;
        // The opening balance is dereferenced only for the row without a predecessor, and the
        // check above has already skipped that row when there is none.
        const double previous = p >= 0 ? rows[static_cast<size_t>(p)].balance : *opening_balance;
        if (row.balance == 0.0 || (p >= 0 && previous == 0.0))
            continue;
        // Both columns filled is for the audit to report, not for a guess here.
        if (row.debit != 0.0 && row.credit != 0.0)
            continue;
        const double printed = row.debit != 0.0    ? row.debit
                               : row.credit != 0.0 ? row.credit
                                                   : row.amount_hint;
        const double amount = _round2(std::fabs(printed));
        const double movement = _round2(row.balance - previous);
        // With a tolerance of 0.05, balances going from 500.00 to 380.00 prove a printed 120.00 to
        // be a debit; a printed 125.00 would leave the row unchanged.
        if (amount <= tolerance || std::fabs(std::fabs(movement) - amount) > tolerance)
            continue;
        // The printed figure stays: the balance proves its side, not its size.
        set_side(row, movement, amount);
    }
}

void _finalize_running_balance_sides(Transactions& rows, double amount_ratio)
{
    // Inference runs first so that the balance has the last word on rows where both reach a side.
    _infer_debit_credit(rows);
    _reconcile_from_running_balance(rows, 0.05, RowOrder::Detect, amount_ratio);
}

// Takes the rows as oldest first. No printed figure has to be near the movement: once the two
// differ by more than the limit, the movement wins.
void _reconcile_to_running_balance(Transactions& rows, double minimum_difference, double initial_balance)
{
    // Without an initial balance the first row has nothing to be compared with, so the loop begins
    // at the second.
    const size_t start = initial_balance != 0.0 ? 0 : 1;
    for (size_t i = start; i < rows.size(); ++i) {
        Transaction& row = rows[i];
        const double previous = i == 0 ? initial_balance : rows[i - 1].balance;
        if (previous == 0.0 || row.balance == 0.0)
            continue;
        const double movement = _round2(row.balance - previous);
        if (std::fabs(movement) < 0.01)
            continue;
        // The net is signed, so a right amount on the wrong side is caught too: a credit of 100.00
        // against a movement of -100.00 differs by 200.00 and becomes a debit.
        const double parsed = _round2(row.credit - row.debit);
        if (std::fabs(parsed - movement) <= std::max(0.05, minimum_difference))
            continue;
        set_side_from_movement(row, movement, std::fabs(movement));
    }
}

// Only ever lowers an amount: rows whose movement equals or exceeds the printed figure are left
// alone. Expects the rows oldest first.
void _reconcile_smaller_running_balance_movements(Transactions& rows, double tolerance)
{
    for (size_t i = 1; i < rows.size(); ++i) {
        Transaction& row = rows[i];
        const double previous = rows[i - 1].balance;
        if (row.balance == 0.0 || previous == 0.0)
            continue;
        const double movement = _round2(row.balance - previous);
        const double amount = _round2(std::fabs(movement));
        double printed = 0.0;
        for (double value : {row.debit, row.credit, row.amount_hint}) {
            if (value != 0.0) {
                printed = _round2(value);
                break;
            }
        }
        if (amount <= tolerance || printed == 0.0 || amount >= printed)
            continue;
        // The drop may be up to three quarters of the printed figure. For 100.00, a movement of
        // 25.00 is accepted and one of 20.00 is not.
        if (printed - amount > std::max(1.0, 0.75 * printed))
            continue;
        set_side_from_movement(row, movement, amount);
    }
}

// Uses only the direction of the difference; the hint is not compared with its size. Equal
// balances leave the row unsettled.
void _side_from_opening_balance(Transaction& row, double opening_balance)
{
    if (row.amount_hint == 0.0)
        return;
    const double difference = _round2(row.balance - opening_balance);
    if (difference > 0)
        row.credit = row.amount_hint;
    else if (difference < 0)
        row.debit = row.amount_hint;
}

void _apply_opening_balance(Transactions& rows, double opening_balance)
{
    if (!rows.empty() && opening_balance != 0.0)
        _side_from_opening_balance(rows.front(), opening_balance);
    _infer_debit_credit(rows);
}

// Reorders only within a run of adjacent rows sharing a date. It repeatedly takes the first row
// whose balance follows from the last one placed, and falls back to the printed order when none
// does.
Transactions _reorder_same_date_by_running_balance(const Transactions& rows, double tolerance)
{
    Transactions out;
    out.reserve(rows.size());
    size_t i = 0;
    while (i < rows.size()) {
        size_t end = i + 1;
        while (end < rows.size() && rows[end].date == rows[i].date)
            ++end;
        std::vector<Transaction> run(rows.begin() + static_cast<long>(i),
                                     rows.begin() + static_cast<long>(end));
        while (!run.empty()) {
            // The very first row has no balance before it and therefore keeps its place.
            const double running = out.empty() ? 0.0 : out.back().balance;
            size_t pick = 0;
            if (running != 0.0 && run.size() > 1) {
                for (size_t k = 0; k < run.size(); ++k) {
                    // After 1,000.00, two debits of 50.00 printed with balances 900.00 and 950.00
                    // are swapped: the first row would need 950.00, which only the second shows.
                    const double expected = _round2(running - run[k].debit + run[k].credit);
                    if (std::fabs(expected - run[k].balance) <= tolerance) {
                        pick = k;
                        break;
                    }
                }
            }
            out.push_back(run[pick]);
            run.erase(run.begin() + static_cast<long>(pick));
        }
        i = end;
    }
    return out;
}

// The movement may match the amount of either row, because in a list printed newest first the step
// between two neighbours belongs to the upper one. Unknown balances and a zero movement never
// count as following.
bool _follows_balance(const Transaction& before, const Transaction& row)
{
    if (before.balance == 0.0 || row.balance == 0.0)
        return false;
    const double movement = std::fabs(_round2(row.balance - before.balance));
    auto amount_of = [](const Transaction& r) {
        // With both columns filled, the net is what moves the balance.
        if (r.debit != 0.0 && r.credit != 0.0)
            return std::fabs(r.credit - r.debit);
        return r.debit != 0.0 ? r.debit : r.credit != 0.0 ? r.credit : r.amount_hint;
    };
    return movement > 0.0 &&
           (std::fabs(movement - amount_of(row)) <= 0.05 || std::fabs(movement - amount_of(before)) <= 0.05);
}

} // namespace bank_parser
