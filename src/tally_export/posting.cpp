// Posting engine: the rows go to TallyPrime in batches, one request each;
// TallyPrime's counts are read back from every answer, and every request,
// answer and a plain-text summary land in the diagnostics folder so that a
// failed or partial posting can be traced.
#include "tally_export/internal.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <limits>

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
        return value > std::numeric_limits<qint64>::max() - sum ? std::numeric_limits<qint64>::max() : sum + value;
    };
    qint64 created = 0;
    qint64 errors = 0;
    for (auto it = created_pattern().globalMatch(text); it.hasNext();)
        created = add(created, it.next().captured(1).toLongLong());
    for (auto it = errors_pattern().globalMatch(text); it.hasNext();)
        errors = add(errors, it.next().captured(1).toLongLong());
    return {created, errors};
}

QString _write_diagnostic(const QString& directory, const QString& file_name, const QString& content,
                          QStringList& warnings)
{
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
    if (file.write(bytes) != bytes.size() || !file.flush())
        warnings.append(QStringLiteral("%1: %2").arg(path, file.errorString()));
    return path;
}

QString _posting_summary(const Transactions& rows, const QStringList& batch_lines, const QString& combined_response)
{
    const auto [created, errors] = _tally_import_totals(combined_response);
    QStringList lines = {
        QStringLiteral("Corvane PDF to Tally - Posting Summary"),
        QStringLiteral("Selected rows: %1").arg(rows.size()),
        QStringLiteral("Tally created: %1").arg(created),
        QStringLiteral("Tally errors: %1").arg(errors),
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

PostingResult post_to_tally(const Transactions& rows, const PostingSettings& settings,
                            const PostingCallbacks& callbacks)
{
    const QString company = settings.company.trimmed();
    const QString bank_ledger = settings.bank_ledger.trimmed();
    const QString counter_ledger = trimmed_or(settings.counter_ledger, QStringLiteral("Suspense"));
    const QString cash_ledger = trimmed_or(settings.cash_ledger, QStringLiteral("Cash"));
    const auto progress = [&](int posted, int total, const QString& label) {
        if (callbacks.progress)
            callbacks.progress(posted, total, label);
    };
    const auto status = [&](const QString& text) {
        if (callbacks.status)
            callbacks.status(text);
    };

    // The engine's own copy: building a batch normalises its dates, and the
    // summary reports the dates as they were sent.
    Transactions work = rows;
    const int total = static_cast<int>(work.size());
    const QString directory = settings.diagnostic_dir;

    PostingResult result;
    result.total = total;
    result.diagnostic_dir = QDir(directory).absolutePath();
    QStringList batch_lines;
    QStringList combined_parts;
    QStringList requests;
    int posted = 0;

    const auto finish_files = [&]() {
        result.combined_response = combined_parts.join(QStringLiteral("\n\n"));
        const QString summary = _posting_summary(work, batch_lines, result.combined_response);
        result.summary_path =
            _write_diagnostic(directory, QStringLiteral("tally_last_posting_summary.txt"), summary, result.warnings);
        result.request_path = _write_diagnostic(directory, QStringLiteral("tally_last_request.xml"),
                                                requests.join(QStringLiteral("\n\n")), result.warnings);
        result.response_path = _write_diagnostic(directory, QStringLiteral("tally_last_response.xml"),
                                                 result.combined_response, result.warnings);
    };

    progress(0, total, QStringLiteral("Preparing"));
    for (int start = 0, batch = 1; start < total; start += TALLY_POST_BATCH_SIZE, ++batch) {
        const int first = start + 1;
        const int last = qMin(start + TALLY_POST_BATCH_SIZE, total);
        const QString number = batch_number(batch);
        status(QStringLiteral("Sending batch %1: rows %2-%3 of %4...").arg(batch).arg(first).arg(last).arg(total));
        progress(first - 1, total, QStringLiteral("Sending"));

        Transactions batch_rows(work.begin() + start, work.begin() + last);
        QString request;
        try {
            // Positions restart at 1 in every batch.
            request = tally_xml(batch_rows, company, bank_ledger, counter_ledger, settings.contra_narration_items,
                                cash_ledger);
        } catch (const std::exception& error) {
            result.failed = true;
            result.error = QString::fromStdString(error.what());
            result.posted = posted;
            return result;
        }
        for (int i = start; i < last; ++i)
            work[i].date = batch_rows[i - start].date;
        const QString first_date = work[start].date;
        const QString last_date = work[last - 1].date;
        const QString batch_request_path = _write_diagnostic(
            directory, QStringLiteral("tally_last_request_batch_%1.xml").arg(number), request, result.warnings);
        requests.append(request);
        ++result.batches;

        QString response;
        try {
            response = send_to_tally(request, settings.host, settings.port, settings.timeout);
        } catch (const std::exception& error) {
            const QString line = QStringLiteral("Batch %1 failed before Tally returned a response: rows %2-%3, "
                                                "dates %4 to %5. %6")
                                     .arg(number, QString::number(first), QString::number(last), first_date,
                                          last_date, QString::fromStdString(error.what()));
            batch_lines.append(line);
            combined_parts.append(
                QStringLiteral("--- Batch %1 (%2-%3) FAILED ---\n").arg(batch).arg(first).arg(last) + line);
            finish_files();
            progress(posted, total, QStringLiteral("Stopped"));
            result.failed = true;
            result.posted = posted;
            result.error = line +
                           QStringLiteral("\n\nConfirmed posted before this failure: %1/%2 vouchers.")
                               .arg(posted)
                               .arg(total) +
                           QStringLiteral("\n\nSaved request:\n") + batch_request_path +
                           QStringLiteral("\n\nSaved posting summary:\n") + result.summary_path +
                           QStringLiteral("\n\nSaved combined request:\n") + result.request_path +
                           QStringLiteral("\n\nSaved combined response:\n") + result.response_path;
            return result;
        }

        _write_diagnostic(directory, QStringLiteral("tally_last_response_batch_%1.xml").arg(number), response,
                          result.warnings);
        const auto [created, errors] = _tally_import_counts(response);
        posted = static_cast<int>(std::min<qint64>(qint64(posted) + created, std::numeric_limits<int>::max()));
        progress(posted, total, QStringLiteral("Posted"));
        batch_lines.append(QStringLiteral("Batch %1: rows %2-%3, dates %4 to %5, Tally created %6, errors %7")
                               .arg(number, QString::number(first), QString::number(last), first_date, last_date,
                                    QString::number(created), QString::number(errors)));
        combined_parts.append(QStringLiteral("--- Batch %1 (%2-%3) ---\n").arg(batch).arg(first).arg(last) +
                              response);
        if (tally_response_has_error(response)) {
            // An answer with import errors never stops the posting.
            result.tally_errors = true;
            result.warnings.append(
                QStringLiteral("Batch %1 returned Tally import errors; continuing with remaining batches.")
                    .arg(number));
        }
        if (last < total) {
            progress(posted, total, QStringLiteral("Waiting"));
            QThread::msleep(static_cast<unsigned long>(qMax(settings.batch_pause_ms, 0)));
        }
    }
    finish_files();
    result.posted = posted;
    return result;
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
            ? QStringLiteral("TallyPrime returned an empty response. Keep TallyPrime open on Gateway/normal screen, "
                             "then try again.")
            : result.combined_response;
    const QString summary_note = QStringLiteral("\n\nSaved posting summary:\n") + result.summary_path;
    const QString batch_note = QStringLiteral("\n\nPosted in %1 batch(es), max %2 entries per batch.")
                                   .arg(result.batches)
                                   .arg(result.batch_size);
    QString warning_note;
    if (!result.warnings.isEmpty())
        warning_note = QStringLiteral("\n\nDiagnostic save warning:\n") + result.warnings.mid(0, 3).join(QLatin1Char('\n'));

    if (tally_response_has_error(report_text)) {
        report.kind = PostingReport::Kind::ImportErrors;
        report.title = QStringLiteral("Tally response");
        report.text = report_text.left(2000) + QStringLiteral("\n\nDiagnostic folder:\n") + result.diagnostic_dir +
                      QStringLiteral("\n\nSaved full request:\n") + result.request_path +
                      QStringLiteral("\n\nSaved full response:\n") + result.response_path + summary_note +
                      batch_note + warning_note;
        report.status = QStringLiteral("TallyPrime returned an import error. See %1.").arg(result.diagnostic_dir);
        return report;
    }
    report.kind = PostingReport::Kind::Complete;
    report.title = QStringLiteral("Tally transfer complete");
    report.text = QStringLiteral("Entries were sent to TallyPrime. Check Tally import statistics.") +
                  QStringLiteral("\n\nDiagnostic folder:\n") + result.diagnostic_dir + summary_note + batch_note +
                  warning_note;
    report.status = QStringLiteral("Entries sent to TallyPrime.");
    report.created =
        static_cast<int>(std::min<qint64>(_tally_import_totals(report_text).first, std::numeric_limits<int>::max()));
    return report;
}

} // namespace tally_export
