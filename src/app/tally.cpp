// TallyPrime: the company and ledger lists, learning ledgers from the
// books, and posting the rows as vouchers.
#include "app/bank_to_tally_app.h"
#include "statement_import/statement_import.h"

#include "ai_bank_statement/ai_bank_statement.h"
#include "app/app_constants.h"
#include "app/purchase_invoice_form.h"
#include "app/row_editor.h"
#include "bank_parser/excel_statement.h"
#include "document_text/key_store.h"
#include "internal.h"
#include "tally_export/tally_export.h"
#include "transaction_model.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThreadPool>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "window_internal.h"

namespace app {

// ---- TallyPrime lists ------------------------------------------------------------------

std::optional<std::pair<QString, int>> BankToTallyApp::_tally_endpoint()
{
    m_tally_host->setText(LOCAL_TALLY_HOST);
    const std::optional<int> port = _read_port(m_tally_port->text());
    if (!port) {
        m_prompts->message(this, UserPrompts::Kind::Error, QStringLiteral("Invalid Tally port"),
                           QStringLiteral("Tally port must be a number."));
        return std::nullopt;
    }
    return std::make_pair(LOCAL_TALLY_HOST, *port);
}

void BankToTallyApp::refresh_companies()
{
    const auto endpoint = _tally_endpoint();
    if (!endpoint)
        return;
    set_status(QStringLiteral("Fetching companies and ledgers from TallyPrime..."));
    // The bar told of earlier work ("Posted: 40/40 vouchers"), not of this.
    set_progress(0, QString());
    for (QComboBox* box : {m_company, m_bank_ledger, m_counter_ledger, m_cash_ledger}) {
        const QString text = box->currentText();
        box->clear();
        box->setEditText(text);
    }
    run_worker([host = endpoint->first, port = endpoint->second](const std::shared_ptr<GuiLink>& link,
                                                                 BankToTallyApp* window) {
        try {
            const QStringList companies =
                tally_export::fetch_tally_companies(host, port, TALLY_LIST_TIMEOUT_SECONDS);
            const QString company = companies.value(0);
            const std::vector<tally_export::TallyLedger> listed = tally_export::fetch_tally_ledgers(
                host, port, std::chrono::seconds(TALLY_LIST_TIMEOUT_SECONDS), company);
            QStringList ledgers;
            for (const tally_export::TallyLedger& ledger : listed)
                ledgers.append(ledger.name);
            const QStringList contra = tally_export::contra_ledger_names(listed);
            link->post([window, companies, ledgers, contra]() {
                window->m_contra_ledgers = contra;
                window->_set_tally_lists(companies, ledgers, true);
            });
        } catch (const std::exception& error) {
            // Nothing listening is a different trouble from a company that is
            // not open: say where the program looked.
            const bool unreachable = dynamic_cast<const tally_export::TallyConnectError*>(&error) != nullptr;
            const QString text =
                (unreachable
                     ? QStringLiteral("Could not connect to TallyPrime at %1:%2.\n\n").arg(host).arg(port)
                     : QString()) +
                error_text(error) +
                QStringLiteral("\n\nKeep TallyPrime open on Gateway/normal screen and try "
                               "Refresh Tally Lists again.");
            link->post([window, text]() {
                window->prompts().message(window, UserPrompts::Kind::Error,
                                          QStringLiteral("Tally list fetch failed"), text);
            });
            post_status(link, window, QStringLiteral("Tally list fetch failed."));
        }
    });
}

void BankToTallyApp::learn_from_tally()
{
    const auto endpoint = _tally_endpoint();
    if (!endpoint)
        return;
    const QString bank_ledger = m_bank_ledger->currentText().trimmed();
    if (bank_ledger.isEmpty()) {
        m_prompts->message(this, UserPrompts::Kind::Error, QStringLiteral("Learn Ledgers"),
                           QStringLiteral("Choose the bank ledger first: its vouchers are what is learned."));
        return;
    }
    const QString company = m_company->currentText().trimmed();
    // The statement's own period and the year before it: a statement of an
    // earlier year learns from the books of its time, not from today's.
    const auto [from, to] = ledger_choice::learning_period(transactions(), QDate::currentDate());
    const QStringList unassigned = {m_counter_ledger->currentText()};
    set_status(QStringLiteral("Learning ledgers from the vouchers of %1 in TallyPrime...").arg(bank_ledger));
    set_progress(0, QString());
    run_worker([host = endpoint->first, port = endpoint->second, company, bank_ledger, from = from, to = to,
                unassigned](const std::shared_ptr<GuiLink>& link, BankToTallyApp* window) {
        try {
            const auto timeout = std::chrono::seconds(TALLY_LIST_TIMEOUT_SECONDS);
            auto learner = std::make_shared<ledger_choice::LedgerLearner>();
            const int vouchers = ledger_choice::learn_from_tally(*learner, host, port, timeout, company,
                                                                 bank_ledger, from, to, unassigned);
            const QStringList contra = tally_export::contra_ledger_names(
                tally_export::fetch_tally_ledgers(host, port, timeout, company));
            link->post([window, learner, contra, vouchers, bank_ledger, from, to]() {
                window->_set_learning(learner, contra, vouchers, bank_ledger, from, to);
            });
        } catch (const std::exception& error) {
            const QString text = error_text(error);
            link->post([window, text]() {
                window->prompts().message(window, UserPrompts::Kind::Error,
                                          QStringLiteral("Learn Ledgers failed"), text);
            });
            post_status(link, window, QStringLiteral("Learning ledgers from TallyPrime failed."));
        }
    });
}

// ---- Posting to TallyPrime ----------------------------------------------------------------

void BankToTallyApp::_set_post_progress(int posted, int total, const QString& label)
{
    m_status_line->set_post_progress(posted, total, label);
}

void BankToTallyApp::send_to_tally()
{
    // One posting at a time: a second one would send the same vouchers again
    // and write over the first one's diagnostics.
    if (is_busy()) {
        set_status(BUSY_STATUS);
        return;
    }
    if (!_has_transactions() || !_ensure_safe_for_tally_posting())
        return;
    const auto endpoint = _tally_endpoint();
    if (!endpoint)
        return;
    core::Transactions rows = _postable_transactions().first;
    const int count = static_cast<int>(rows.size());
    if (count == 0) {
        m_prompts->message(this, UserPrompts::Kind::Information, QStringLiteral("Nothing to send"),
                           QStringLiteral("Every row repeats a row of another imported statement or has no "
                                          "amount: there is no voucher to send."));
        return;
    }
    QString question =
        QStringLiteral("Send %1 voucher row(s) to TallyPrime now?\n\nCompany: %2\nBank ledger: %3\n"
                       "Counter ledger: %4")
            .arg(count)
            .arg(m_company->currentText(), m_bank_ledger->currentText(), m_counter_ledger->currentText());
    // Statements whose periods overlap are how a month gets posted twice:
    // the question names them with their rows, and Enter answers No.
    const auto day = [](const QDate& date) { return date.toString(Qt::ISODate); };
    for (const statement_document::PeriodOverlap& overlap : m_document->period_overlaps())
        question += QStringLiteral("\n\n%1 (%2 to %3, %4 rows) overlaps %5 (%6 to %7, %8 rows).")
                        .arg(overlap.later, day(overlap.later_start), day(overlap.later_end))
                        .arg(overlap.later_rows)
                        .arg(overlap.earlier, day(overlap.earlier_start), day(overlap.earlier_end))
                        .arg(overlap.earlier_rows);
    for (const QString& gap : m_document->period_gaps()) {
        if (gap.startsWith(QLatin1String("Gap between")))
            question += QStringLiteral("\n\n") + gap;
    }
    const qsizetype duplicates = m_document->duplicates().size();
    if (duplicates > 0)
        question += QStringLiteral("\n\n%1 row(s) repeat rows of another statement: they are marked "
                                   "duplicate and will not be sent.")
                        .arg(duplicates);
    const bool doubtful = duplicates > 0 || !m_document->period_overlaps().empty();
    if (doubtful)
        question += QStringLiteral("\n\nCheck that no statement was imported twice.");
    if (!m_prompts->ask_yes_no(this, QStringLiteral("Send to TallyPrime"), question,
                               doubtful ? UserPrompts::Preselected::No : UserPrompts::Preselected::Yes))
        return;
    m_posting = true;
    update_busy();
    // Fixed now: edits made while the worker runs do not reach this posting.
    tally_export::PostingSettings settings;
    settings.host = endpoint->first;
    settings.port = endpoint->second;
    settings.company = m_company->currentText();
    settings.bank_ledger = m_bank_ledger->currentText();
    settings.counter_ledger = m_counter_ledger->currentText();
    settings.cash_ledger = m_cash_ledger->currentText();
    settings.contra_narration_items = m_narration_items;
    settings.contra_ledgers = m_contra_ledgers;
    settings.diagnostic_dir = DIAGNOSTIC_DIR();
    set_status(QStringLiteral("Sending entries to TallyPrime..."));
    _set_post_progress(0, count, QStringLiteral("Preparing"));
    update_busy();
    run_worker(
        [rows = std::move(rows), settings](const std::shared_ptr<GuiLink>& link, BankToTallyApp* window) {
            // However the worker ends, Send comes back.
            const AtExit done([link, window]() {
                link->post([window]() {
                    window->m_posting = false;
                    window->update_busy();
                });
            });
            tally_export::PostingCallbacks callbacks;
            callbacks.progress = [link, window](int posted, int total, const QString& label) {
                link->post(
                    [window, posted, total, label]() { window->_set_post_progress(posted, total, label); });
            };
            callbacks.status = [link, window](const QString& text) { post_status(link, window, text); };
            const tally_export::PostingResult result = tally_export::post_to_tally(rows, settings, callbacks);
            const tally_export::PostingReport report = tally_export::posting_report(result);
            link->post([window, report, sent = int(rows.size())]() {
                using Kind = tally_export::PostingReport::Kind;
                window->m_posting = false;
                window->update_busy();
                if (report.kind == Kind::Complete) {
                    window->m_document->mark_saved();
                }
                if (report.kind == Kind::Failed) {
                    window->prompts().message(window, UserPrompts::Kind::Error, report.title, report.text);
                    window->set_status(report.status);
                    window->m_status_line->set_progress_text(QStringLiteral("Failed"));
                    return;
                }
                // The box says what TallyPrime made of the rows, not only
                // that they went.
                const QString counts =
                    report.kind == Kind::Complete
                        ? QStringLiteral("\n\nVouchers created in TallyPrime: %1 of %2 row(s) sent.")
                              .arg(report.created)
                              .arg(sent)
                        : QString();
                window->prompts().message(window,
                                          report.kind == Kind::Complete ? UserPrompts::Kind::Information
                                                                        : UserPrompts::Kind::Warning,
                                          report.title, report.text + counts);
                window->set_status(report.status);
                if (report.kind == Kind::Complete && report.created > 0)
                    window->_set_post_progress(report.created, report.created, QStringLiteral("Posted"));
            });
        });
}

void BankToTallyApp::_set_tally_lists(const QStringList& companies, const QStringList& ledgers,
                                      bool force_company)
{
    const QString company_text = m_company->currentText();
    m_company->clear();
    m_company->addItems(companies);
    m_company->setEditText(company_text);
    if (!companies.isEmpty() &&
        (force_company || company_text.trimmed().isEmpty() || company_text == QStringLiteral("My Company")))
        m_company->setEditText(companies.first());

    if (!ledgers.isEmpty()) {
        m_tally_ledgers = ledgers;
        if (m_purchase_invoice_form)
            m_purchase_invoice_form->set_ledgers(ledgers);
        const QList<std::pair<QComboBox*, QString>> fields = {
            {m_bank_ledger, QStringLiteral("bank")},
            {m_counter_ledger, QStringLiteral("suspense")},
            {m_cash_ledger, QStringLiteral("cash")},
        };
        for (const auto& [box, keyword] : fields) {
            const QString text = box->currentText();
            box->clear();
            box->addItems(ledgers);
            box->setEditText(_prefer_ledger_value(text, ledgers, {keyword}));
        }
    }
    company_changed();
    set_status(QStringLiteral("Loaded %1 companies and %2 ledgers from TallyPrime.")
                   .arg(companies.size())
                   .arg(ledgers.size()));
}

} // namespace app
