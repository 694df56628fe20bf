// Posting engine: the rows go to TallyPrime in batches, one request each;
// TallyPrime's counts are read back from every answer, and every request,
// answer and a plain-text summary land in the diagnostics folder so that a
// failed or partial posting can be traced.
#include "internal.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace tally_export {

namespace {

const QRegularExpression& created_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("<CREATED>\\s*([0-9]+)\\s*</CREATED>"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& errors_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("<ERRORS>\\s*([0-9]+)\\s*</ERRORS>"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// TallyPrime's refusal of a voucher whose GUID it holds, in the raw answer:
// the voucher is in the books already, which is what the user wanted.
const QRegularExpression& known_guid_pattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(
            "<LINEERROR>\\s*A voucher with GUID (?:'|&apos;|&#x27;|&#39;)[^<]*?(?:'|&apos;|&#x27;|&#39;) "
            "already exists\\.?\\s*</LINEERROR>"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The same refusal as the text of a LINEERROR element.
bool is_known_guid_refusal(const QString& line_error)
{
    static const QRegularExpression pattern(QStringLiteral("^A voucher with GUID '.*' already exists\\.?$"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(line_error).hasMatch();
}

// A count as an answer writes it: digits only, else none.
std::optional<qint64> count_text(const QString& text)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString describe_row(int position, const Transaction& row)
{
    const bool debit = row.debit != 0;
    QString text = QStringLiteral("Row %1: %2, %3 %4")
                       .arg(QString::number(position), row.date,
                            debit ? QStringLiteral("debit") : QStringLiteral("credit"),
                            _amount(std::fabs(debit ? row.debit : row.credit)));
    if (!row.reference.trimmed().isEmpty())
        text += QStringLiteral(", ref ") + row.reference.trimmed();
    return text;
}

QString batch_number(int batch)
{
    return QStringLiteral("%1").arg(batch, 3, 10, QLatin1Char('0'));
}

QString trimmed_or(const QString& text, const QString& fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

} // namespace

std::pair<qint64, qint64> _tally_import_counts(const QString& response)
{
    if (response.isEmpty())
        return {0, 0};
    const QRegularExpressionMatch created = created_pattern().match(response);
    const QRegularExpressionMatch errors = errors_pattern().match(response);
    return {created.hasMatch() ? created.captured(1).toLongLong() : 0,
            errors.hasMatch() ? errors.captured(1).toLongLong() : 0};
}

std::pair<qint64, qint64> _tally_import_totals(const QString& text)
{
    // The numbers come from the peer: their sum stops at the largest count
    // rather than overflowing.
    const auto add = [](qint64 sum, qint64 value) {
        return value > std::numeric_limits<qint64>::max() - sum ? std::numeric_limits<qint64>::max()
                                                                : sum + value;
    };
    qint64 created = 0;
    qint64 errors = 0;
    for (auto it = created_pattern().globalMatch(text); it.hasNext();)
        created = add(created, it.next().captured(1).toLongLong());
    for (auto it = errors_pattern().globalMatch(text); it.hasNext();)
        errors = add(errors, it.next().captured(1).toLongLong());
    return {created, errors};
}

ImportVerdict _import_verdict(const QString& response)
{
    ImportVerdict verdict;
    const auto elements = _parse_xml(response);
    verdict.readable = elements.has_value();
    if (!verdict.readable)
        return verdict;
    // The first CREATED, ERRORS and ALTERED elements that hold a number.
    std::optional<qint64> created;
    std::optional<qint64> errors;
    std::optional<qint64> altered;
    bool other_line_error = false;
    for (const XmlElement& element : *elements) {
        const auto take = [&element](QLatin1String tag, std::optional<qint64>& count) {
            if (!count && element.tag.compare(tag, Qt::CaseInsensitive) == 0)
                count = count_text(element.text);
        };
        take(QLatin1String("CREATED"), created);
        take(QLatin1String("ERRORS"), errors);
        take(QLatin1String("ALTERED"), altered);
    }
    for (const QString& line_error : _line_error_texts(*elements)) {
        ++verdict.line_errors;
        if (is_known_guid_refusal(line_error))
            ++verdict.already_posted;
        else
            other_line_error = true;
    }
    verdict.created = created.value_or(0);
    verdict.errors = errors.value_or(0);
    verdict.altered = qMin<qint64>(altered.value_or(0), std::numeric_limits<int>::max());
    // "ERROR:" anywhere else in the answer (a message outside the counts) is
    // an error too.
    verdict.has_import_errors =
        other_line_error ||
        _without_known_guid_refusals(response).contains(QLatin1String("ERROR:"), Qt::CaseInsensitive) ||
        verdict.errors > verdict.already_posted;
    return verdict;
}

QString _unconfirmed_reason(const ImportVerdict& verdict, qint64 sent, QStringView what)
{
    if (!verdict.readable)
        return QStringLiteral("TallyPrime's answer is not readable XML.");
    return QStringLiteral(
               "TallyPrime's answer accounts for %1 of the %2 %3 sent (created %4, altered %5, errors %6).")
        .arg(verdict.accounted())
        .arg(sent)
        .arg(what)
        .arg(verdict.created)
        .arg(verdict.altered)
        .arg(qMax(verdict.errors, verdict.line_errors));
}

QString _without_known_guid_refusals(const QString& text)
{
    QString rest = text;
    rest.remove(known_guid_pattern());
    return rest;
}

QList<bool> _rows_in_tally(const Transactions& rows, const std::vector<ExistingVoucher>& existing)
{
    struct Key
    {
        QString date;
        qint64 paise = 0;
        QString reference;
    };
    QList<bool> found(static_cast<qsizetype>(rows.size()), false);
    std::vector<bool> used(existing.size(), false);
    std::vector<std::optional<Key>> keys;
    for (const Transaction& row : rows) {
        try {
            // The bank ledger's amount: money out credits the bank (positive).
            const double amount = row.debit != 0 ? std::fabs(row.debit) : -std::fabs(row.credit);
            keys.push_back(Key{tally_date(row.date), std::llround(amount * 100.0), row.reference.trimmed()});
        } catch (const InvalidDateError&) {
            keys.emplace_back();
        }
    }
    // Rows whose reference TallyPrime holds too are matched first, so that a
    // row without one does not take the voucher that a referenced row needs.
    for (const bool by_reference : {true, false}) {
        for (std::size_t r = 0; r < keys.size(); ++r) {
            if (!keys[r] || found[static_cast<qsizetype>(r)])
                continue;
            const Key& key = *keys[r];
            for (std::size_t v = 0; v < existing.size(); ++v) {
                const ExistingVoucher& voucher = existing[v];
                if (used[v] || voucher.date != key.date || voucher.bank_paise != key.paise)
                    continue;
                const bool both = !key.reference.isEmpty() && !voucher.reference.isEmpty();
                if (by_reference ? !(both && voucher.reference == key.reference)
                                 : (both && voucher.reference != key.reference))
                    continue;
                used[v] = true;
                found[static_cast<qsizetype>(r)] = true;
                break;
            }
        }
    }
    return found;
}

QString _write_diagnostic(const QString& directory, const QString& file_name, const QString& content,
                          QStringList& warnings, bool* saved)
{
    if (saved)
        *saved = false;
    const QDir dir(directory);
    const QString path = dir.absoluteFilePath(file_name);
    if (!QDir().mkpath(dir.absolutePath())) {
        warnings.append(QStringLiteral("%1: Could not create the folder %2").arg(path, dir.absolutePath()));
        return path;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        warnings.append(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return path;
    }
    const QByteArray bytes = content.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        warnings.append(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return path;
    }
    if (saved)
        *saved = true;
    return path;
}

QString _posting_summary(const Transactions& rows, const QStringList& batch_lines,
                         const QString& combined_response, qint64 already_posted, int skipped_existing)
{
    const auto [created, errors] = _tally_import_totals(combined_response);
    QStringList lines = {
        QStringLiteral("Corvane PDF to Tally - Posting Summary"),
        QStringLiteral("Selected rows: %1").arg(rows.size()),
    };
    if (skipped_existing > 0)
        lines.append(QStringLiteral("%1 already in TallyPrime, skipped").arg(skipped_existing));
    if (already_posted > 0)
        lines.append(QStringLiteral("Tally already posted: %1").arg(already_posted));
    lines += QStringList{
        QStringLiteral("Tally created: %1").arg(created),
        QStringLiteral("Tally errors: %1").arg(qMax<qint64>(errors - already_posted, 0)),
        QStringLiteral("First transaction date: %1").arg(rows.empty() ? QString() : rows.front().date),
        QStringLiteral("Last transaction date: %1").arg(rows.empty() ? QString() : rows.back().date),
        QString(),
    };
    lines += batch_lines;
    return lines.join(QLatin1Char('\n'));
}

std::pair<Transactions, QList<int>> postable_transactions(const Transactions& rows)
{
    Transactions postable;
    QList<int> skipped;
    int position = 0;
    for (const Transaction& row : rows) {
        ++position;
        if (row.debit != 0 || row.credit != 0)
            postable.push_back(row);
        else
            skipped.append(position);
    }
    return {postable, skipped};
}

QString post_progress_text(int posted, int total, const QString& label, double* percent)
{
    total = qMax(total, 0);
    posted = total == 0 ? 0 : qBound(0, posted, total);
    if (percent)
        *percent = total == 0 ? 0.0 : posted * 100.0 / total;
    if (total == 0)
        return QString();
    const QString counts = QStringLiteral("%1/%2 vouchers").arg(posted).arg(total);
    return label.isEmpty() ? counts : label + QStringLiteral(": ") + counts;
}

namespace {

// One run of the posting engine: the rows not yet in TallyPrime sent batch by
// batch, each batch's answer read before the next goes, and the files that
// let the user see what was sent and answered.
class Posting
{
  public:
    Posting(const Transactions& rows, const PostingSettings& settings, const PostingCallbacks& callbacks)
        : m_settings(settings), m_callbacks(callbacks), m_company(settings.company.trimmed()),
          m_bank_ledger(settings.bank_ledger.trimmed()),
          m_counter_ledger(trimmed_or(settings.counter_ledger, QStringLiteral("Suspense"))),
          m_cash_ledger(trimmed_or(settings.cash_ledger, QStringLiteral("Cash"))),
          m_directory(settings.diagnostic_dir), m_selected(rows)
    {
        // The engine's own copy: building a batch normalises its dates, and
        // the summary reports the dates as they were sent.
        normalize_transaction_dates(m_selected);
        m_result.diagnostic_dir = QDir(m_directory).absolutePath();
    }

    PostingResult run()
    {
        // A voucher's GUID counts its occurrence among alike rows of the
        // whole list, so it does not depend on which batch the row lands in.
        const QList<int> selected_occurrences = _content_occurrences(m_selected);
        QList<bool> in_tally(static_cast<qsizetype>(m_selected.size()), false);
        if (m_settings.skip_rows_in_tally && !m_selected.empty() && !read_rows_in_tally(in_tally))
            return m_result;
        for (qsizetype i = 0; i < in_tally.size(); ++i) {
            if (in_tally[i]) {
                m_result.skipped_rows.append(
                    describe_row(static_cast<int>(i + 1), m_selected[static_cast<std::size_t>(i)]));
                continue;
            }
            m_work.push_back(m_selected[static_cast<std::size_t>(i)]);
            m_occurrences.append(selected_occurrences[i]);
        }
        m_total = static_cast<int>(m_work.size());
        m_result.total = m_total;

        progress(0, m_total, QStringLiteral("Preparing"));
        for (int start = 0, batch = 1; start < m_total; start += TALLY_POST_BATCH_SIZE, ++batch) {
            if (!send_batch(batch, start, qMin(start + TALLY_POST_BATCH_SIZE, m_total)))
                return m_result;
        }
        finish_files();
        m_result.posted = m_posted;
        return m_result;
    }

  private:
    void progress(int posted, int total, const QString& label) const
    {
        if (m_callbacks.progress)
            m_callbacks.progress(posted, total, label);
    }
    void status(const QString& text) const
    {
        if (m_callbacks.status)
            m_callbacks.status(text);
    }

    // Marks the rows TallyPrime holds already, which are not sent again: a
    // statement imported twice, or a month posted and then the quarter
    // holding it. False (the result set to a failure) when the list cannot be
    // read: without it, sending could post a statement a second time.
    bool read_rows_in_tally(QList<bool>& in_tally)
    {
        status(QStringLiteral("Reading the vouchers of %1 already in TallyPrime...").arg(m_bank_ledger));
        QStringList dates;
        for (const Transaction& row : m_selected) {
            try {
                dates.append(tally_date(row.date));
            } catch (const InvalidDateError&) {
            }
        }
        std::sort(dates.begin(), dates.end());
        QString problem;
        if (!dates.isEmpty()) {
            const QString request = _bank_vouchers_xml(m_company, m_bank_ledger, dates.front(), dates.back());
            try {
                const QString response =
                    send_to_tally(request, m_settings.host, m_settings.port, m_settings.timeout);
                if (const auto existing = _parse_bank_vouchers(response, m_bank_ledger, &problem))
                    in_tally = _rows_in_tally(m_selected, *existing);
            } catch (const std::exception& error) {
                problem = QString::fromStdString(error.what());
            }
        }
        if (problem.isEmpty())
            return true;
        m_result.failed = true;
        m_result.total = static_cast<int>(m_selected.size());
        m_result.error =
            QStringLiteral("Could not read the vouchers already in TallyPrime, so nothing was sent. ") +
            problem;
        if (!m_result.warnings.isEmpty())
            m_result.error += QStringLiteral("\n\nDiagnostic save warning:\n") +
                              m_result.warnings.mid(0, 3).join(QLatin1Char('\n'));
        progress(0, m_result.total, QStringLiteral("Stopped"));
        return false;
    }

    // Sends rows [start, last) as batch `batch`; false when the posting
    // stops there (the result says why).
    bool send_batch(int batch, int start, int last)
    {
        const int first = start + 1;
        const QString number = batch_number(batch);
        status(QStringLiteral("Sending batch %1: rows %2-%3 of %4...")
                   .arg(batch)
                   .arg(first)
                   .arg(last)
                   .arg(m_total));
        progress(first - 1, m_total, QStringLiteral("Sending"));

        Transactions batch_rows(m_work.begin() + start, m_work.begin() + last);
        QString request;
        try {
            // Positions (and so the fallback references) restart at 1 in
            // every batch; the GUIDs come from the whole list.
            request = _tally_xml(batch_rows, m_company, m_bank_ledger, m_counter_ledger,
                                 m_settings.contra_narration_items, m_cash_ledger,
                                 m_occurrences.mid(start, last - start), m_settings.contra_ledgers);
        } catch (const std::exception& error) {
            m_result.failed = true;
            m_result.error = QString::fromStdString(error.what());
            m_result.posted = m_posted;
            return false;
        }
        for (int i = start; i < last; ++i)
            m_work[i].date = batch_rows[i - start].date;
        const QString first_date = m_work[start].date;
        const QString last_date = m_work[last - 1].date;
        bool request_saved = false;
        const QString request_path =
            _write_diagnostic(m_directory, QStringLiteral("tally_last_request_batch_%1.xml").arg(number),
                              request, m_result.warnings, &request_saved);
        m_requests.append(request);
        ++m_result.batches;
        const QString range = QStringLiteral("rows %1-%2, dates %3 to %4")
                                  .arg(QString::number(first), QString::number(last), first_date, last_date);
        const QString failed_heading =
            QStringLiteral("--- Batch %1 (%2-%3) FAILED ---\n").arg(batch).arg(first).arg(last);

        QString response;
        try {
            response = send_to_tally(request, m_settings.host, m_settings.port, m_settings.timeout);
        } catch (const TallyConnectError& error) {
            const QString line = QStringLiteral("Batch %1 failed before Tally returned a response: %2. %3")
                                     .arg(number, range, QString::fromStdString(error.what()));
            m_batch_lines.append(line);
            m_combined_parts.append(failed_heading + line);
            stop(line, request_path, request_saved);
            return false;
        } catch (const std::exception& error) {
            // The request went out and its answer was lost: TallyPrime may
            // have imported it. The next run's read-back finds what it holds.
            const QString line =
                QStringLiteral("Batch %1 sent, not confirmed: may be in TallyPrime; run again to "
                               "reconcile (%2). %3")
                    .arg(number, range, QString::fromStdString(error.what()));
            m_batch_lines.append(line);
            m_combined_parts.append(failed_heading + line);
            stop(line, request_path, request_saved);
            return false;
        }

        _write_diagnostic(m_directory, QStringLiteral("tally_last_response_batch_%1.xml").arg(number),
                          response, m_result.warnings);
        const ImportVerdict verdict = _import_verdict(response);
        const int sent = last - start;
        if (!verdict.readable || verdict.accounted() < sent) {
            // An answer that does not account for every voucher sent is no
            // confirmation: stop, as if the answer had never come.
            const QString reason = _unconfirmed_reason(verdict, sent, u"vouchers");
            if (verdict.readable)
                m_posted = static_cast<int>(
                    std::min<qint64>(qint64(m_posted) + verdict.created, std::numeric_limits<int>::max()));
            const QString line =
                QStringLiteral("Batch %1 was not confirmed by Tally: %2. %3").arg(number, range, reason);
            m_batch_lines.append(line);
            m_combined_parts.append(failed_heading + line + QLatin1Char('\n') + response);
            stop(line, request_path, request_saved);
            return false;
        }
        m_posted = static_cast<int>(
            std::min<qint64>(qint64(m_posted) + verdict.created, std::numeric_limits<int>::max()));
        m_result.already_posted = static_cast<int>(std::min<qint64>(
            qint64(m_result.already_posted) + verdict.already_posted, std::numeric_limits<int>::max()));
        progress(m_posted, m_total, QStringLiteral("Posted"));
        QString batch_line =
            QStringLiteral("Batch %1: %2, Tally created %3, errors %4")
                .arg(number, range, QString::number(verdict.created),
                     QString::number(qMax<qint64>(verdict.errors - verdict.already_posted, 0)));
        if (verdict.already_posted > 0)
            batch_line += QStringLiteral(", already posted %1").arg(verdict.already_posted);
        m_batch_lines.append(batch_line);
        m_combined_parts.append(QStringLiteral("--- Batch %1 (%2-%3) ---\n").arg(batch).arg(first).arg(last) +
                                response);
        if (verdict.has_import_errors) {
            // An answer with import errors never stops the posting.
            m_result.tally_errors = true;
            m_result.warnings.append(
                QStringLiteral("Batch %1 returned Tally import errors; continuing with remaining batches.")
                    .arg(number));
        }
        if (last < m_total) {
            progress(m_posted, m_total, QStringLiteral("Waiting"));
            QThread::msleep(static_cast<unsigned long>(qMax(m_settings.batch_pause_ms, 0)));
        }
        return true;
    }

    void finish_files()
    {
        m_result.combined_response = m_combined_parts.join(QStringLiteral("\n\n"));
        const QString summary =
            _posting_summary(m_selected, m_batch_lines, m_result.combined_response, m_result.already_posted,
                             static_cast<int>(m_result.skipped_rows.size()));
        m_result.summary_path =
            _write_diagnostic(m_directory, QStringLiteral("tally_last_posting_summary.txt"), summary,
                              m_result.warnings, &m_result.summary_saved);
        m_result.request_path = _write_diagnostic(m_directory, QStringLiteral("tally_last_request.xml"),
                                                  m_requests.join(QStringLiteral("\n\n")), m_result.warnings,
                                                  &m_result.request_saved);
        m_result.response_path =
            _write_diagnostic(m_directory, QStringLiteral("tally_last_response.xml"),
                              m_result.combined_response, m_result.warnings, &m_result.response_saved);
    }

    // The result of a posting that stopped at `line`.
    void stop(const QString& line, const QString& batch_request_path, bool batch_request_saved)
    {
        // A note names a file as saved only when it was.
        const auto saved_note = [](const QString& what, const QString& path, bool saved) {
            return (saved ? QStringLiteral("\n\nSaved %1:\n") : QStringLiteral("\n\nCould not save %1:\n"))
                       .arg(what) +
                   path;
        };
        finish_files();
        progress(m_posted, m_total, QStringLiteral("Stopped"));
        m_result.failed = true;
        m_result.posted = m_posted;
        m_result.error =
            line +
            QStringLiteral("\n\nConfirmed posted before this failure: %1/%2 vouchers.")
                .arg(m_posted)
                .arg(m_total) +
            saved_note(QStringLiteral("request"), batch_request_path, batch_request_saved) +
            saved_note(QStringLiteral("posting summary"), m_result.summary_path, m_result.summary_saved) +
            saved_note(QStringLiteral("combined request"), m_result.request_path, m_result.request_saved) +
            saved_note(QStringLiteral("combined response"), m_result.response_path, m_result.response_saved);
        if (!m_result.skipped_rows.isEmpty())
            m_result.error +=
                QStringLiteral("\n\n%1 already in TallyPrime, skipped.").arg(m_result.skipped_rows.size());
        if (!m_result.warnings.isEmpty())
            m_result.error += QStringLiteral("\n\nDiagnostic save warning:\n") +
                              m_result.warnings.mid(0, 3).join(QLatin1Char('\n'));
    }

    const PostingSettings& m_settings;
    const PostingCallbacks& m_callbacks;
    const QString m_company;
    const QString m_bank_ledger;
    const QString m_counter_ledger;
    const QString m_cash_ledger;
    const QString m_directory;
    Transactions m_selected;
    Transactions m_work; // the rows sent, in order
    QList<int> m_occurrences;
    int m_total = 0;
    int m_posted = 0;
    QStringList m_batch_lines;
    QStringList m_combined_parts;
    QStringList m_requests;
    PostingResult m_result;
};

} // namespace

PostingResult post_to_tally(const Transactions& rows, const PostingSettings& settings,
                            const PostingCallbacks& callbacks)
{
    return Posting(rows, settings, callbacks).run();
}

PostingReport posting_report(const PostingResult& result)
{
    PostingReport report;
    if (result.failed) {
        report.kind = PostingReport::Kind::Failed;
        report.title = QStringLiteral("Tally transfer failed");
        report.text = result.error;
        report.status = QStringLiteral("Tally transfer failed.");
        return report;
    }
    const QString report_text =
        result.combined_response.isEmpty()
            ? QStringLiteral(
                  "TallyPrime returned an empty response. Keep TallyPrime open on Gateway/normal screen, "
                  "then try again.")
            : result.combined_response;
    const QString summary_note =
        (result.summary_saved ? QStringLiteral("\n\nSaved posting summary:\n")
                              : QStringLiteral("\n\nCould not save posting summary:\n")) +
        result.summary_path;
    QString batch_note = QStringLiteral("\n\nPosted in %1 batch(es), max %2 entries per batch.")
                             .arg(result.batches)
                             .arg(result.batch_size);
    // What was not created because it was there already, told apart from
    // what failed.
    if (!result.skipped_rows.isEmpty())
        batch_note +=
            QStringLiteral("\n\n%1 already in TallyPrime, skipped:\n").arg(result.skipped_rows.size()) +
            result.skipped_rows.mid(0, 10).join(QLatin1Char('\n')) +
            (result.skipped_rows.size() > 10
                 ? QStringLiteral("\n...and %1 more.").arg(result.skipped_rows.size() - 10)
                 : QString());
    if (result.already_posted > 0)
        batch_note += QStringLiteral("\n\n%1 already posted: TallyPrime holds their vouchers (same GUID).")
                          .arg(result.already_posted);
    QString warning_note;
    if (!result.warnings.isEmpty())
        warning_note = QStringLiteral("\n\nDiagnostic save warning:\n") +
                       result.warnings.mid(0, 3).join(QLatin1Char('\n'));

    if (tally_response_has_error(_without_known_guid_refusals(report_text))) {
        report.kind = PostingReport::Kind::ImportErrors;
        report.title = QStringLiteral("Tally response");
        report.text = report_text.left(2000) + QStringLiteral("\n\nDiagnostic folder:\n") +
                      result.diagnostic_dir +
                      (result.request_saved ? QStringLiteral("\n\nSaved full request:\n")
                                            : QStringLiteral("\n\nCould not save full request:\n")) +
                      result.request_path +
                      (result.response_saved ? QStringLiteral("\n\nSaved full response:\n")
                                             : QStringLiteral("\n\nCould not save full response:\n")) +
                      result.response_path + summary_note + batch_note + warning_note;
        report.status =
            QStringLiteral("TallyPrime returned an import error. See %1.").arg(result.diagnostic_dir);
        return report;
    }
    report.kind = PostingReport::Kind::Complete;
    report.title = QStringLiteral("Tally transfer complete");
    report.text = (result.batches > 0 || result.skipped_rows.isEmpty()
                       ? QStringLiteral("Entries were sent to TallyPrime. Check Tally import statistics.")
                       : QStringLiteral("Nothing was sent: every row is already in TallyPrime.")) +
                  QStringLiteral("\n\nDiagnostic folder:\n") + result.diagnostic_dir + summary_note +
                  batch_note + warning_note;
    report.status = QStringLiteral("Entries sent to TallyPrime.");
    report.created = static_cast<int>(
        std::min<qint64>(_tally_import_totals(report_text).first, std::numeric_limits<int>::max()));
    return report;
}

} // namespace tally_export
