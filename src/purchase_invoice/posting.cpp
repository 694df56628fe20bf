// Posting purchase invoices: every master the vouchers need, one small
// request per master (masters TallyPrime holds already are skipped), then
// all vouchers in one request, with every request and answer written to the
// diagnostics folder.
#include "purchase_invoice/internal.h"

#include "tally_export/internal.h"

#include <QRegularExpression>
#include <QSet>

namespace purchase_invoice {

namespace {

QString message_of(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

bool _is_duplicate_master_only_response(const QString& response)
{
    static const QRegularExpression line_error(QStringLiteral("<LINEERROR>(.*?)</LINEERROR>"),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::DotMatchesEverythingOption);
    QStringList texts;
    for (auto it = line_error.globalMatch(response); it.hasNext();) {
        const QString text = it.next().captured(1).trimmed();
        if (!text.isEmpty())
            texts.append(text);
    }
    if (texts.isEmpty())
        return false;
    for (const QString& text : texts) {
        const QString folded = tally_export::_case_fold(text);
        if (!folded.contains(u"duplicate original name") && !folded.contains(u"already exists") &&
            !folded.contains(u"name already exists"))
            return false;
    }
    return true;
}

QString _safe_label(const QString& label)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]+"));
    QString safe = label;
    safe.replace(unsafe, QStringLiteral("_"));
    while (safe.startsWith(QLatin1Char('_')))
        safe.remove(0, 1);
    while (safe.endsWith(QLatin1Char('_')))
        safe.chop(1);
    safe = safe.left(50);
    return safe.isEmpty() ? QStringLiteral("master") : safe;
}

QList<std::pair<QString, QString>> _purchase_master_steps(const PurchaseInvoices& rows,
                                                          const PurchasePostingSettings& settings)
{
    const QString purchase_ledger =
        settings.purchase_ledger.trimmed().isEmpty() ? DEFAULT_PURCHASE_LEDGER.toString() : settings.purchase_ledger.trimmed();
    const QString party_ledger = settings.party_ledger.trimmed();
    const auto document = [&](const PurchaseInvoices& some, const MasterKinds& kinds) {
        return purchase_invoice_masters_xml(some, settings.company, purchase_ledger, party_ledger, kinds);
    };
    QList<std::pair<QString, QString>> steps;
    QSet<QString> seen;
    for (const PurchaseInvoice& row : rows) {
        if (row.item_name.isEmpty())
            continue;
        const QString unit = (row.unit.isEmpty() ? QStringLiteral("Nos") : row.unit).trimmed();
        if (!seen.contains(unit)) {
            seen.insert(unit);
            steps.append({QStringLiteral("unit_") + unit, document({row}, MasterKinds::only_units())});
        }
    }
    steps.append({QStringLiteral("stock_group"), document({}, MasterKinds::only_stock_group())});
    seen.clear();
    for (const PurchaseInvoice& row : rows) {
        const QString name = row.item_name.trimmed();
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            steps.append({QStringLiteral("item_") + name, document({row}, MasterKinds::only_items())});
        }
    }
    steps.append({QStringLiteral("purchase_ledger"), document({}, MasterKinds::only_ledger())});
    seen.clear();
    for (const PurchaseInvoice& row : rows) {
        const QString party = _party_name(row, party_ledger);
        if (!party.isEmpty() && !seen.contains(party)) {
            seen.insert(party);
            steps.append({QStringLiteral("party_ledger_") + party, document({row}, MasterKinds::only_party_ledgers())});
        }
    }
    return steps;
}

