// Helpers private to the desktop application, declared here so tests can
// reach them.
#pragma once

#include "bank_parser/bank_parser.h"
#include "core/error_text.h"
#include "statement_document/review_helpers.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUndoCommand>
#include <QWidget>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;
class QLayout;
class QMainWindow;
class QProgressBar;
class QStatusBar;
class QStyledItemDelegate;
class QThreadPool;

class QUndoStack;
class QWidget;

namespace app {

// ---- Grid rows ------------------------------------------------------------------------

// The display texts of one row, in the order of COLUMNS: amounts with two
// decimals in Indian grouping (1,26,456.25).
QStringList _values(const core::Transaction& row);

// An amount typed into the row editor: an empty input is 0; blanks around a
// number are allowed, and so are commas that group its digits the Indian way
// (1,26,456.25) or in thousands (126,456.25). Blanks only, commas elsewhere,
// and anything that is not a finite number give nothing.
std::optional<double> _read_amount_input(const QString& text);

// A date typed into an editor in the form the rows keep (2025-04-02): the
// day-first forms Indian statements print (02-04-2025, 02/04/2025, 2.4.2025)
// become that form; any other text is returned as typed (trimmed).
QString _read_date_input(const QString& text);

// Why the row editor refuses to save `row` (its date as stored, `typed` as
// the user typed it): a date that is no day of the calendar, or both a
// debit and a credit. Nothing when the row may be saved. Other findings of
// the audit (a negative or zero amount, a suspicious year) are saved and
// shown red, for the user may be halfway through a correction.
std::optional<QString> _editor_refusal(const core::Transaction& row, const QString& typed_date);

// ---- Ledgers ------------------------------------------------------------------------

// The text a rule made from a row looks for: the longest part of the
// narration between / - | and : that holds no digit ("SHARMA ELEC" of
// "UPI/DR/412345678901/SHARMA ELEC/okaxis"), else its words without digits.
QString _rule_text_for(const QString& narration);
// The editor of the grid's Ledger cells: a combo box of `ledgers()`, typing allowed.
QStyledItemDelegate* _ledger_delegate(QObject* parent, std::function<QStringList()> ledgers);

// ---- The review document's helpers, as the window and its tests name them ------------

using statement_document::_check_periods;
using statement_document::_date_order;
using statement_document::_indian_amount;
using statement_document::_place_row;
using statement_document::_read_review;
using statement_document::_review_json;
using statement_document::_time_forward;
using statement_document::PeriodCheck;
using statement_document::RowPlace;
using statement_document::SavedReview;

// The distinct method labels sorted by character code and joined by ", ", or
// "PDF text" when there are none.
QString _method_text(const QSet<QString>& methods);

// The status after rows were added.
QString _import_status(int count, const QString& methods, int mismatches, int date_warnings);

// Rows whose balance does not follow from the one before, as positions.
QSet<int> _balance_warning_positions(const core::Transactions& rows);

// A hash of the bytes of the file at `path` (hex SHA-256); empty when it
// cannot be read. Two files of the same bytes are the same statement,
// whatever they are called.
QByteArray _file_hash(const QString& path);

// `text` cut to its first `limit` characters.
QString _cut(const QString& text, int limit);

// ---- Settings lists --------------------------------------------------------------------

// The value a ledger field takes once the ledger list is known: the current
// text when it names a ledger; otherwise the first ledger containing one of
// `keywords` (tried in order, compared after case folding); otherwise the
// first ledger when the field is empty; otherwise the current text.
QString _prefer_ledger_value(const QString& current, const QStringList& ledgers, const QStringList& keywords);

// The port typed into the settings, or nothing when it is no port number.
std::optional<int> _read_port(const QString& text);

// ---- Narration presets -------------------------------------------------------------------

// The presets file's bytes: a JSON array, one item per line indented by two
// blanks, non-ASCII characters as they are, no line break at the end.
QByteArray _narration_items_json(const QStringList& items);
// Presets from `path`, or from `legacy_path` when `path` does not exist.
// Unreadable or malformed files give an empty list.
QStringList _load_narration_items(const QString& path, const QString& legacy_path);
// Writes the whole list at once (the old file stays whole on failure).
// Returns false with `error` set when it cannot.
bool _save_narration_items(const QStringList& items, const QString& path, QString* error);
// `items` plus `text`, sorted by lower-case form, stable.
QStringList _sorted_narration_items(QStringList items);

// ---- Status bar and files --------------------------------------------------------------

// A one-line label that shows as much of its text as fits, ending in "...",
// with the whole text in its tooltip: a long status never pushes the
// progress bar away or loses its end without a trace.
class ElidedLabel : public QWidget
{
  public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_text;
};

// The status bar both windows show: the status text, a progress bar 220
// pixels long and the progress text 24 characters wide beside it.
class StatusLine
{
  public:
    // Builds the bar into `window`, showing `ready`.
    StatusLine(QMainWindow* window, const QString& ready);
    QString text() const;
    QString progress_text() const;
    int progress_value() const;
    void set_text(const QString& text);
    // The bar at `value` percent (kept within 0 to 100) and `text` beside it.
    void set_progress(int value, const QString& text);
    // Only the text beside the bar ("Failed"); the bar keeps its value.
    void set_progress_text(const QString& text);
    // Posting progress: posted of total vouchers under `label`.
    void set_post_progress(int posted, int total, const QString& label);

