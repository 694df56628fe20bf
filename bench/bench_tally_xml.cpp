// Median time of building the voucher import document for 10,000 rows.
// Run on demand: build/bin/bench_tally_xml
#include "tally_export/tally_export.h"

#include <QDate>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

int main()
{
    constexpr int rows_count = 10000;
    constexpr int runs = 15;
    tally_export::Transactions rows;
    rows.reserve(rows_count);
    const QDate start(2024, 4, 1);
    for (int i = 0; i < rows_count; ++i) {
        tally_export::Transaction row;
        row.date = start.addDays(i % 365).toString(Qt::ISODate);
        row.narration = i % 50 == 0 ? QStringLiteral("CASH WITHDRAWAL ATM MG ROAD %1").arg(i)
                                    : QStringLiteral("NEFT/N%1/ACME TRADERS & SONS PVT LTD/INV-%2").arg(i).arg(i * 7);
        row.reference = i % 3 == 0 ? QString() : QStringLiteral("UTR%1").arg(900000 + i);
        (i % 2 ? row.credit : row.debit) = 100.0 + (i % 997) * 13.37;
        row.balance = 50000.0 + i;
        row.source = QStringLiteral("statement_2024.pdf");
        rows.push_back(row);
    }
    const QStringList presets = {QStringLiteral("Cash Withdrawal"), QStringLiteral("Cash Deposit")};

    std::vector<double> times;
    qsizetype size = 0;
    qsizetype vouchers = 0;
    for (int run = 0; run < runs; ++run) {
        tally_export::Transactions copy = rows;
        QElapsedTimer timer;
        timer.start();
        const QString xml =
            tally_export::tally_xml(copy, QStringLiteral("My Company"), QStringLiteral("HDFC Bank"),
                                    QStringLiteral("Suspense"), presets, QStringLiteral("Cash"));
        times.push_back(timer.nsecsElapsed() / 1e6);
        size = xml.size();
        vouchers = xml.count(QLatin1String("<VOUCHER "));
    }
    std::sort(times.begin(), times.end());
    std::printf("tally_xml: %d rows, %lld characters, median %.1f ms over %d runs (min %.1f, max %.1f)\n",
                rows_count, static_cast<long long>(size), times[times.size() / 2], runs, times.front(),
                times.back());
    // One voucher per row, or the figure times something else.
    if (vouchers != rows_count) {
        std::fprintf(stderr, "FAILED: %lld vouchers for %d rows\n", static_cast<long long>(vouchers), rows_count);
        return 1;
    }
    return 0;
}
