// Posting purchase invoices: every master the vouchers need, one small
// request per master (masters TallyPrime holds already are skipped), then
// all vouchers in one request, with every request and answer written to the
// diagnostics folder.
#include "internal.h"

#include "core/error_text.h"
#include "tally_export/voucher_parts.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace purchase_invoice {

using core::error_text;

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

namespace {

// The diagnostic files of the `index`th masters request, without their ending.
QString master_file_prefix(qsizetype index, const QString& label)
{
    return QStringLiteral("tally_last_purchase_invoice_masters_%1_%2")
        .arg(index + 1, 3, 10, QLatin1Char('0'))
        .arg(_safe_label(label));
}

} // namespace

QList<PurchaseMasterRequest> purchase_master_requests(const PurchaseInvoices& rows,
                                                      const PurchasePostingSettings& settings)
{
    QList<PurchaseMasterRequest> requests;
    const QList<std::pair<QString, QString>> steps = _purchase_master_steps(rows, settings);
    for (qsizetype i = 0; i < steps.size(); ++i)
        requests.append(
            {master_file_prefix(i, steps[i].first) + QStringLiteral("_request.xml"), steps[i].second});
    return requests;
}

QList<std::pair<QString, QString>> _purchase_master_steps(const PurchaseInvoices& rows,
                                                          const PurchasePostingSettings& settings)
{
    const QString purchase_ledger = settings.purchase_ledger.trimmed().isEmpty()
                                        ? DEFAULT_PURCHASE_LEDGER.toString()
                                        : settings.purchase_ledger.trimmed();
    const QString party_ledger = settings.party_ledger.trimmed();
    const QString round_off_ledger = settings.round_off_ledger.trimmed();
    const auto document = [&](const PurchaseInvoices& some, const MasterKinds& kinds) {
        return purchase_invoice_masters_xml(some, settings.company, purchase_ledger, party_ledger, kinds,
                                            round_off_ledger);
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
            steps.append({QStringLiteral("party_ledger_") + party,
                          document({row}, MasterKinds::only_party_ledgers())});
        }
    }
    // The round-off ledger is made like the others, last, and only when an
    // invoice has a rounding to post to it.
    if (!round_off_ledger.isEmpty() && std::any_of(rows.begin(), rows.end(), [](const PurchaseInvoice& row) {
            return _round_off(row) != 0.0;
        }))
        steps.append(
            {QStringLiteral("round_off_ledger"), document({}, MasterKinds::only_round_off_ledger())});
    return steps;
}

namespace {

// The invoices TallyPrime holds already: a purchase voucher of the same party,
// date and invoice number. Each distinct party with a ledger in the books is
// asked for its vouchers over the invoices' dates. Throws on a failed request.
QSet<int> invoices_in_tally(const QList<PurchaseInvoices>& groups, const PurchasePostingSettings& settings,
                            const QString& party_ledger, const QStringList& ledgers)
{
    QSet<int> found;
    QMap<QString, QList<int>> by_party;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const PurchaseInvoice& first = groups[g].first();
        if (first.invoice_no.trimmed().isEmpty() || first.date.isEmpty())
            continue;
        const QString party = _party_name(first, party_ledger);
        const bool known = std::any_of(ledgers.begin(), ledgers.end(), [&party](const QString& name) {
            return tally_export::_case_fold(name) == tally_export::_case_fold(party);
        });
        if (known)
            by_party[party].append(int(g));
    }
    for (auto it = by_party.cbegin(); it != by_party.cend(); ++it) {
        QStringList dates;
        for (int g : it.value())
            dates.append(tally_export::tally_date(groups[g].first().date));
        std::sort(dates.begin(), dates.end());
        const QString request =
            tally_export::_bank_vouchers_xml(settings.company, it.key(), dates.front(), dates.back());
        const QString response =
            tally_export::send_to_tally(request, settings.host, settings.port, settings.timeout);
        QString problem;
        const auto existing = tally_export::_parse_bank_vouchers(response, it.key(), &problem);
        if (!existing)
            throw core::UserError(problem);
        for (int g : it.value()) {
            const PurchaseInvoice& first = groups[g].first();
            const QString date = tally_export::tally_date(first.date);
            const QString number = tally_export::_case_fold(first.invoice_no.trimmed());
            for (const tally_export::ExistingVoucher& voucher : *existing) {
                if (voucher.date == date && tally_export::_case_fold(voucher.reference) == number) {
                    found.insert(g);
                    break;
                }
            }
        }
    }
    return found;
}

