// Rows in time order and the balance check by statement period. Files are
// imported in whatever order the user picks (June, then May; a PDF, then an
// older workbook); their rows are kept in date order and each file's running
// balance is checked within the file, so that the order of imports never
// turns right rows red.
#include "statement_document/review_helpers.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <tuple>

namespace statement_document {

namespace {

constexpr double kTolerance = 0.05;

double round2(double value)
{
    return std::round(value * 100.0) / 100.0;
}

QString money(double value)
{
    return _indian_amount(value);
}

// Positions of each file's rows, in list order.
std::map<int, std::vector<int>> rows_by_file(const std::vector<int>& files)
{
    std::map<int, std::vector<int>> groups;
    for (int i = 0; i < int(files.size()); ++i)
        groups[files[size_t(i)]].push_back(i);
    return groups;
}

std::optional<QDate> row_date(const core::Transaction& row)
{
    return core::read_iso_date(row.date);
}

QString file_label(const QStringList& names, int file)
{
    const QString name = names.value(file);
    return name.isEmpty() ? QStringLiteral("rows added by hand") : name;
}

} // namespace

void _time_forward(core::Transactions& rows)
{
    std::optional<QDate> first;
    std::optional<QDate> last;
    for (const core::Transaction& row : rows) {
        if (const auto date = row_date(row)) {
            if (!first)
                first = date;
            last = date;
        }
    }
    // A statement printed newest first is read backwards: within one day its
    // last line is the earliest movement.
    if (first && last && *first > *last)
        std::reverse(rows.begin(), rows.end());
}

namespace {

struct Span
{
    int file = 0;
    std::vector<int> positions;
    qint64 start = std::numeric_limits<qint64>::max();
    qint64 end = std::numeric_limits<qint64>::max();
};

std::vector<Span> spans_in_time(const core::Transactions& rows, const std::vector<int>& files)
{
    std::vector<Span> spans;
    for (auto& [file, positions] : rows_by_file(files)) {
        Span span{file, std::move(positions)};
        bool dated = false;
        for (int p : span.positions) {
            if (const auto date = row_date(rows[size_t(p)])) {
                const qint64 day = date->toJulianDay();
                span.start = dated ? std::min(span.start, day) : day;
                span.end = dated ? std::max(span.end, day) : day;
                dated = true;
            }
        }
        spans.push_back(std::move(span));
    }
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return std::tie(a.start, a.end, a.file) < std::tie(b.start, b.end, b.file);
    });
    return spans;
}

} // namespace

std::vector<int> _date_order(const core::Transactions& rows, const std::vector<int>& files)
{
    // Each file stays whole and in its own order (the order its running
    // balance follows, whatever a misread date says); the files follow one
    // another by period.
    std::vector<int> order;
    order.reserve(rows.size());
    for (const Span& span : spans_in_time(rows, files))
        order.insert(order.end(), span.positions.begin(), span.positions.end());
    return order;
}

RowPlace _place_row(const core::Transactions& rows, const std::vector<int>& files, const QString& date)
{
    const std::vector<Span> spans = spans_in_time(rows, files);
    if (spans.empty())
        return {-1, int(rows.size())};
    const std::optional<QDate> read = core::read_iso_date(date);
    // The file whose period holds the day, else the last one that starts
    // on or before it, else the first.
    const Span* chosen = &spans.back();
    if (read) {
        const qint64 day = read->toJulianDay();
        chosen = &spans.front();
        for (const Span& span : spans) {
            if (span.start <= day)
                chosen = &span;
            if (span.start <= day && day <= span.end)
                break;
        }
    }
    // After the file's last row of that day or earlier, so the row joins
    // the running balance where the statement would have printed it.
    int at = chosen->positions.front();
    bool after_some = false;
    for (int p : chosen->positions) {
        const auto row_day = row_date(rows[size_t(p)]);
        if (!read || !row_day || *row_day <= *read) {
            at = p + 1;
            after_some = true;
        }
    }
    if (!after_some)
        at = chosen->positions.front();
    return {chosen->file, at};
}

