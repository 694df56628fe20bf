// Helpers private to the review document, declared here so the window and
// the tests can reach them.
#pragma once

#include "core/field_readers.h"
#include "statement_document/statement_document.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace statement_document {

// Amounts in the review are written as everywhere else (12,34,567.89).
using core::_indian_amount;

// ---- Periods ------------------------------------------------------------------------

// Turns a file printed newest first round (its first date later than its
// last), so that every file runs forward in time.
void _time_forward(core::Transactions& rows);

// The rows in date order, as positions of `rows`: each file whole and in its
// own order, the files by their periods (first and last dates). `files`
// numbers the file of each row.
std::vector<int> _date_order(const core::Transactions& rows, const std::vector<int>& files);

// Where a row typed by hand dated `date` goes: into the file whose period
// holds the day (else the last file starting before it, else the first),
// after that file's rows of the same day or earlier. `file` is -1 when there
// are no rows.
struct RowPlace
{
    int file = -1;
    int position = 0; // the row's position once inserted
};
RowPlace _place_row(const core::Transactions& rows, const std::vector<int>& files, const QString& date);

// The balance check by statement period, over rows in date order.
struct PeriodCheck
{
    // Rows whose balance does not follow from the row before them in their own file.
    QSet<int> warnings;
    // One text per pair of files that do not join: a later file whose first
    // balance does not follow from the earlier file's closing balance (a
    // missing statement), or two files whose periods overlap.
    QStringList gaps;
    // The pairs of files of `gaps` whose periods overlap.
    std::vector<PeriodOverlap> overlaps;
};
PeriodCheck _check_periods(const core::Transactions& rows, const std::vector<int>& files,
                           const QStringList& file_names);

// Rows that repeat a row of a file imported earlier (a lower file number):
// the same date, debit, credit and balance to the paisa. Rows repeated
// within one file are two movements and stay; a row repeated twice in a
// later file is a duplicate only as often as the earlier files hold it.
QSet<int> _duplicate_rows(const core::Transactions& rows, const std::vector<int>& files);

// ---- Autosave ------------------------------------------------------------------------

// The autosave's bytes: one JSON object. Amounts are JSON numbers, which
// keep every bit of a double.
QByteArray _review_json(const SavedReview& review);
// Nothing when `bytes` is no autosave of this format (damaged, cut short).
std::optional<SavedReview> _read_review(const QByteArray& bytes);

} // namespace statement_document
