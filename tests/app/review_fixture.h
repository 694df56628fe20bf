// What the review tests share: statements of a month whose balances follow
// one from the other, their narrations, and a wait for the window's workers.
#pragma once

#include "app_test_env.h"

#include <QElapsedTimer>

// A month of rows from `first_day`: an opening credit, then debits of 100,
// every balance following from `opening`.
inline core::Transactions month(const QDate& first_day, double opening, int count, const QString& tag)
{
    core::Transactions rows;
    double balance = opening;
    for (int i = 0; i < count; ++i) {
        const double debit = 100.0 * (i + 1);
        balance -= debit;
        core::Transaction row = make_row(first_day.addDays(i * 2).toString(Qt::ISODate), debit, 0.0, balance,
                                         0.0, QStringLiteral("%1 %2").arg(tag).arg(i));
        row.source = tag + QStringLiteral(".pdf");
        rows.push_back(row);
    }
    return rows;
}

inline QStringList narrations(const core::Transactions& rows)
{
    QStringList texts;
    for (const auto& row : rows)
        texts.append(row.narration);
    return texts;
}

inline bool wait_for(QSignalSpy& spy, int count, int timeout_ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (spy.size() < count && timer.elapsed() < timeout_ms)
        spy.wait(100);
    return spy.size() >= count;
}
