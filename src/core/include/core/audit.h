// The extraction audit: whether extracted rows are safe to post. It needs
// nothing but rows, so every writer and poster can run it.
#pragma once

#include "core/transaction.h"

#include <QString>
#include <vector>

// The audit keeps the namespace of the AI review it was written for, where
// its findings decide whether a statement is sent for repair.
namespace core {

// One audit finding. `field` is "date", "narration", "amount", "balance" or
// "side" (a side no figure proves: a warning that does not stop a posting).
struct ExtractionIssue
{
    int row_index = 0;
    QString field;
    QString message;
};

std::vector<ExtractionIssue> audit_transactions(const core::Transactions& rows, double tolerance = 0.05);

// The rows a reader left out, as findings that block posting like the others.
std::vector<ExtractionIssue> skipped_row_issues(const core::SkippedRows& skipped);

// Not empty, and no issue on a date, an amount or a balance.
bool is_reliable_extraction(const core::Transactions& rows);

// The findings that stop a posting or a TallyPrime export: those on a date,
// an amount or a balance, in the order the audit reports them.
std::vector<ExtractionIssue> posting_safety_issues(const core::Transactions& rows);

// Rows whose own counter ledger (a rule's, a learned one, or one set by hand)
// is `bank_ledger` itself, compared with case and spacing folded: such a
// voucher has the bank on both sides and leaves the bank's balance in the
// books wrong by its amount. One issue per row, on the field "ledger".
std::vector<ExtractionIssue> bank_ledger_issues(const core::Transactions& rows, const QString& bank_ledger);

// The text that refuses rows with the bank ledger on both sides, laid out as
// unsafe_extraction_text lays out its issues.
QString bank_ledger_refusal_text(const std::vector<ExtractionIssue>& issues, const QString& closing);

// The text that refuses such rows: the reason, a blank line, "Row {n}: {message}"
// (the message alone for an issue without a row, row_index below 0)
// for the first six issues (and "...and {more} more issue(s)." past six), a
// blank line and `closing`.
QString unsafe_extraction_text(const std::vector<ExtractionIssue>& issues, const QString& closing);

} // namespace core