PeriodCheck _check_periods(const core::Transactions& rows, const std::vector<int>& files,
                           const QStringList& file_names)
{
    PeriodCheck check;
    struct Period
    {
        int file = 0;
        int first = 0; // positions of its first and last rows in time
        int last = 0;
        int count = 0;
        QDate start;
        QDate end;
    };
    std::vector<Period> periods;
    for (const auto& [file, positions] : rows_by_file(files)) {
        core::Transactions own;
        own.reserve(positions.size());
        for (int p : positions)
            own.push_back(rows[size_t(p)]);
        for (const core::BalanceMismatch& mismatch : core::balance_mismatches(own, kTolerance))
            check.warnings.insert(positions[size_t(mismatch.row_index)]);
        Period period{file, positions.front(), positions.back(), int(positions.size()), {}, {}};
        for (int p : positions) {
            if (const auto date = row_date(rows[size_t(p)])) {
                if (!period.start.isValid() || *date < period.start)
                    period.start = *date;
                if (!period.end.isValid() || *date > period.end)
                    period.end = *date;
            }
        }
        if (period.start.isValid())
            periods.push_back(period);
    }
    std::stable_sort(periods.begin(), periods.end(), [](const Period& a, const Period& b) {
        return std::tie(a.start, a.end) < std::tie(b.start, b.end);
    });
    for (size_t i = 1; i < periods.size(); ++i) {
        const Period& before = periods[i - 1];
        const Period& after = periods[i];
        const QString earlier = file_label(file_names, before.file);
        const QString later = file_label(file_names, after.file);
        const core::Transaction& closing = rows[size_t(before.last)];
        const core::Transaction& opening = rows[size_t(after.first)];
        const bool checkable = closing.balance != 0.0 && opening.balance != 0.0 &&
                               (opening.debit != 0.0) != (opening.credit != 0.0);
        const double expected = round2(closing.balance - opening.debit + opening.credit);
        const bool joined = checkable && std::fabs(expected - round2(opening.balance)) <= kTolerance + 1e-9;
        // Files of the same days are one period twice, unless the later
        // one's first row carries on from the earlier one's last (a day
        // split over two downloads).
        if (after.start < before.end || after.start == before.start) {
            if (!joined) {
                // Named in import order: the later import is the one that
                // repeats the other.
                const bool swapped = after.file < before.file;
                const Period& first_in = swapped ? after : before;
                const Period& second_in = swapped ? before : after;
                check.overlaps.push_back({file_label(file_names, first_in.file),
                                          file_label(file_names, second_in.file), first_in.start,
                                          first_in.end, second_in.start, second_in.end, first_in.count,
                                          second_in.count});
                check.gaps.append(
                    QStringLiteral("%1 (%2 to %3) overlaps %4 (%5 to %6): check that no statement was "
                                   "imported twice.")
                        .arg(later, after.start.toString(Qt::ISODate), after.end.toString(Qt::ISODate),
                             earlier, before.start.toString(Qt::ISODate), before.end.toString(Qt::ISODate)));
            }
            continue;
        }
        // The later file continues the earlier one: its first row must
        // follow from the earlier file's closing balance.
        if (checkable && !joined) {
            check.gaps.append(
                QStringLiteral("Gap between %1 (closing balance %2 on %3) and %4 (first balance %5 "
                               "on %6): a statement between them may be missing.")
                    .arg(earlier, money(closing.balance), before.end.toString(Qt::ISODate), later,
                         money(opening.balance), after.start.toString(Qt::ISODate)));
        }
    }
    return check;
}

QSet<int> _duplicate_rows(const core::Transactions& rows, const std::vector<int>& files)
{
    // One movement: its day, its amounts (the side is the field) and the
    // balance after it, to the paisa.
    using Key = std::tuple<QString, qint64, qint64, qint64>;
    const auto key_of = [](const core::Transaction& row) {
        return Key{row.date.trimmed(), std::llround(row.debit * 100.0), std::llround(row.credit * 100.0),
                   std::llround(row.balance * 100.0)};
    };
    QSet<int> duplicates;
    // How often each movement stands in the files imported so far, counting
    // only rows that are not themselves duplicates.
    std::map<Key, int> earlier;
    for (const auto& [file, positions] : rows_by_file(files)) {
        std::map<Key, int> used;
        std::vector<Key> own;
        for (int p : positions) {
            const Key key = key_of(rows[size_t(p)]);
            const auto found = earlier.find(key);
            int& taken = used[key];
            if (found != earlier.end() && taken < found->second) {
                ++taken;
                duplicates.insert(p);
            } else {
                own.push_back(key);
            }
        }
        for (const Key& key : own)
            ++earlier[key];
    }
    return duplicates;
}

} // namespace statement_document
