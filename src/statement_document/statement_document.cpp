// The review document and its commands. Each command is an undo step that
// does its work on its first redo and keeps the review as it was before and
// after: whole states, not differences, since a review is a few thousand
// rows and a copy is cheap next to the work an import or an OCR pass costs.
#include "statement_document/review_helpers.h"

#include <QUndoCommand>
#include <QUndoStack>
#include <algorithm>
#include <iterator>
#include <map>

namespace statement_document {

namespace {

constexpr int kUndoLimit = 50;

bool same_row(const core::Transaction& a, const core::Transaction& b)
{
    return a.date == b.date && a.narration == b.narration && a.reference == b.reference &&
           a.debit == b.debit && a.credit == b.credit && a.balance == b.balance && a.source == b.source &&
           a.ledger == b.ledger && a.ledger_from == b.ledger_from &&
           a.ledger_confidence == b.ledger_confidence;
}

// `first` then `second`: where a row ends up after two moves.
std::vector<int> compose(const std::vector<int>& first, const std::vector<int>& second)
{
    std::vector<int> result(first.size(), -1);
    for (size_t i = 0; i < first.size(); ++i) {
        const int middle = first[i];
        if (middle >= 0 && middle < int(second.size()))
            result[i] = second[size_t(middle)];
    }
    return result;
}

} // namespace

class Step : public QUndoCommand
{
  public:
    Step(StatementDocument* document, const QString& text) : QUndoCommand(text), m_document(document) {}

    void undo() override { m_document->set_state(m_before); }
    void redo() override
    {
        if (m_done) {
            m_document->set_state(m_after);
            return;
        }
        m_before = m_document->m_state;
        perform();
        m_after = m_document->m_state;
        m_done = true;
    }

  protected:
    virtual void perform() = 0;
    StatementDocument* m_document;

  private:
    ReviewState m_before;
    ReviewState m_after;
    bool m_done = false;
};

class ImportStep : public Step
{
  public:
    ImportStep(StatementDocument* document, std::vector<ImportedFile> files, core::SkippedRows unread)
        : Step(document, QString()), m_files(std::move(files)), m_unread(std::move(unread))
    {
    }
    int count = 0;

  protected:
    void perform() override
    {
        ReviewState& state = m_document->m_state;
        const int first = int(state.rows.size());
        for (ImportedFile& file : m_files) {
            if (file.rows.empty())
                continue;
            _time_forward(file.rows);
            count += int(file.rows.size());
            const int number = int(state.file_names.size());
            state.file_names.append(file.name);
            state.file_hashes.resize(number);
            state.file_hashes.append(file.hash);
            state.files.insert(state.files.end(), file.rows.size(), number);
            state.rows.insert(state.rows.end(), std::make_move_iterator(file.rows.begin()),
                              std::make_move_iterator(file.rows.end()));
        }
        for (core::SkippedRow& row : m_unread) {
            row.row_index += first;
            state.unread.push_back(std::move(row));
        }
        m_files.clear();
        m_unread.clear();
        setText(QStringLiteral("Import of %1 row(s)").arg(count));
        // The rows there before keep their places unless the new ones go
        // among them.
        std::vector<int> kept(static_cast<size_t>(first));
        for (int i = 0; i < first; ++i)
            kept[size_t(i)] = i;
        const std::vector<int> moves = m_document->arrange_rows();
        emit m_document->rows_moved(moves.empty() ? kept : compose(kept, moves));
        m_document->touched();
    }

  private:
    std::vector<ImportedFile> m_files;
    core::SkippedRows m_unread;
};

class AddRowStep : public Step
{
  public:
    AddRowStep(StatementDocument* document, core::Transaction row)
        : Step(document, QStringLiteral("Add row")), m_row(std::move(row))
    {
    }
    int position = -1;

  protected:
    void perform() override
    {
        ReviewState& state = m_document->m_state;
        // A row added by hand fills in a line of the statement around it in
        // time; it is checked with that statement's rows.
        const RowPlace place = _place_row(state.rows, state.files, m_row.date);
        int file = place.file;
        if (file < 0) {
            file = int(state.file_names.size());
            state.file_names.append(QString());
            state.file_hashes.resize(file + 1);
        }
        const size_t before = state.rows.size();
        state.rows.insert(state.rows.begin() + place.position, std::move(m_row));
        state.files.insert(state.files.begin() + place.position, file);
        std::vector<int> shifted(before);
        for (size_t i = 0; i < before; ++i)
            shifted[i] = int(i) < place.position ? int(i) : int(i) + 1;
        const std::vector<int> moves = m_document->arrange_rows();
        position = moves.empty() ? place.position : moves[size_t(place.position)];
        emit m_document->rows_moved(moves.empty() ? shifted : compose(shifted, moves));
        m_document->touched();
    }

