// The review of statement rows as a document, apart from any window: the
// rows in date order with the file each came from, the rows the readers
// could not read, the balance check by statement period, whether the rows
// have been posted or exported since they last changed, and the undo stack
// of every change. The grid model and the window observe it.
#pragma once

#include "core/audit.h"
#include "core/transaction.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <optional>
#include <vector>

class QUndoStack;

namespace statement_document {

// The rows one statement file gave.
struct ImportedFile
{
    QString name;
    core::Transactions rows;
    // What the file held, as a hash of its bytes (empty: not known), so that
    // the same file is never imported twice.
    QByteArray hash = {};
};

// The rows of a review with what belongs to them: what an undo step goes
// back to.
struct ReviewState
{
    core::Transactions rows;
    std::vector<int> files; // the file of each row, an index into file_names
    QStringList file_names; // empty: rows added by hand
    core::SkippedRows unread;
    QList<QByteArray> file_hashes = {}; // beside file_names; empty: not known
};

// Two statements whose periods overlap: the earlier imported one's and the
// later one's first and last days and row counts.
struct PeriodOverlap
{
    QString earlier;
    QString later;
    QDate earlier_start, earlier_end, later_start, later_end;
    int earlier_rows = 0;
    int later_rows = 0;
};

// A review as the autosave keeps it.
struct SavedReview
{
    core::Transactions rows;
    std::vector<int> files; // the file of each row, an index into file_names
    QStringList file_names;
    QList<QByteArray> file_hashes; // beside file_names; empty: not known
    core::SkippedRows unread;
    // The TallyPrime settings by name: company, bank_ledger, counter_ledger,
    // cash_ledger, port.
    QMap<QString, QString> settings;
    // Rows changed since they were last posted or exported.
    bool unsaved = true;
    QString saved_at;
};

class StatementDocument : public QObject
{
    Q_OBJECT

  public:
    explicit StatementDocument(QObject* parent = nullptr);
    ~StatementDocument() override;

    // ---- What the review holds ------------------------------------------------------
    // The rows in date order: each file whole and in its own order, the files
    // by their periods. The references stay valid for the document's life.
    const core::Transactions& rows() const { return m_state.rows; }
    const std::vector<int>& row_files() const { return m_state.files; }
    const QStringList& file_names() const { return m_state.file_names; }
    // Beside file_names: the hash of each file's bytes (empty: not known).
    const QList<QByteArray>& file_hashes() const { return m_state.file_hashes; }
    // Rows of imported files that could not be read, since the last Clear.
    const core::SkippedRows& unread_rows() const { return m_state.unread; }
    // Rows whose balance does not follow from the row before in their file.
    const QSet<int>& balance_warnings() const { return m_warnings; }
    // The audit's findings that stop a posting (a date, an amount, a
    // balance), each file checked on its own, in row order.
    const std::vector<core::ExtractionIssue>& safety_issues() const { return m_safety_issues; }
    // The rows to show red: every row with such a finding.
    const QSet<int>& flagged_rows() const { return m_flagged; }
    // One text per pair of files whose periods do not join.
    const QStringList& period_gaps() const { return m_gaps; }
    // The pairs of files whose periods overlap, with their row counts.
    const std::vector<PeriodOverlap>& period_overlaps() const { return m_overlaps; }
    // Rows that repeat a row of a statement imported before theirs (the same
    // date, amount, side and balance): the same movement read twice. They
    // stay in the grid, marked, and are never posted.
    const QSet<int>& duplicates() const { return m_duplicates; }
    // The name of the file already in the review whose bytes hash to `hash`;
    // empty when there is none (or the hash is not known).
    QString imported_as(const QByteArray& hash) const;
    // True while rows have changed since they were last posted or exported.
    bool has_unsaved_rows() const { return m_unsaved && !m_state.rows.empty(); }
    // The rows were posted or exported as they are.
    void mark_saved();
    ReviewState state() const { return m_state; }

    // Every command below is one step here (none when nothing changed).
    QUndoStack* undo_stack() const { return m_undo; }

    // ---- Commands -------------------------------------------------------------------
    // Adds each file's rows (a file printed newest first turned round) in date
    // order among the rows already there, and `unread` with their row numbers
    // counted from the first row added. Returns the number of rows added. A
    // file whose hash matches a file already in the review (or earlier in
    // `files`) is left out; `refused` gets "{name}: already imported as
    // {earlier name}." for each.
    int import_files(std::vector<ImportedFile> files, core::SkippedRows unread = {},
                     QStringList* refused = nullptr);
    // Adds a row typed by hand into the statement whose period holds its
    // day, after that file's rows of the same day; returns where it went.
    int add_row(core::Transaction row);
    // Replaces the row at `position`; false when there is no such row. A
    // corrected date changes the file's period at most: the row keeps its
    // place in its statement, where its balance follows.
    bool edit_row(int position, core::Transaction row);
    // Removes the rows at `positions` (repeats and positions out of range
    // ignored); returns how many went.
    int delete_rows(const std::vector<int>& positions);
    // Removes every row, file and unread row.
    void clear();
    // Replaces the rows by `rows`, as many and in the same places (a change
    // of their ledgers or narrations) under the step's name `text`; false
    // (and no step) when nothing differs.
    bool change_rows(const QString& text, core::Transactions rows);
    // Puts back a saved review, as its own start: the undo history is
    // cleared.
    void restore(const SavedReview& review);

    // The review as the autosave keeps it, with the window's `settings`.
    SavedReview saved(const QMap<QString, QString>& settings) const;

  signals:
    // The rows were replaced as a whole (undo, redo, clear, restore): a
    // position held before means nothing now.
    void rows_reset();
    // The rows moved or some went: `new_positions[old]` is where the row at
    // `old` is now, or -1 when it went. Rows that arrived are not in it.
    void rows_moved(const std::vector<int>& new_positions);
    // Rows changed where they stand.
    void rows_changed();
    // Any change, after the signals above: the review is worth saving.
    void changed();

  private:
    // The commands, each an undo step that does its work on its first redo.
    friend class Step;
    friend class ImportStep;
    friend class AddRowStep;
    friend class EditRowStep;
    friend class DeleteRowsStep;
    friend class ClearStep;
    friend class ChangeRowsStep;
    void set_state(const ReviewState& state);
    // Puts the rows in date order and rechecks them; returns where each row
    // went, or nothing when none moved.
    std::vector<int> arrange_rows();
    // The same, telling observers; true when rows moved.
    bool arrange();
    void recheck();
    void touched();

    ReviewState m_state;
    QSet<int> m_warnings;
    std::vector<core::ExtractionIssue> m_safety_issues;
    QSet<int> m_flagged;
    QStringList m_gaps;
    std::vector<PeriodOverlap> m_overlaps;
    QSet<int> m_duplicates;
    bool m_unsaved = false;
    QUndoStack* m_undo = nullptr;
};

} // namespace statement_document
