// parse_statement_text on generated statements of the generic layout: the
// median time for 3,000 rows, and how the time grows with ten times the text.
#include "bank_parser/bank_parser.h"

#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString statement(int rows)
{
    static const char* const narrations[] = {
        "NEFT-ACME TRADERS PVT LTD", "UPI/512345678901/STATIONERY",   "CHQ 000451 RENT",
        "ATM WDL MG ROAD",           "IMPS/RAJ ENTERPRISES/INV 2231", "BANK CHARGES"};
    QStringList lines{QStringLiteral("SAMPLE BANK LTD Statement of Account"),
                      QStringLiteral("Date Value Date Particulars Withdrawals Deposits Balance")};
    double balance = 100000.0;
    for (int i = 0; i < rows; ++i) {
        const bool credit = i % 3 == 0;
        const double amount = 100.0 + (i * 37) % 5000 + 0.25 * (i % 4);
        balance += credit ? amount : -amount;
        const int day = 1 + i % 28;
        const int month = 1 + (i / 28) % 12;
        const QString date = QStringLiteral("%1-%2-2025")
                                 .arg(day, 2, 10, QLatin1Char('0'))
                                 .arg(month, 2, 10, QLatin1Char('0'));
        lines.append(QStringLiteral("%1 %1 %2 %3 %4")
                         .arg(date, QString::fromLatin1(narrations[i % 6]), QString::number(amount, 'f', 2),
                              QString::number(balance, 'f', 2)));
        if (i % 40 == 39)
            lines.append(QStringLiteral("Page %1 of %2").arg(i / 40 + 1).arg(rows / 40 + 1));
    }
    return lines.join(QLatin1Char('\n'));
}

double median_ms(const QString& text, int runs, size_t* row_count)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto rows = bank_parser::parse_statement_text(text, QStringLiteral("bench.pdf"));
        times.push_back(timer.nsecsElapsed() / 1e6);
        *row_count = rows.size();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main()
{
    size_t rows_small = 0;
    size_t rows_large = 0;
    const QString small = statement(3000);
    const QString large = statement(30000);
    median_ms(small, 2, &rows_small); // warm up patterns and caches
    const double t_small = median_ms(small, 15, &rows_small);
    const double t_large = median_ms(large, 5, &rows_large);
    std::printf("parse_statement_text 3,000 rows (%zu read): median %.1f ms (target <= 30 ms)\n", rows_small,
                t_small);
    std::printf("parse_statement_text 30,000 rows (%zu read): median %.1f ms, %.2fx the 3,000-row time "
                "(target <= 11x)\n",
                rows_large, t_large, t_large / t_small);
    // A figure for a parse that read fewer rows than were written times a failure.
    if (rows_small != 3000 || rows_large != 30000) {
        std::fprintf(stderr, "FAILED: read %zu of 3000 and %zu of 30000 rows\n", rows_small, rows_large);
        return 1;
    }
    return 0;
}