  private:
    core::Transaction m_row;
};

class EditRowStep : public Step
{
  public:
    EditRowStep(StatementDocument* document, int position, core::Transaction row)
        : Step(document, QStringLiteral("Edit row")), m_position(position), m_row(std::move(row))
    {
    }

  protected:
    void perform() override
    {
        m_document->m_state.rows[size_t(m_position)] = std::move(m_row);
        if (!m_document->arrange())
            emit m_document->rows_changed();
        m_document->touched();
    }

  private:
    int m_position;
    core::Transaction m_row;
};

class DeleteRowsStep : public Step
{
  public:
    DeleteRowsStep(StatementDocument* document, std::vector<char> removed, int count)
        : Step(document, QStringLiteral("Delete %1 row(s)").arg(count)), m_removed(std::move(removed))
    {
    }

  protected:
    void perform() override
    {
        ReviewState& state = m_document->m_state;
        std::vector<int> new_positions(state.rows.size(), -1);
        core::Transactions kept;
        std::vector<int> kept_files;
        kept.reserve(state.rows.size());
        kept_files.reserve(state.rows.size());
        for (size_t i = 0; i < state.rows.size(); ++i) {
            if (!m_removed[i]) {
                new_positions[i] = int(kept.size());
                kept.push_back(std::move(state.rows[i]));
                kept_files.push_back(state.files[i]);
            }
        }
        state.rows = std::move(kept);
        state.files = std::move(kept_files);
        m_document->recheck();
        emit m_document->rows_moved(new_positions);
        m_document->touched();
    }

  private:
    std::vector<char> m_removed;
};

class ClearStep : public Step
{
  public:
    explicit ClearStep(StatementDocument* document) : Step(document, QStringLiteral("Clear")) {}

  protected:
    void perform() override
    {
        m_document->m_state = ReviewState{};
        m_document->recheck();
        // Nothing is left to lose.
        m_document->m_unsaved = false;
        emit m_document->rows_reset();
        emit m_document->changed();
    }
};

class ChangeRowsStep : public Step
{
  public:
    ChangeRowsStep(StatementDocument* document, const QString& text, core::Transactions rows)
        : Step(document, text), m_rows(std::move(rows))
    {
    }

  protected:
    void perform() override
    {
        m_document->m_state.rows = std::move(m_rows);
        m_document->recheck();
        emit m_document->rows_changed();
        m_document->touched();
    }

