// Bank layout parsers, one source file each in this folder. Every parser takes
// the repaired statement text and the source label, and returns the rows it
// read (empty when the text does not fit its layout); it never throws on text
// it cannot read. A parser takes effect when its row in layout_rules.cpp
// points at it. A layout that reads as a body of rows, each a date, its text
// and an amount with the balance, is a RowLayout (row_layout.h) in its file,
// and its parser hands the text to _read_row_layout.
#pragma once

#include "../internal.h"

namespace bank_parser {

// ---- Steps several layouts share (layout_steps.cpp) -----------------------------

// Most layouts end a row with the transaction amount and the running balance:
// the last amount is the balance, the one before it the amount, and the
// narration is what precedes the amount.
struct RowTail
{
    QString amount_text;
    QString balance_text;
    qsizetype amount_start = 0;
    qsizetype amount_end = 0;
    qsizetype balance_start = 0;
    qsizetype balance_end = 0;
};
// The last two amounts of `text` (DECIMAL_AMOUNT_PATTERN), or nothing with fewer than two.
std::optional<RowTail> _row_tail(const QString& text);
// Whitespace collapsed, blanks, "-" and "|" stripped from both ends; "Bank
// transaction" when nothing is left.
QString _layout_narration(const QString& text);
// Capture 1 of the first match of `pattern` read with `read`, or 0.0 without a
// match: the opening balance printed above the table.
double _amount_after(const QString& text, const QRegularExpression& pattern,
                     double (*read)(const QString&) = _money);

// The text cut before every line that `line_start` matches at (it is tried at
// each line's start, after optional blanks); the text before the first such
// line is dropped. Each piece runs to the next such line.
QStringList _line_chunks(const QString& text, const QRegularExpression& line_start);
// The side of a row from the movement of the running balance since the row
// before it (a rise is a credit of `amount`, a fall a debit; no side while the
// previous balance is unknown); the row's balance becomes the previous one.
void _side_from_balance_movement(Transaction& row, double amount, double& previous_balance);

// ---- State Bank of India (sbi.cpp) ------------------------------------------------
Transactions _parse_sbi(const QString& text, const QString& source);
Transactions _parse_sbi_od_ocr(const QString& text, const QString& source);

// ---- ICICI Bank (icici.cpp) --------------------------------------------------------
Transactions _parse_icici_account_statement(const QString& text, const QString& source);
Transactions _parse_icici_detailed_statement(const QString& text, const QString& source);
Transactions _parse_icici_detailed_ocr_statement(const QString& text, const QString& source);
Transactions _parse_icici_statement(const QString& text, const QString& source);
Transactions _parse_icici_ocr(const QString& text, const QString& source);

// ---- HDFC Bank (hdfc.cpp) ----------------------------------------------------------
Transactions _parse_hdfc_estatement(const QString& text, const QString& source);
Transactions _parse_hdfc_cc_ocr(const QString& text, const QString& source);

// ---- Axis Bank (axis.cpp) -----------------------------------------------------------
Transactions _parse_axis(const QString& text, const QString& source);

// ---- Canara Bank (canara.cpp) -------------------------------------------------------
Transactions _parse_canara_withdrawal_deposit_statement(const QString& text, const QString& source);
Transactions _parse_canara(const QString& text, const QString& source);

// ---- Steps several layouts share (layout_steps.cpp) ------------------------------------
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

// ---- IndusInd Bank (indusind.cpp) -------------------------------------------
Transactions _parse_indusind_split_date_statement(const QString& text, const QString& source);

// ---- Bank of India (bank_of_india.cpp) -----------------------------------------
Transactions _parse_bank_of_india_statement(const QString& text, const QString& source);

// ---- Federal Bank (federal.cpp) -------------------------------------------------
Transactions _parse_federal_bank_statement(const QString& text, const QString& source);

// ---- CSB Bank (csb.cpp) -----------------------------------------------------------
Transactions _parse_csb_statement(const QString& text, const QString& source);
Transactions _parse_csb_ocr(const QString& text, const QString& source);

// ---- Allahabad Bank (allahabad.cpp) ------------------------------------------------
Transactions _parse_allahabad_bank(const QString& text, const QString& source);

// ---- Indian Overseas Bank (iob.cpp) ------------------------------------------------
Transactions _parse_iob_html(const QString& text, const QString& source);
Transactions _parse_iob_debit_credit_balance_text(const QString& text, const QString& source);

// ---- Bandhan Bank (bandhan.cpp) -----------------------------------------------------
Transactions _parse_bandhan_ocr(const QString& text, const QString& source);

// ---- Punjab National Bank (pnb.cpp) -------------------------------------------
Transactions _parse_pnb(const QString& text, const QString& source);

// ---- Central Bank of India (central_bank.cpp) ---------------------------------
Transactions _parse_central_bank(const QString& text, const QString& source);

// ---- South Indian Bank (sib.cpp) ----------------------------------------------
Transactions _parse_sib(const QString& text, const QString& source);

// ---- Dhanlaxmi Bank (dhanlaxmi.cpp) --------------------------------------------
// Tries the balance-then-amount blocks, the amount-first blocks and the
// single-line layout, in that order; the first that yields rows wins.
Transactions _parse_dhanalaxmi(const QString& text, const QString& source);
Transactions _parse_dhanalaxmi_balance_then_amount(const QString& text, const QString& source);
Transactions _parse_dhanalaxmi_line_statement(const QString& text, const QString& source);
Transactions _parse_dhanalaxmi_single_line(const QString& text, const QString& source);

// ---- City Union Bank (city_union.cpp) ------------------------------------------
Transactions _parse_city_union_bank(const QString& text, const QString& source);

} // namespace bank_parser
