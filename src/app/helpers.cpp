/*
 * Small pieces the main window leans on, in three groups. The first are plain functions that turn
 * typed text into amounts, ISO dates and port numbers, answering nullopt or the text unchanged
 * when it cannot be read, and that word rows, refusals and import results for display. The second
 * lets worker threads meet the window: calls are queued onto the window's thread until it
 * detaches, a thread can block until an answer arrives, and a shared counter tells how many
 * workers are alive. The third builds the status bar, the folding rows and the Edit menu, whose
 * widgets and actions belong to their Qt parents.
 */
#include "app/bank_to_tally_app.h"
#include "core/reading.h"
#include "core/whole_file.h"
#include "internal.h"

#include "tally_export/tally_export.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QUndoStack>
#include <QWidget>

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace app {

namespace {

// Raised and lowered by the life of WorkerCount objects and read by running_workers(); atomic, so
// threads can do so without a lock.
std::atomic<int> g_running_workers{0};

// The grouping of the rupees of an amount: "18,000", "1,26,456".
bool grouped_digits(const QString& rupees)
{
    // One or two digits, then pairs, then a last group of three: "1,26,456" is 1 + 26 + 456.
    // "126,456" fails here but passes the thousands pattern, and "1,2645" fails both. A number
    // with no comma matches neither, so callers ask only when there is one.
    static const QRegularExpression indian(QStringLiteral("^\\d{1,2}(,\\d{2})*,\\d{3}$"));
    static const QRegularExpression thousands(QStringLiteral("^\\d{1,3}(,\\d{3})+$"));
    return indian.match(rupees).hasMatch() || thousands.match(rupees).hasMatch();
}

} // namespace

// Reads the file through the hash as a stream, not into memory as a whole. An empty result means
// it could not be opened or read; a file of zero bytes still has a hash of 64 hex digits.
QByteArray _file_hash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex();
}

QStringList _values(const core::Transaction& row)
{
    return {row.date,
            row.narration,
            row.reference,
            _indian_amount(row.debit),
            _indian_amount(row.credit),
            _indian_amount(row.balance),
            row.source};
}