  private:
    core::Transactions m_rows;
};

StatementDocument::StatementDocument(QObject* parent) : QObject(parent), m_undo(new QUndoStack(this))
{
    m_undo->setUndoLimit(kUndoLimit);
}

StatementDocument::~StatementDocument() = default;

void StatementDocument::mark_saved()
{
    m_unsaved = false;
    emit changed();
}

QString StatementDocument::imported_as(const QByteArray& hash) const
{
    if (hash.isEmpty())
        return {};
    const qsizetype at = m_state.file_hashes.indexOf(hash);
    return at >= 0 ? m_state.file_names.value(at) : QString();
}

int StatementDocument::import_files(std::vector<ImportedFile> files, core::SkippedRows unread,
                                    QStringList* refused)
{
    // The same file twice in one import, or a file already in the review:
    // its rows would be posted twice.
    QList<QByteArray> seen;
    for (ImportedFile& file : files) {
        if (file.rows.empty())
            continue;
        QString earlier = imported_as(file.hash);
        if (earlier.isEmpty() && !file.hash.isEmpty() && seen.contains(file.hash)) {
            for (const ImportedFile& other : files) {
                if (&other != &file && other.hash == file.hash && !other.rows.empty()) {
                    earlier = other.name;
                    break;
                }
            }
        }
        if (!earlier.isEmpty()) {
            if (refused)
                refused->append(QStringLiteral("%1: already imported as %2.").arg(file.name, earlier));
            file.rows.clear();
            continue;
        }
        if (!file.hash.isEmpty())
            seen.append(file.hash);
    }
    const bool any =
        std::any_of(files.begin(), files.end(), [](const ImportedFile& f) { return !f.rows.empty(); });
    if (!any) {
        // Rows that could not be read are kept among the findings, though
        // there is nothing to undo.
        if (!unread.empty()) {
            for (core::SkippedRow& row : unread) {
                row.row_index += int(m_state.rows.size());
                m_state.unread.push_back(std::move(row));
            }
            emit changed();
        }
        return 0;
    }
    auto* step = new ImportStep(this, std::move(files), std::move(unread));
    m_undo->push(step);
    return step->count;
}

int StatementDocument::add_row(core::Transaction row)
{
    auto* step = new AddRowStep(this, std::move(row));
    m_undo->push(step);
    return step->position;
}

bool StatementDocument::edit_row(int position, core::Transaction row)
{
    if (position < 0 || position >= int(m_state.rows.size()))
        return false;
    m_undo->push(new EditRowStep(this, position, std::move(row)));
    return true;
}

int StatementDocument::delete_rows(const std::vector<int>& positions)
{
    std::vector<char> removed(m_state.rows.size(), 0);
    int count = 0;
    for (int position : positions) {
        if (position >= 0 && position < int(removed.size()) && !removed[size_t(position)]) {
            removed[size_t(position)] = 1;
            ++count;
        }
    }
    if (count > 0)
        m_undo->push(new DeleteRowsStep(this, std::move(removed), count));
    return count;
}

void StatementDocument::clear()
{
    if (m_state.rows.empty()) {
        // Only unread rows or nothing at all: no step worth undoing.
        m_state = ReviewState{};
        recheck();
        m_unsaved = false;
        emit rows_reset();
        emit changed();
        return;
    }
    m_undo->push(new ClearStep(this));
}

bool StatementDocument::change_rows(const QString& text, core::Transactions rows)
{
    if (rows.size() != m_state.rows.size())
        return false;
    bool differs = false;
    for (size_t i = 0; i < rows.size() && !differs; ++i)
        differs = !same_row(rows[i], m_state.rows[i]);
    if (!differs)
        return false;
    m_undo->push(new ChangeRowsStep(this, text, std::move(rows)));
    return true;
}

void StatementDocument::restore(const SavedReview& review)
{
    m_undo->clear();
    m_state = ReviewState{review.rows, review.files, review.file_names, review.unread, review.file_hashes};
    // A damaged file list must not leave rows without a file.
    m_state.files.resize(m_state.rows.size(), 0);
    m_state.file_hashes.resize(m_state.file_names.size());
    arrange_rows();
    m_unsaved = review.unsaved;
    emit rows_reset();
    emit changed();
}

SavedReview StatementDocument::saved(const QMap<QString, QString>& settings) const
{
    SavedReview review;
    review.rows = m_state.rows;
    review.files = m_state.files;
    review.file_names = m_state.file_names;
    review.file_hashes = m_state.file_hashes;
    review.unread = m_state.unread;
    review.settings = settings;
    review.unsaved = m_unsaved;
    return review;
}

void StatementDocument::set_state(const ReviewState& state)
{
    m_state = state;
    recheck();
    emit rows_reset();
    touched();
}

bool StatementDocument::arrange()
{
    const std::vector<int> moves = arrange_rows();
    if (moves.empty())
        return false;
    emit rows_moved(moves);
    return true;
}

std::vector<int> StatementDocument::arrange_rows()
{
    const std::vector<int> order = _date_order(m_state.rows, m_state.files);
    bool moved = false;
    for (size_t i = 0; i < order.size() && !moved; ++i)
        moved = order[i] != int(i);
    std::vector<int> new_positions;
    if (moved) {
        new_positions.assign(order.size(), -1);
        core::Transactions rows;
        std::vector<int> files;
        rows.reserve(order.size());
        files.reserve(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            new_positions[size_t(order[i])] = int(i);
            rows.push_back(std::move(m_state.rows[size_t(order[i])]));
            files.push_back(m_state.files[size_t(order[i])]);
        }
        m_state.rows = std::move(rows);
        m_state.files = std::move(files);
    }
    recheck();
    return new_positions;
}

void StatementDocument::recheck()
{
    PeriodCheck check = _check_periods(m_state.rows, m_state.files, m_state.file_names);
    m_warnings = std::move(check.warnings);
    m_gaps = std::move(check.gaps);
    m_overlaps = std::move(check.overlaps);
    m_duplicates = _duplicate_rows(m_state.rows, m_state.files);
    // Each file's running balance is checked within the file: files
    // imported out of order, or with a statement missing between them, are
    // not a mismatch of every row.
    m_safety_issues.clear();
    std::map<int, std::vector<int>> positions;
    for (int i = 0; i < int(m_state.files.size()); ++i)
        positions[m_state.files[size_t(i)]].push_back(i);
    for (const auto& [file, rows] : positions) {
        core::Transactions own;
        own.reserve(rows.size());
        for (int p : rows)
            own.push_back(m_state.rows[size_t(p)]);
        for (core::ExtractionIssue issue : core::posting_safety_issues(own)) {
            issue.row_index = rows[size_t(issue.row_index)];
            m_safety_issues.push_back(std::move(issue));
        }
    }
    std::stable_sort(m_safety_issues.begin(), m_safety_issues.end(),
                     [](const auto& a, const auto& b) { return a.row_index < b.row_index; });
    m_flagged = m_warnings;
    for (const core::ExtractionIssue& issue : m_safety_issues)
        m_flagged.insert(issue.row_index);
}

void StatementDocument::touched()
{
    m_unsaved = true;
    emit changed();
}

} // namespace statement_document
