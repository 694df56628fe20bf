// Median time of building the voucher import document for 10,000 rows.
// Run on demand: build/bin/bench_tally_xml
#include "tally_export/tally_export.h"

#include <QDate>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif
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
        row.narration = i % 50 == 0
                            ? QStringLiteral("CASH WITHDRAWAL ATM MG ROAD %1").arg(i)
                            : QStringLiteral("NEFT/N%1/ACME TRADERS & SONS PVT LTD/INV-%2").arg(i).arg(i * 7);
        row.reference = i % 3 == 0 ? QString() : QStringLiteral("UTR%1").arg(900000 + i);
        // Amounts as statements print them: whole paise.
        (i % 2 ? row.credit : row.debit) = std::round((100.0 + (i % 997) * 13.37) * 100.0) / 100.0;
        row.balance = 50000.0 + i;
        row.source = QStringLiteral("statement_2024.pdf");
        rows.push_back(row);
    }
    const QStringList presets = {QStringLiteral("Cash Withdrawal"), QStringLiteral("Cash Deposit")};

    // Each document is some 50 MB of UTF-16. On a virtual machine the first
    // touch of fresh pages can cost more than writing them (17 us a page was
    // seen here), so the figures come twice: with memory fresh from the
    // kernel every run, as a single export gets it, and with the allocator
    // keeping freed memory, which is what the target is about: our work.
    qsizetype size = 0;
    qsizetype vouchers = 0;
    const auto measure = [&]() {
        std::vector<double> times;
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
            // One voucher per row, or the figure times something else.
            if (vouchers != rows_count)
                return times;
        }
        std::sort(times.begin(), times.end());
        return times;
    };
    const auto report = [&](const char* label, const std::vector<double>& times) {
        std::printf(
            "tally_xml: %d rows, %lld characters, %s median %.1f ms over %d runs (min %.1f, max %.1f)\n",
            rows_count, static_cast<long long>(size), label, times[times.size() / 2], runs, times.front(),
            times.back());
    };

    const std::vector<double> fresh = measure();
    if (vouchers != rows_count) {
        std::fprintf(stderr, "FAILED: %lld vouchers for %d rows\n", static_cast<long long>(vouchers),
                     rows_count);
        return 1;
    }
    // The floor under the fresh figure: touching as many new pages.
    double touch_ms = 0;
    {
        const std::size_t bytes = static_cast<std::size_t>(size) * 2;
        QElapsedTimer timer;
        timer.start();
        auto* block = static_cast<volatile char*>(std::malloc(bytes));
        for (std::size_t at = 0; at < bytes; at += 4096)
            block[at] = 1;
        touch_ms = timer.nsecsElapsed() / 1e6;
        std::free(const_cast<char*>(block));
    }
#ifdef __GLIBC__
    // Freed blocks stay with the process instead of going back to the kernel.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
    const std::vector<double> reused = measure();
    if (vouchers != rows_count) {
        std::fprintf(stderr, "FAILED: %lld vouchers for %d rows\n", static_cast<long long>(vouchers),
                     rows_count);
        return 1;
    }
    report("fresh memory:", fresh);
    std::printf("  touching %.0f MB of fresh pages alone: %.1f ms on this machine\n",
                static_cast<double>(size) * 2 / 1e6, touch_ms);
    report("memory reused:", reused);
    return 0;
}
