// The balance check: every row whose balance does not follow from the row
// before it in time. It reads rows only, so the audit and every writer can run it.
#include "internal.h"

#include <cmath>

namespace core {

std::vector<BalanceMismatch> balance_mismatches(const Transactions& rows, double tolerance)
{
    std::vector<BalanceMismatch> found;
    const int count = static_cast<int>(rows.size());
    const bool newest_first = _is_newest_first(rows);
    for (int i = 0; i < count; ++i) {
        const int p = _row_before(i, count, newest_first);
        if (p < 0)
            continue;
        const Transaction& row = rows[static_cast<size_t>(i)];
        const Transaction& before = rows[static_cast<size_t>(p)];
        if (row.balance == 0.0 || before.balance == 0.0)
            continue;
        if ((row.debit != 0.0) == (row.credit != 0.0))
            continue; // both sides, or neither: nothing to check
        const double expected = _round2(before.balance - row.debit + row.credit);
        const double actual = _round2(row.balance);
        if (std::fabs(expected - actual) > tolerance + 1e-9)
            found.push_back({i, expected, actual, _round2(before.balance)});
    }
    return found;
}

} // namespace core
