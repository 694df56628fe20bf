// Private helpers of tally_export. The library's sources and its tests
// include this header.
#pragma once

#include "tally_export/tally_export.h"
#include "tally_export/voucher_parts.h"
#include "tally_export/xml_writer.h"
#include "xml_tree.h"

#include <QDate>
#include <optional>
#include <vector>

namespace tally_export {

// ---- Dates and the voucher document -------------------------------------------------
// YYYYMMDD to YYYY-MM-DD.
QString _display_date(const QString& tally_date);
// The row's reference, or PDF-{date}-{index:06} when it is empty or all zeros.
QString _voucher_reference(const Transaction& row, const QString& date, int index);
// Text escaping of every free text in the documents; characters XML 1.0
// forbids (C0 controls but tab, LF and CR; lone surrogates; U+FFFE/U+FFFF)
// become blanks, so every document we write is well-formed.
QString _escape(const QString& text);
QString _bank_allocation(const QString& date, double amount, const QString& counterpart_ledger,
                         const QString& reference);
QString _debit_entry(const QString& ledger, double amount, bool is_party = false,
                     const QString& bank_allocation = QString());
QString _credit_entry(const QString& ledger, double amount, bool is_party = false,
                      const QString& bank_allocation = QString());
// Version-5 UUID (URL namespace) of the row's content (date, reference,
// narration, debit, credit, balance) and its 1-based occurrence among the rows
// of the same content in the list being posted.
QString _voucher_identity(const Transaction& row, int occurrence);
// The occurrence number of every row among the rows of the same content, in
// list order (dates as held: normalise first).
QList<int> _content_occurrences(const Transactions& rows);
// tally_xml with the occurrence numbers given (one per row) on rows whose
// dates are normalised: the posting engine normalises and numbers the whole
// list once and builds each batch from its slice.
QString _tally_xml(Transactions& transactions, const QString& company, const QString& bank_ledger,
                   const QString& counter_ledger, const QStringList& contra_narration_items,
                   const QString& cash_ledger, const QList<int>& occurrences,
                   const QStringList& contra_ledgers = {});
// Whether a row on `ledger` is a Contra: the ledger is the cash ledger or one
// of `contra_ledgers` (case-insensitive, as TallyPrime compares names).
bool _is_contra_ledger(const QString& ledger, const QString& cash_ledger, const QStringList& contra_ledgers);
bool _matches_contra_narration(const QString& narration, const QStringList& items);

// ---- Client ---------------------------------------------------------------------------
QString _tally_screen_hint();
// A time-out as the messages write it: whole seconds as a whole number, else
// up to three decimals (250 ms is 0.25).
QString _tally_seconds_text(std::chrono::milliseconds timeout);

// ---- Posting --------------------------------------------------------------------------
// (created, errors) of one answer: the first CREATED and ERRORS numbers.
std::pair<qint64, qint64> _tally_import_counts(const QString& response);
// The sums of every CREATED and every ERRORS number in a text.
std::pair<qint64, qint64> _tally_import_totals(const QString& text);
// The plain-text posting summary. Refusals of vouchers TallyPrime already
// holds are counted apart from the errors, and rows skipped because they
// were found in TallyPrime are reported on a line of their own.
QString _posting_summary(const Transactions& rows, const QStringList& batch_lines,
                         const QString& combined_response, qint64 already_posted = 0,
                         int skipped_existing = 0);

// The text without the line errors that refuse a GUID TallyPrime holds.
QString _without_known_guid_refusals(const QString& text);

// For each row, whether TallyPrime holds it already: same date, amount and
// side, and the same reference where both have one; every voucher stands for
// one row at most.
QList<bool> _rows_in_tally(const Transactions& rows, const std::vector<ExistingVoucher>& existing);

} // namespace tally_export