    // Puts `widget` in the bar before the progress bar.
    void add_before_progress(QWidget* widget);

  private:
    ElidedLabel* m_status = nullptr;
    QStatusBar* m_bar = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progress_text = nullptr;
};

// Lays `row` out left to right when `width` pixels hold `parts` side by side
// (plus `extra` pixels of margins and spacing), else one above the other, so
// that no button text is cut on a small screen.
void _fold_row(QBoxLayout* row, const QList<QLayout*>& parts, int width, int extra);

// An autosave that could not be read (`problem`) moved aside, never
// deleted: what the user is told about it.
QString _damaged_autosave_notice(const QString& path, const QString& problem);

// ---- Workers and the GUI thread ---------------------------------------------------------

// The one road from a worker thread to the GUI thread. Workers hold a shared
// reference; the window detaches it when it goes away, after which posts are
// dropped. Calls posted while attached run on the target's thread in the
// order posted.
class GuiLink
{
  public:
    explicit GuiLink(QObject* target) : m_target(target) {}
    // Returns false when the window is gone and `call` was dropped.
    bool post(std::function<void()> call);
    void detach();

  private:
    std::mutex m_mutex;
    QObject* m_target;
};

// A question a worker waits on. The GUI side answers it once; if the posted
// call is dropped unanswered (the window closed), it counts as cancelled,
// so a waiting worker never hangs.
class PendingAnswer
{
  public:
    void answer(std::optional<QString> value);
    std::optional<QString> wait();

  private:
    std::mutex m_mutex;
    std::condition_variable m_done_changed;
    bool m_done = false;
    std::optional<QString> m_value;
};

// Answers "cancelled" when the last copy of the posted call is destroyed
// without having answered.
class AnswerGuard
{
  public:
    explicit AnswerGuard(std::shared_ptr<PendingAnswer> pending) : m_pending(std::move(pending)) {}
    ~AnswerGuard() { m_pending->answer(std::nullopt); }
    AnswerGuard(const AnswerGuard&) = delete;
    AnswerGuard& operator=(const AnswerGuard&) = delete;
    void answer(std::optional<QString> value) { m_pending->answer(std::move(value)); }

  private:
    std::shared_ptr<PendingAnswer> m_pending;
};

// The pool every window's workers run on.
QThreadPool* worker_pool();

using core::error_text;

// Counts the background workers that are running, so that the program can
// leave at once when its window closes instead of waiting for them.
class WorkerCount
{
  public:
    WorkerCount();
    ~WorkerCount();
    WorkerCount(const WorkerCount&) = delete;
    WorkerCount& operator=(const WorkerCount&) = delete;
};

// One undo step of a window's review: its state before and after. Whole
// states, not differences: a review is a few thousand rows, and a copy is
// cheap next to the work an import or an OCR pass costs. `apply` puts a
// state back into the window.
template <typename State> class WholeStateStep : public QUndoCommand
{
  public:
    WholeStateStep(const QString& text, State before, State after, std::function<void(const State&)> apply)
        : QUndoCommand(text), m_before(std::move(before)), m_after(std::move(after)),
          m_apply(std::move(apply))
    {
    }
    void undo() override { m_apply(m_before); }
    void redo() override
    {
        // The change is made already when the step is pushed.
        if (m_done_once)
            m_apply(m_after);
        m_done_once = true;
    }

  private:
    State m_before;
    State m_after;
    std::function<void(const State&)> m_apply;
    bool m_done_once = false;
};

// Undo and Redo of `stack` with the keys both windows use (Ctrl+Z;
// Ctrl+Shift+Z or Ctrl+Y), as the window's actions and, in a main window,
// an Edit menu.
void _add_edit_menu(QWidget* window, QUndoStack* stack);

} // namespace app