// An empty field counts as zero, but one holding only blanks is refused. Nullopt means the text is
// no amount, so callers must keep it apart from 0.0.
std::optional<double> _read_amount_input(const QString& text)
{
    if (text.isEmpty())
        return 0.0;
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.contains(QLatin1Char(','))) {
        QString digits = trimmed;
        if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+')))
            digits.remove(0, 1);
        // "-1,26,456.50" has lost its sign by now and splits into "1,26,456", whose grouping is
        // checked, and "50", which may hold no comma. The sign stays in trimmed, the text that is
        // converted below.
        const QString rupees = digits.section(QLatin1Char('.'), 0, 0);
        if (!grouped_digits(rupees) || digits.section(QLatin1Char('.'), 1).contains(QLatin1Char(',')))
            return std::nullopt;
        trimmed.remove(QLatin1Char(','));
    }
    // Plain decimal notation only: a sign, digits, one point, an exponent.
    // QString::toDouble would also take "inf" and "nan", which are no amounts.
    for (const QChar c : trimmed) {
        if (!(c.isDigit() && c.unicode() < 128) && c != u'.' && c != u'-' && c != u'+' && c != u'e' &&
            c != u'E')
            return std::nullopt;
    }
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // An exponent can still overflow: "1e999" has only permitted characters but no finite value.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Turns a day-first date into the ISO form the rows hold: "2/4/2025" becomes "2025-04-02". Text of
// another shape, or a day that does not exist such as "31-02-2025", comes back trimmed but
// otherwise unchanged, so the caller must still check the result.
QString _read_date_input(const QString& text)
{
    static const QRegularExpression day_first(QStringLiteral("^(\\d{1,2})[-/.](\\d{1,2})[-/.](\\d{4})$"));
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = day_first.match(trimmed);
    if (!match.hasMatch())
        return trimmed;
    const QDate date(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
    return date.isValid() ? date.toString(Qt::ISODate) : trimmed;
}

// Nullopt means the row may be accepted. The check runs on row.date, while the message quotes what
// the user typed, so row.date must already hold the converted date. Only the first problem found
// is reported.
std::optional<QString> _editor_refusal(const core::Transaction& row, const QString& typed_date)
{
    const QString typed = typed_date.trimmed();
    if (typed.isEmpty())
        return QStringLiteral("Enter the date of the row, as 02-04-2025.");
    if (!core::read_iso_date(row.date))
        return QStringLiteral("Invalid date: %1 is not a day of the calendar. Type the date as 02-04-2025.")
            .arg(typed);
    if (row.debit != 0.0 && row.credit != 0.0)
        return QStringLiteral("Debit and credit both have values: a bank row is money out or money in. "
                              "Clear one of them.");
    return std::nullopt;
}

QString _method_text(const QSet<QString>& methods)
{
    if (methods.isEmpty())
        return core::Reading().label(); // the text layer's
    // A QSet has no dependable order; sorting gives the same methods the same text each time.
    QStringList sorted(methods.begin(), methods.end());
    // QString's operator< compares UTF-16 code units: character-code order.
    std::sort(sorted.begin(), sorted.end());
    return sorted.join(QStringLiteral(", "));
}

QString _import_status(int count, const QString& methods, int mismatches, int date_warnings)
{
    if (count == 0)
        return QStringLiteral("No transactions imported.");
    const QString head = QStringLiteral("Imported %1 transactions using %2. ").arg(count).arg(methods);
    // Mismatches outrank date fixes: with 2 mismatches and 3 date warnings only the 2 are told.
    // The arg() call binds to the second literal alone, so a percent sign in the methods text is
    // not taken for a placeholder.
    if (mismatches > 0)
        return head + QStringLiteral("Balance check found %1 mismatch row(s).").arg(mismatches);
    if (date_warnings > 0)
        return head + QStringLiteral("Fixed %1 OCR/date format issue(s).").arg(date_warnings);
    return head + QStringLiteral("Review before export.");
}

QSet<int> _balance_warning_positions(const core::Transactions& rows)
{
    QSet<int> positions;
    for (const core::BalanceMismatch& mismatch : core::balance_mismatches(rows))
        positions.insert(mismatch.row_index);
    return positions;
}

QString _cut(const QString& text, int limit)
{
    return text.size() > limit ? text.left(limit) : text;
}

// A current name found in the list wins. Otherwise keywords are tried in their order, each against
// the whole list, ignoring case: with keywords "bank", "cash" and ledgers "Cash", "My Bank" the
// answer is "My Bank", though "Cash" stands first.
QString _prefer_ledger_value(const QString& current, const QStringList& ledgers, const QStringList& keywords)
{
    const QString trimmed = current.trimmed();
    if (!trimmed.isEmpty() && ledgers.contains(trimmed))
        return current;
    for (const QString& keyword : keywords) {
        const QString folded_keyword = keyword.toCaseFolded();
        for (const QString& ledger : ledgers) {
            if (ledger.toCaseFolded().contains(folded_keyword))
                return ledger;
        }
    }
    // Only an empty choice falls back to the first ledger. A typed name that is not in the list is
    // kept when no keyword matches.
    if (trimmed.isEmpty() && !ledgers.isEmpty())
        return ledgers.first();
    return current;
}

std::optional<int> _read_port(const QString& text)
{
    const QString trimmed = text.trimmed();
    for (const QChar c : trimmed) {
        // A plus sign is let through, so "+9000" reads as 9000. Empty text passes this loop and is
        // refused because toInt fails.
        if (!(c.isDigit() && c.unicode() < 128) && c != u'+')
            return std::nullopt;
    }
    bool ok = false;
    const int port = trimmed.toInt(&ok);
    // A port beyond 65535 would be cut to 16 bits by the socket and reach
    // some other program; it is no port.
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

bool GuiLink::post(std::function<void()> call)
{
    // Posting under the lock means the window cannot finish detaching while a
    // call is being queued; once queued, the call dies with the window's
    // pending events if the window goes first.
    std::lock_guard lock(m_mutex);
    if (!m_target)
        return false;
    // Queued, so the call runs later in the target's thread, from its event loop, and the posting
    // thread does not wait for it.
    return QMetaObject::invokeMethod(m_target, std::move(call), Qt::QueuedConnection);
}

// Waits for a post() in progress, then makes later ones return false. It has to run before the
// target is destroyed, since post() uses the bare pointer.
void GuiLink::detach()
{
    std::lock_guard lock(m_mutex);
    m_target = nullptr;
}

void PendingAnswer::answer(std::optional<QString> value)
{
    {
        std::lock_guard lock(m_mutex);
        // The first answer wins; later ones are dropped, so a waiter cannot see the value change.
        if (m_done)
            return;
        m_done = true;
        m_value = std::move(value);
    }
    m_done_changed.notify_all();
}

std::optional<QString> PendingAnswer::wait()
{
    std::unique_lock lock(m_mutex);
    // The predicate covers an answer given before the wait began, as well as wakeups without a
    // cause. A nullopt is an answer too, which is why m_done is kept apart from m_value.
    m_done_changed.wait(lock, [this]() { return m_done; });
    return m_value;
}

WorkerCount::WorkerCount()
{
    ++g_running_workers;
}

WorkerCount::~WorkerCount()
{
    --g_running_workers;
}

int running_workers()
{
    return g_running_workers.load();
}

// ---- Status bar and files --------------------------------------------------------------

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QWidget(parent)
{
    // Ignored width keeps a long status from widening the window; paintEvent shortens the text to
    // the room there is.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(text);
}

void ElidedLabel::setText(const QString& text)
{
    m_text = text;
    setToolTip(text);
    update();
}

QSize ElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_text) + 12, fontMetrics().height() + 10};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {100, fontMetrics().height() + 10};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect room = contentsRect().adjusted(12, 0, -4, 0);
    // Line breaks in a status are blanks here; the tooltip keeps them.
    const QString line = QString(m_text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(line, Qt::ElideRight, room.width()));
}

