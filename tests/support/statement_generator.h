// Random bank statements with their true rows. Each statement is drawn the way
// banks print them (a letterhead, a table heading, rows in one of the common
// shapes, page furniture between pages, an opening balance above the table,
// in a summary at the end, or nowhere, totals and a closing line, sometimes a
// section after the table), and the rows it holds are known: a reader is
// judged against what was drawn, never against what it read before.
#pragma once

#include "core/transaction.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace statement_generator {

// How the table's rows are printed.
enum class Shape {
    // Debit and credit columns, an empty cell left blank ("Withdrawal Deposit Balance").
    TwoColumns,
    // One amount column with a Dr/Cr column beside it, the balance marked Cr or Dr.
    MarkedAmount,
    // A ruled table as OCR reads it: cells between '|' rules, empty cells empty.
    RuledOcr,
    // One amount column, a debit printed with a minus and a credit without.
    SignedAmount,
};

enum class Opening {
    Above,          // "Opening Balance : 45,000.00" over the table
    BroughtForward, // a "B/F" line as the table's first line
    SummaryAtEnd,   // only in a summary under the table, beside the totals
    None,           // printed nowhere
};

struct Statement
{
    quint64 seed = 0;
    Shape shape = Shape::TwoColumns;
    Opening opening = Opening::None;
    bool newest_first = false;
    // Whether the statement prints the debit and credit totals (which prove a
    // side no balance movement proves).
    bool totals_printed = false;
    // Whether anything printed proves the oldest row's side (an opening
    // balance, the totals, its column, its Dr/Cr mark or its sign): where
    // nothing does, a reader may only guess, and must say that it guessed.
    bool oldest_side_printed = true;
    QString text;                // the text a text layer or OCR gives
    core::Transactions rows;     // the true rows, oldest first
    QString description() const; // seed and shape, for a failure message
};

// The statement drawn from `seed`: the same seed draws the same statement.
Statement generate(quint64 seed);

// An amount as banks print it: Indian grouping (1,23,456.78), two decimals.
QString indian_amount(double value);

} // namespace statement_generator
