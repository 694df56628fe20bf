// Bank layout parsers, one source file each in this folder. Every parser takes
// the repaired statement text and the source label, and returns the rows it
// read (empty when the text does not fit its layout); it never throws on text
// it cannot read. A parser takes effect when its row in layout_rules.cpp
// points at it.
#pragma once

#include "bank_parser/internal.h"

namespace bank_parser {

// ---- Steps several layouts share (common.cpp) ------------------------------------
// A narration as most layouts print it: whitespace collapsed, blanks, "-" and
// "|" stripped from both ends, "Bank transaction" when nothing is left.
QString _layout_narration(const QString& text);
// A cheque number or similar: letters, digits, "/" and "-" with at least one digit.
bool _is_reference_token(const QString& token);
// The side a balance movement gives a row whose amount it matches: the
// movement from `previous` to `balance` must differ from `amount` by less than
// `margin` (by at most `margin` when `inclusive`). Nothing when the previous
// balance is unknown or the movement does not match.
enum class MovementSide { None, Debit, Credit };
MovementSide _side_by_movement(double previous, double balance, double amount, double margin, bool inclusive);
// The opening balance printed above a table ("Opening Balance", "Brought
// Forward", "B/F" and an amount on the same line; the line nearest the table
// wins); nothing when none is printed.
std::optional<double> _opening_balance_above(const QString& text_before_rows);
// Gives the oldest row, still without a side, its side from the opening balance.
void _settle_oldest_row(Transactions& rows, double opening_balance);

// ---- Karur Vysya Bank (kvb.cpp) ------------------------------------------------
Transactions _parse_kvb(const QString& text, const QString& source);
Transactions _parse_kvb_branch_layout(const QString& text, const QString& source);
Transactions _parse_kvb_pipe_layout(const QString& text, const QString& source);
Transactions _parse_kvb_paginated_layout(const QString& text, const QString& source);
Transactions _parse_kvb_same_line_layout(const QString& text, const QString& source);
Transactions _parse_kvb_date_line_layout(const QString& text, const QString& source);

// ---- Union Bank of India (union_bank.cpp) -----------------------------------------
Transactions _parse_union_bank_loan(const QString& text, const QString& source);
Transactions _parse_union_bank_statement(const QString& text, const QString& source);

// ---- Kotak Mahindra Bank (kotak.cpp) ------------------------------------------
Transactions _parse_kotak_current_account_text(const QString& text, const QString& source);
Transactions _parse_kotak_ocr(const QString& text, const QString& source);

// ---- Indian Bank (indian_bank.cpp) ----------------------------------------------
Transactions _parse_indian_bank(const QString& text, const QString& source);
Transactions _parse_indian_bank_activity(const QString& text, const QString& source);

// ---- IDBI Bank (idbi.cpp) ---------------------------------------------------
Transactions _parse_idbi(const QString& text, const QString& source);
Transactions _parse_idbi_cr_dr(const QString& text, const QString& source);

} // namespace bank_parser