StatusLine::StatusLine(QMainWindow* window, const QString& ready)
{
    auto* bar = new QStatusBar(window);
    m_bar = bar;
    bar->setSizeGripEnabled(false);
    m_status = new ElidedLabel(ready, bar);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setMinimumWidth(100);
    m_progress = new QProgressBar(bar);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(220);
    m_progress_text = new QLabel(bar);
    m_progress_text->setObjectName(QStringLiteral("progress_text"));
    m_progress_text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A fixed width of about 24 characters keeps the bar from shifting as the progress text
    // changes.
    m_progress_text->setFixedWidth(m_progress_text->fontMetrics().averageCharWidth() * 24 + 12);
    bar->addWidget(m_status, 1);
    bar->addPermanentWidget(m_progress);
    bar->addPermanentWidget(m_progress_text);
    window->setStatusBar(bar);
}

QString StatusLine::text() const
{
    return m_status->text();
}

QString StatusLine::progress_text() const
{
    return m_progress_text->text();
}

int StatusLine::progress_value() const
{
    return m_progress->value();
}

void StatusLine::set_text(const QString& text)
{
    m_status->setText(text);
}

void StatusLine::add_before_progress(QWidget* widget)
{
    // Permanent widgets come after the status text, which counts as one.
    m_bar->insertPermanentWidget(1, widget);
}

void StatusLine::set_progress(int value, const QString& text)
{
    m_progress->setValue(std::clamp(value, 0, 100));
    m_progress_text->setText(text);
}

void StatusLine::set_progress_text(const QString& text)
{
    m_progress_text->setText(text);
}

void StatusLine::set_post_progress(int posted, int total, const QString& label)
{
    double percent = 0.0;
    const QString text = tally_export::post_progress_text(posted, total, label, &percent);
    // The fraction is cut off, not rounded: 2 of 3 at 66.7 percent shows as 66, so the bar is not
    // full before the percentage reaches 100.
    set_progress(static_cast<int>(percent), text);
}

// Lays the parts side by side when they fit, else one above the other. Parts of 300 and 200 with
// an extra of 20 need 520: a width of 520 keeps the row, 519 stacks it.
void _fold_row(QBoxLayout* row, const QList<QLayout*>& parts, int width, int extra)
{
    int needed = extra;
    for (const QLayout* part : parts)
        needed += part->sizeHint().width();
    const QBoxLayout::Direction direction =
        width >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (row->direction() != direction)
        row->setDirection(direction);
}

QString _damaged_autosave_notice(const QString& path, const QString& problem)
{
    QString why;
    // The move comes first because the notice depends on its outcome: an empty name means it
    // failed, and why then holds the reason.
    const QString aside = core::move_damaged_file_aside(path, &why);
    if (aside.isEmpty())
        return QStringLiteral(
                   "The work saved in %1 could not be read (%2), nor set aside (%3). It is left as it "
                   "is; the next autosave replaces it.")
            .arg(QDir::toNativeSeparators(path), problem, why);
    return QStringLiteral("The work saved in %1 could not be read (%2). It is kept as %3, untouched, and is "
                          "not offered back.")
        .arg(QDir::toNativeSeparators(path), problem, QDir::toNativeSeparators(aside));
}

// The stack keeps both actions' text and enabled state current; the window owns them. A window
// that is not a QMainWindow gets the shortcuts without a menu.
void _add_edit_menu(QWidget* window, QUndoStack* stack)
{
    QAction* undo = stack->createUndoAction(window, QStringLiteral("&Undo"));
    undo->setShortcuts(QKeySequence::Undo);
    QAction* redo = stack->createRedoAction(window, QStringLiteral("&Redo"));
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // The keys work wherever the focus is in the window, with or without a menu.
    window->addAction(undo);
    window->addAction(redo);
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        QMenu* edit = main->menuBar()->addMenu(QStringLiteral("&Edit"));
        edit->addAction(undo);
        edit->addAction(redo);
    }
}

} // namespace app