PurchasePostingResult post_purchase_invoices(const PurchaseInvoices& rows, const PurchasePostingSettings& settings,
                                             const PurchasePostingCallbacks& callbacks)
{
    PurchasePostingResult result;
    result.rows = static_cast<int>(rows.size());
    const auto progress = [&](int posted, const QString& label) {
        if (callbacks.progress)
            callbacks.progress(posted, result.rows, label);
    };
    const auto status = [&](const QString& text) {
        if (callbacks.status)
            callbacks.status(text);
    };
    const auto fail = [&](const QString& error) {
        result.failed = true;
        result.error = error;
        progress(0, QStringLiteral("Failed"));
        return result;
    };
    const QString purchase_ledger =
        settings.purchase_ledger.trimmed().isEmpty() ? DEFAULT_PURCHASE_LEDGER.toString() : settings.purchase_ledger.trimmed();

    progress(0, QStringLiteral("Preparing"));
    // The vouchers first: a row without a date fails before anything is sent.
    QString vouchers;
    try {
        vouchers = purchase_invoice_xml(rows, settings.company, settings.party_ledger.trimmed(), purchase_ledger,
                                        settings.cgst_ledger.trimmed(), settings.sgst_ledger.trimmed(),
                                        settings.igst_ledger.trimmed());
    } catch (const std::exception& error) {
        return fail(message_of(error));
    }

    const QList<std::pair<QString, QString>> steps = _purchase_master_steps(rows, settings);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const auto& [label, xml] = steps[i];
        const QString prefix = QStringLiteral("tally_last_purchase_invoice_masters_%1_%2")
                                   .arg(i + 1, 3, 10, QLatin1Char('0'))
                                   .arg(_safe_label(label));
        status(QStringLiteral("Creating purchase masters (%1 of %2)...").arg(i + 1).arg(steps.size()));
        progress(0, QStringLiteral("Masters"));
        const QString request_path = tally_export::_write_diagnostic(settings.diagnostic_dir, prefix + QStringLiteral("_request.xml"),
                                                                     xml, result.warnings);
        QString answer;
        try {
            answer = tally_export::send_to_tally(xml, settings.host, settings.port, settings.timeout);
        } catch (const std::exception& error) {
            return fail(message_of(error));
        }
        ++result.master_steps;
        const QString response_path = tally_export::_write_diagnostic(
            settings.diagnostic_dir, prefix + QStringLiteral("_response.xml"), answer, result.warnings);
        if (!tally_export::tally_response_has_error(answer))
            continue;
        if (_is_duplicate_master_only_response(answer)) {
            result.warnings.append(
                QStringLiteral("Purchase master already existed in TallyPrime and was skipped: %1").arg(label));
            continue;
        }
        return fail(QStringLiteral("TallyPrime returned an error while creating purchase item/unit master.\n\n"
                                   "Master step: %1\n\nSaved masters request:\n%2\n\nSaved masters response:\n%3\n\n"
                                   "Response:\n%4")
                        .arg(label, request_path, response_path, answer.left(2000)));
    }

    status(QStringLiteral("Sending purchase vouchers to TallyPrime..."));
    progress(0, QStringLiteral("Sending"));
    result.request_path = tally_export::_write_diagnostic(
        settings.diagnostic_dir, QStringLiteral("tally_last_purchase_invoice_request.xml"), vouchers, result.warnings);
    try {
        result.response = tally_export::send_to_tally(vouchers, settings.host, settings.port, settings.timeout);
    } catch (const std::exception& error) {
        return fail(message_of(error));
    }
    result.response_path = tally_export::_write_diagnostic(settings.diagnostic_dir,
                                                           QStringLiteral("tally_last_purchase_invoice_response.xml"),
                                                           result.response, result.warnings);
    const auto [created, errors] = tally_export::_tally_import_counts(result.response);
    result.created = created;
    result.errors = errors;
    result.tally_errors = tally_export::tally_response_has_error(result.response);
    progress(static_cast<int>(std::min<qint64>(created, result.rows)), QStringLiteral("Posted"));
    return result;
}

PurchasePostingReport purchase_posting_report(const PurchasePostingResult& result)
{
    PurchasePostingReport report;
    if (result.failed) {
        report.kind = PurchasePostingReport::Kind::Failed;
        report.title = QStringLiteral("Purchase transfer failed");
        report.text = result.error;
        report.status = QStringLiteral("Purchase transfer failed.");
        return report;
    }
    QString note;
    if (!result.warnings.isEmpty())
        note = QStringLiteral("\n\nDiagnostic save warning:\n") + result.warnings.mid(0, 3).join(QLatin1Char('\n'));
    const QString counts = QStringLiteral("Created: %1, Errors: %2").arg(result.created).arg(result.errors);
    const QString files = QStringLiteral("Saved request:\n%1\n\nSaved response:\n%2").arg(result.request_path, result.response_path);
    if (result.tally_errors) {
        report.kind = PurchasePostingReport::Kind::ImportErrors;
        report.title = QStringLiteral("Tally response");
        report.text = result.response.left(2000) + QStringLiteral("\n\n") + counts + QStringLiteral("\n\n") + files + note;
        report.status = QStringLiteral("TallyPrime returned a purchase invoice import error.");
    } else {
        report.title = QStringLiteral("Purchase transfer complete");
        report.text = QStringLiteral("Purchase invoice(s) sent to TallyPrime.\n\n") + counts + QStringLiteral("\n\n") + files + note;
        report.status = QStringLiteral("Purchase invoice(s) sent to TallyPrime.");
    }
    return report;
}

} // namespace purchase_invoice
