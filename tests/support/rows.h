// Building statement rows in tests.
#pragma once

#include "core/transaction.h"

inline core::Transaction make_row(const QString& date, double debit, double credit, double balance,
                                  double hint = 0.0, const QString& narration = QStringLiteral("X"))
{
    core::Transaction t;
    t.date = date;
    t.narration = narration;
    t.debit = debit;
    t.credit = credit;
    t.balance = balance;
    t.amount_hint = hint;
    return t;
}