qint64 vouchers_in(const QString& document)
{
    return document.count(QLatin1String("<VOUCHER "));
}

// The master a step makes: its TallyPrime collection type, what a user calls
// it, and its name.
struct StepMaster
{
    QStringView type;
    QString noun;
    QString name;
};

StepMaster step_master(const QString& label, const QString& purchase_ledger)
{
    const auto after = [&label](const char* prefix) { return label.mid(qsizetype(qstrlen(prefix))); };
    if (label.startsWith(QLatin1String("unit_")))
        return {u"Unit", QStringLiteral("unit"), after("unit_")};
    if (label.startsWith(QLatin1String("item_")))
        return {u"StockItem", QStringLiteral("stock item"), after("item_")};
    if (label.startsWith(QLatin1String("party_ledger_")))
        return {u"Ledger", QStringLiteral("ledger"), after("party_ledger_")};
    if (label == QLatin1String("stock_group"))
        return {u"StockGroup", QStringLiteral("stock group"), DEFAULT_STOCK_GROUP.toString()};
    return {u"Ledger", QStringLiteral("ledger"), purchase_ledger};
}

// Whether TallyPrime lists the master of a step whose answer could not be
// read: the answer may have been lost after the master was made, or the
// request may never have been carried out. Empty when it is listed, else
// why it is not confirmed.
QString unconfirmed_master(const StepMaster& master, const PurchasePostingSettings& settings)
{
    QString answer;
    try {
        answer = tally_export::send_to_tally(tally_export::_master_names_xml(settings.company, master.type),
                                             settings.host, settings.port, settings.timeout);
    } catch (const std::exception& error) {
        return QStringLiteral("its list of %1s could not be read: %2").arg(master.noun, error_text(error));
    }
    QString problem;
    const std::optional<QStringList> names = tally_export::_parse_master_names(answer, master.type, &problem);
    if (!names)
        return QStringLiteral("its list of %1s could not be read: %2").arg(master.noun, problem);
    const QString folded = tally_export::_case_fold(master.name.trimmed());
    for (const QString& name : *names) {
        if (tally_export::_case_fold(name) == folded)
            return QString();
    }
    return QStringLiteral("it is not in TallyPrime's list of %1s").arg(master.noun);
}

} // namespace

