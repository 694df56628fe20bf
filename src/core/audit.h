// The extraction audit: whether extracted rows are safe to post. It needs
// nothing but rows, so every writer and poster can run it.
#pragma once

#include "core/transaction.h"

#include <QString>
#include <vector>

// The audit keeps the namespace of the AI review it was written for, where
// its findings decide whether a statement is sent for repair.
namespace ai_bank_statement {

// One audit finding. `field` is "date", "narration", "amount" or "balance".
struct ExtractionIssue
{
    int row_index = 0;
    QString field;
    QString message;
};

std::vector<ExtractionIssue> audit_transactions(const bank_parser::Transactions& rows, double tolerance = 0.05);

// The rows a reader left out, as findings that block posting like the others.
std::vector<ExtractionIssue> skipped_row_issues(const bank_parser::SkippedRows& skipped);

// Not empty, and no issue on a date, an amount or a balance.
bool is_reliable_extraction(const bank_parser::Transactions& rows);

} // namespace ai_bank_statement
