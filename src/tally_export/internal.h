// Module-private helpers of tally_export. The module's sources and its tests
// include this header; nothing outside the module should.
#pragma once

#include "tally_export/tally_export.h"

#include <QDate>
#include <optional>

namespace tally_export {

// ---- Dates and the voucher document -------------------------------------------------
// YYYYMMDD to YYYY-MM-DD.
QString _display_date(const QString& tally_date);
// The row's reference, or PDF-{date}-{index:06} when it is empty or all zeros.
QString _voucher_reference(const Transaction& row, const QString& date, int index);
// Two decimals, correctly rounded, "-" for negatives, no separators.
QString _amount(double value);
// Text escaping of every free text in the documents.
QString _escape(const QString& text);
QString _bank_allocation(const QString& date, double amount, const QString& counterpart_ledger,
                         const QString& reference);
QString _ledger_entry(const QString& ledger, double amount, bool is_party = false,
                      const QString& bank_allocation = QString());
QString _debit_entry(const QString& ledger, double amount, bool is_party = false,
                     const QString& bank_allocation = QString());
QString _credit_entry(const QString& ledger, double amount, bool is_party = false,
                      const QString& bank_allocation = QString());
// Version-5 UUID (URL namespace) of the row's fields and its position.
QString _voucher_identity(const Transaction& row, int index);
bool _matches_contra_narration(const QString& narration, const QStringList& items);
// Full Unicode case folding (ß folds to ss), as the contra test compares.
QString _case_fold(const QString& text);

// ---- Client ---------------------------------------------------------------------------
QString _tally_screen_hint();

// ---- Posting --------------------------------------------------------------------------
// (created, errors) of one answer: the first CREATED and ERRORS numbers.
std::pair<qint64, qint64> _tally_import_counts(const QString& response);
// The sums of every CREATED and every ERRORS number in a text.
std::pair<qint64, qint64> _tally_import_totals(const QString& text);
// Writes `content` (UTF-8) to `file_name` in `directory`, creating the folder.
// A failure appends "{path}: {error}" to `warnings`. Returns the path either way.
QString _write_diagnostic(const QString& directory, const QString& file_name, const QString& content,
                          QStringList& warnings);
// The plain-text posting summary.
QString _posting_summary(const Transactions& rows, const QStringList& batch_lines,
                         const QString& combined_response);

} // namespace tally_export