PurchasePostingResult post_purchase_invoices(const PurchaseInvoices& rows,
                                             const PurchasePostingSettings& settings,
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
    const auto saved_line = [](const QString& what, const QString& path, bool saved) {
        return saved ? QStringLiteral("Saved %1:\n%2").arg(what, path)
                     : QStringLiteral("Could not save %1:\n%2").arg(what, path);
    };
    const QString purchase_ledger = settings.purchase_ledger.trimmed().isEmpty()
                                        ? DEFAULT_PURCHASE_LEDGER.toString()
                                        : settings.purchase_ledger.trimmed();
    const QString party_ledger = settings.party_ledger.trimmed();
    const auto build = [&](const PurchaseInvoices& some) {
        return purchase_invoice_xml(some, settings.company, party_ledger, purchase_ledger,
                                    settings.cgst_ledger.trimmed(), settings.sgst_ledger.trimmed(),
                                    settings.igst_ledger.trimmed(), settings.round_off_ledger.trimmed());
    };

    progress(0, QStringLiteral("Preparing"));
    // The vouchers first: a row without a date, an amount that cannot be
    // written or a negative total fails before anything is sent.
    try {
        build(rows);
    } catch (const std::exception& error) {
        return fail(error_text(error));
    }

    // What the books hold already: ledgers are not created again, and an
    // invoice whose purchase voucher is there is not posted again.
    status(QStringLiteral("Reading the ledgers of TallyPrime..."));
    QStringList ledgers;
    try {
        ledgers = tally_export::fetch_tally_ledgers_xml(settings.host, settings.port, settings.timeout,
                                                        settings.company);
    } catch (const std::exception& error) {
        return fail(error_text(error));
    }
    const auto has_ledger = [&ledgers](const QString& name) {
        const QString folded = tally_export::_case_fold(name.trimmed());
        return std::any_of(ledgers.begin(), ledgers.end(), [&folded](const QString& ledger) {
            return tally_export::_case_fold(ledger) == folded;
        });
    };
    PurchaseInvoices to_post = rows;
    if (settings.skip_invoices_in_tally) {
        const QList<PurchaseInvoices> groups = _group_invoices(rows, party_ledger);
        QSet<int> held;
        try {
            held = invoices_in_tally(groups, settings, party_ledger, ledgers);
        } catch (const std::exception& error) {
            // Without the list, sending could post an invoice a second time.
            return fail(
                QStringLiteral("Could not read the purchase vouchers TallyPrime holds, so nothing was sent "
                               "(an invoice could be posted twice).\n\n%1")
                    .arg(error_text(error)));
        }
        if (!held.isEmpty()) {
            to_post.clear();
            for (qsizetype g = 0; g < groups.size(); ++g) {
                if (held.contains(int(g)))
                    result.already_in_tally.append(groups[g].first().invoice_no.trimmed());
                else
                    to_post += groups[g];
            }
        }
    }
    if (to_post.isEmpty()) {
        progress(0, QStringLiteral("Posted"));
        return result;
    }
    QString vouchers;
    try {
        vouchers = build(to_post);
    } catch (const std::exception& error) {
        return fail(error_text(error));
    }

    const QList<std::pair<QString, QString>> steps = _purchase_master_steps(to_post, settings);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const auto& [label, xml] = steps[i];
        const bool listed = (label == QLatin1String("purchase_ledger") && has_ledger(purchase_ledger)) ||
                            (label.startsWith(QLatin1String("party_ledger_")) &&
                             has_ledger(label.mid(int(qstrlen("party_ledger_")))));
        if (listed) {
            ++result.masters_skipped;
            continue;
        }
        const QString prefix = master_file_prefix(i, label);
        status(QStringLiteral("Creating purchase masters (%1 of %2)...").arg(i + 1).arg(steps.size()));
        progress(0, QStringLiteral("Masters"));
        bool request_saved = false;
        const QString request_path =
            tally_export::_write_diagnostic(settings.diagnostic_dir, prefix + QStringLiteral("_request.xml"),
                                            xml, result.warnings, &request_saved);
        QString answer;
        try {
            answer = tally_export::send_to_tally(xml, settings.host, settings.port, settings.timeout);
        } catch (const std::exception& error) {
            return fail(error_text(error));
        }
        ++result.master_steps;
        bool response_saved = false;
        const QString response_path =
            tally_export::_write_diagnostic(settings.diagnostic_dir, prefix + QStringLiteral("_response.xml"),
                                            answer, result.warnings, &response_saved);
        const tally_export::ImportVerdict verdict = tally_export::_import_verdict(answer);
        const QString files = saved_line(QStringLiteral("masters request"), request_path, request_saved) +
                              QStringLiteral("\n\n") +
                              saved_line(QStringLiteral("masters response"), response_path, response_saved);
        if (!verdict.readable) {
            // Nothing in the answer says whether the master was made: the
            // books do. Vouchers naming a master that is not there would
            // fail, or worse, be reported as posted.
            const StepMaster master = step_master(label, purchase_ledger);
            const QString what = QStringLiteral("%1 '%2'").arg(master.noun, master.name);
            status(QStringLiteral("Checking %1 in TallyPrime...").arg(what));
            const QString unconfirmed = unconfirmed_master(master, settings);
            if (unconfirmed.isEmpty()) {
                result.masters_confirmed_by_list.append(what);
                continue;
            }
            return fail(QStringLiteral("TallyPrime's answer is not readable XML.\n\nMaster step: %1\n\n"
                                       "Could not confirm the %2 in TallyPrime: %3. Nothing more was sent."
                                       "\n\n%4\n\nResponse:\n%5")
                            .arg(label, what, unconfirmed, files, answer.left(2000)));
        }
        if (tally_export::tally_response_has_error(answer) && _is_duplicate_master_only_response(answer)) {
            result.warnings.append(
                QStringLiteral("Purchase master already existed in TallyPrime and was skipped: %1")
                    .arg(label));
            continue;
        }
        if (tally_export::tally_response_has_error(answer) || verdict.created + verdict.altered < 1) {
            // Only an answer that accounts for the master confirms it.
            const QString reason =
                tally_export::tally_response_has_error(answer)
                    ? QStringLiteral("TallyPrime returned an error while creating purchase "
                                     "item/unit master.")
                    : QStringLiteral("TallyPrime's answer does not confirm the master.");
            return fail(QStringLiteral("%1\n\nMaster step: %2\n\n%3\n\nResponse:\n%4")
                            .arg(reason, label, files, answer.left(2000)));
        }
    }

    status(QStringLiteral("Sending purchase vouchers to TallyPrime..."));
    progress(0, QStringLiteral("Sending"));
    result.request_path = tally_export::_write_diagnostic(
        settings.diagnostic_dir, QStringLiteral("tally_last_purchase_invoice_request.xml"), vouchers,
        result.warnings, &result.request_saved);
    try {
        result.response =
            tally_export::send_to_tally(vouchers, settings.host, settings.port, settings.timeout);
    } catch (const tally_export::TallyConnectError& error) {
        return fail(error_text(error));
    } catch (const std::exception& error) {
        return fail(
            QStringLiteral("The purchase vouchers were sent, not confirmed: they may be in TallyPrime; run "
                           "again to reconcile.\n\n%1")
                .arg(error_text(error)));
    }
    result.response_path = tally_export::_write_diagnostic(
        settings.diagnostic_dir, QStringLiteral("tally_last_purchase_invoice_response.xml"), result.response,
        result.warnings, &result.response_saved);
    const tally_export::ImportVerdict verdict = tally_export::_import_verdict(result.response);
    const qint64 sent = vouchers_in(vouchers);
    if (!verdict.readable || verdict.accounted() < sent) {
        const QString reason = tally_export::_unconfirmed_reason(verdict, sent, u"purchase vouchers");
        return fail(
            QStringLiteral("The purchase vouchers were not confirmed by TallyPrime: %1 They may be in "
                           "TallyPrime; run again to reconcile.\n\n%2\n\n%3\n\nResponse:\n%4")
                .arg(reason, saved_line(QStringLiteral("request"), result.request_path, result.request_saved),
                     saved_line(QStringLiteral("response"), result.response_path, result.response_saved),
                     result.response.left(2000)));
    }
    result.created = verdict.created;
    result.already_posted = verdict.already_posted;
    result.errors = qMax<qint64>(qMax(verdict.errors, verdict.line_errors) - verdict.already_posted, 0);
    result.tally_errors = verdict.has_import_errors;
    progress(static_cast<int>(std::min<qint64>(verdict.created, result.rows)), QStringLiteral("Posted"));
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
        note = QStringLiteral("\n\nDiagnostic save warning:\n") +
               result.warnings.mid(0, 3).join(QLatin1Char('\n'));
    QString counts = QStringLiteral("Created: %1, Errors: %2").arg(result.created).arg(result.errors);
    if (result.already_posted > 0)
        counts += QStringLiteral(", Already posted: %1").arg(result.already_posted);
    if (!result.already_in_tally.isEmpty())
        counts += QStringLiteral("\n\nAlready in TallyPrime, not sent: %1")
                      .arg(result.already_in_tally.join(QStringLiteral(", ")));
    if (!result.masters_confirmed_by_list.isEmpty())
        counts += QStringLiteral("\n\nTallyPrime's answer did not say whether these masters were made; its "
                                 "lists hold them: %1")
                      .arg(result.masters_confirmed_by_list.join(QStringLiteral(", ")));
    const auto saved_line = [](const QString& what, const QString& path, bool saved) {
        return saved ? QStringLiteral("Saved %1:\n%2").arg(what, path)
                     : QStringLiteral("Could not save %1:\n%2").arg(what, path);
    };
    const QString files =
        result.request_path.isEmpty()
            ? QString()
            : saved_line(QStringLiteral("request"), result.request_path, result.request_saved) +
                  QStringLiteral("\n\n") +
                  saved_line(QStringLiteral("response"), result.response_path, result.response_saved);
    if (result.tally_errors) {
        report.kind = PurchasePostingReport::Kind::ImportErrors;
        report.title = QStringLiteral("Tally response");
        report.text = result.response.left(2000) + QStringLiteral("\n\n") + counts + QStringLiteral("\n\n") +
                      files + note;
        report.status = QStringLiteral("TallyPrime returned a purchase invoice import error.");
    } else if (result.request_path.isEmpty()) {
        report.title = QStringLiteral("Purchase transfer complete");
        report.text =
            QStringLiteral("Every invoice is already in TallyPrime; nothing was sent.\n\n") + counts + note;
        report.status = QStringLiteral("Every invoice is already in TallyPrime; nothing was sent.");
        return report;
    } else {
        report.title = QStringLiteral("Purchase transfer complete");
        report.text = QStringLiteral("Purchase invoice(s) sent to TallyPrime.\n\n") + counts +
                      QStringLiteral("\n\n") + files + note;
        report.status = QStringLiteral("Purchase invoice(s) sent to TallyPrime.");
    }
    return report;
}

} // namespace purchase_invoice
