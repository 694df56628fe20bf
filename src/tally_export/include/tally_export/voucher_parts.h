// The parts of the voucher documents and of TallyPrime's answers that the
// libraries posting other vouchers (purchases) or reading the bank ledger's
// vouchers (the ledger choice) build on.
#pragma once

#include "tally_export/tally_export.h"
#include "tally_export/xml_writer.h"

#include <QStringList>
#include <QStringView>
#include <optional>
#include <vector>

namespace tally_export {

// Two decimals, correctly rounded, "-" for negatives, no separators.
QString _amount(double value);

// The head every ledger entry shares, bank or purchase voucher: the audit
// ids, the ledger, and whether the entry is deemed positive (a debit, written
// as a negative amount) and the party's.
void _ledger_entry_head(XmlWriter& out, QStringView ledger, double amount, bool is_party);
// A whole ledger entry, with the bank allocation's XML when given.
QString _ledger_entry(const QString& ledger, double amount, bool is_party = false,
                      const QString& bank_allocation = QString());

// Full Unicode case folding (ß folds to ss), as the contra test compares.
QString _case_fold(const QString& text);

// Writes `content` (UTF-8) to `file_name` in `directory`, creating the folder.
// A failure appends "{path}: {error}" to `warnings`. Returns the path either way.
QString _write_diagnostic(const QString& directory, const QString& file_name, const QString& content,
                          QStringList& warnings, bool* saved = nullptr);

// What one import answer confirms.
struct ImportVerdict
{
    bool readable = false; // well-formed XML
    qint64 created = 0;
    qint64 altered = 0;
    qint64 errors = 0;         // ERRORS, refusals of known GUIDs included
    qint64 line_errors = 0;    // LINEERROR elements
    qint64 already_posted = 0; // line errors refusing a GUID TallyPrime holds
    // created + altered + refused: the vouchers the answer accounts for.
    qint64 accounted() const { return created + altered + qMax(errors, line_errors); }
    // Import errors other than the refusals of known GUIDs.
    bool has_import_errors = false;
};
ImportVerdict _import_verdict(const QString& response);
// Why an answer is no confirmation of the `sent` vouchers (`what`: "vouchers",
// "purchase vouchers"): not XML, or accounting for fewer than were sent.
QString _unconfirmed_reason(const ImportVerdict& verdict, qint64 sent, QStringView what);

// A voucher TallyPrime lists for the bank ledger.
struct ExistingVoucher
{
    QString date; // YYYYMMDD
    QString reference;
    qint64 bank_paise = 0; // the bank ledger's amount: positive credits the bank (money out)
    QString narration = {};
    // The entry other than the bank's with the largest amount: the ledger
    // the money came from or went to.
    QString counter_ledger = {};
};
// The export request for the vouchers of `bank_ledger` dated `from` to `to`
// (YYYYMMDD): TallyPrime's ledger vouchers collection.
QString _bank_vouchers_xml(const QString& company, const QString& bank_ledger, const QString& from,
                           const QString& to);
// The vouchers in an answer to that request; nothing with `error` set when
// the answer is not TallyPrime's XML (an ENVELOPE) or reports a line error.
std::optional<std::vector<ExistingVoucher>> _parse_bank_vouchers(const QString& response,
                                                                 const QString& bank_ledger, QString* error);
// The export request for the names of every master of a TallyPrime
// collection type ("Ledger", "Unit", "StockGroup", "StockItem").
QString _master_names_xml(const QString& company, QStringView type);
// The names in an answer to that request (the elements named after the type,
// "STOCKITEM" for "StockItem"); nothing with `error` set when the answer is
// not TallyPrime's XML or reports a line error.
std::optional<QStringList> _parse_master_names(const QString& response, QStringView type, QString* error);
// The first characters of an answer on one line, for a message that says
// what came back instead of TallyPrime's XML.
QString _answer_opening(const QString& response);

} // namespace tally_export
