// The simulator's books (their default and predefined masters, checkpoints
// an import can be undone to) and the dispatch of a request to its handler.
// Reading requests is in tree.cpp, imports in import.cpp, exports in
// export.cpp, the books as JSON and their state file in state.cpp.
#include "internal.h"

#include <QRegularExpression>
#include <cmath>

namespace tally_sim {

QString money(qint64 paise)
{
    const qint64 magnitude = paise < 0 ? -paise : paise;
    return QStringLiteral("%1%2.%3")
        .arg(paise < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// Reads an amount as paise. Plain decimals are read digit by digit, so that
// every amount up to the largest 64-bit count of paise is held exactly and
// rounded (half away from zero) from its written digits, not from a double;
// other number forms (1e3) go through a double and are range-checked there.
// Nothing beyond +/-92233720368547758.07 is ever held: such an amount is out
// of range rather than wrapped or clamped.
AmountReading read_amount(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?$"));
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = plain.match(trimmed);
    if (match.hasMatch() && match.capturedLength(2) + match.capturedLength(3) > 0) {
        quint64 magnitude = 0;
        const auto add_digit = [&magnitude](QChar digit) {
            return !__builtin_mul_overflow(magnitude, quint64(10), &magnitude) &&
                   !__builtin_add_overflow(magnitude, quint64(digit.unicode() - u'0'), &magnitude);
        };
        const QString whole = match.captured(2);
        const QString fraction = match.captured(3);
        bool fits = true;
        for (const QChar digit : whole)
            fits = fits && add_digit(digit);
        for (qsizetype i = 0; i < 2; ++i)
            fits = fits && add_digit(i < fraction.size() ? fraction[i] : QChar(u'0'));
        if (fits && fraction.size() > 2 && fraction[2] >= QLatin1Char('5'))
            fits = !__builtin_add_overflow(magnitude, quint64(1), &magnitude);
        if (!fits || magnitude > quint64(MAX_PAISE))
            return {0, AmountReading::OutOfRange};
        const qint64 paise = static_cast<qint64>(magnitude);
        return {match.captured(1) == QLatin1String("-") ? -paise : paise, AmountReading::Read};
    }
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || std::isnan(value))
        return {0, AmountReading::NotANumber};
    // 2^63 itself does not fit; every double below it rounds to at most MAX_PAISE.
    if (!std::isfinite(value) || std::fabs(value * 100.0) >= 9223372036854775808.0)
        return {0, AmountReading::OutOfRange};
    return {std::llround(value * 100.0), AmountReading::Read};
}

std::vector<Ledger> Books::default_ledgers()
{
    return {{"Cash", "Cash-in-Hand"},         {"Bank Account", "Bank Accounts"},
            {"Suspense", "Suspense A/c"},     {"Purchase Accounts", "Purchase Accounts"},
            {"Input CGST", "Duties & Taxes"}, {"Input SGST", "Duties & Taxes"},
            {"Input IGST", "Duties & Taxes"}};
}

const QStringList& Books::predefined_groups()
{
    static const QStringList groups = {
        "Bank Accounts",      "Bank OCC A/c",           "Branch / Divisions",  "Capital Account",
        "Cash-in-Hand",       "Current Assets",         "Current Liabilities", "Deposits (Asset)",
        "Direct Expenses",    "Direct Incomes",         "Duties & Taxes",      "Fixed Assets",
        "Indirect Expenses",  "Indirect Incomes",       "Investments",         "Loans & Advances (Asset)",
        "Loans (Liability)",  "Misc. Expenses (ASSET)", "Provisions",          "Purchase Accounts",
        "Reserves & Surplus", "Sales Accounts",         "Secured Loans",       "Stock-in-Hand",
        "Sundry Creditors",   "Sundry Debtors",         "Suspense A/c",        "Unsecured Loans"};
    return groups;
}

bool Books::has_group(const QString& name) const
{
    if (name.isEmpty())
        return false;
    if (predefined_groups().contains(name, Qt::CaseInsensitive))
        return true;
    for (const Master& group : groups) {
        if (_same_name(group.name, name))
            return true;
    }
    return false;
}

const Ledger* Books::find_ledger(const QString& name) const
{
    for (const Ledger& ledger : ledgers) {
        if (_same_name(ledger.name, name))
            return &ledger;
    }
    return nullptr;
}

Books::Checkpoint Books::checkpoint() const
{
    return {vouchers.size(), last_voucher_id, last_master_id, ledgers,
            groups,          units,           stock_groups,   stock_items};
}

void Books::restore(Checkpoint checkpoint)
{
    vouchers.resize(checkpoint.vouchers);
    last_voucher_id = checkpoint.last_voucher_id;
    last_master_id = checkpoint.last_master_id;
    ledgers = std::move(checkpoint.ledgers);
    groups = std::move(checkpoint.groups);
    units = std::move(checkpoint.units);
    stock_groups = std::move(checkpoint.stock_groups);
    stock_items = std::move(checkpoint.stock_items);
}

// An answer to a request the simulator does not serve; TallyPrime words it so.
QString _unknown_request_answer(const QString& reason)
{
    return QStringLiteral(
               "<ENVELOPE>\r\n <HEADER>\r\n  <VERSION>1</VERSION>\r\n  <STATUS>0</STATUS>\r\n </HEADER>\r\n"
               " <BODY>\r\n  <DATA>\r\n   <LINEERROR>%1</LINEERROR>\r\n  </DATA>\r\n </BODY>\r\n"
               "</ENVELOPE>\r\n")
        .arg(_escape(reason));
}

Outcome handle_request(Books& books, const QString& xml, bool strict_masters)
{
    Unreadable why = Unreadable::None;
    const std::unique_ptr<Node> root = _parse(xml, why);
    if (why == Unreadable::Dtd)
        return {_unknown_request_answer(QStringLiteral("DOCTYPE is not allowed in an XML request")), false,
                QStringLiteral("request with a DTD refused")};
    if (why == Unreadable::TooDeep)
        return {_unknown_request_answer(
                    QStringLiteral("Elements nest deeper than %1 levels").arg(MAX_ELEMENT_DEPTH)),
                false, QStringLiteral("request nested too deep refused")};
    if (!root || !_same_name(root->tag, QStringLiteral("ENVELOPE")) || !root->child(u"HEADER"))
        return {_unknown_request_answer(QStringLiteral("Unknown Request, cannot be processed")), false,
                QStringLiteral("request that is not a TallyPrime envelope")};
    const QString request = root->child(u"HEADER")->child_text(u"TALLYREQUEST");
    if (_same_name(request, QStringLiteral("Import Data")) || _same_name(request, QStringLiteral("Import")))
        return _import_request(books, *root, strict_masters);
    if (_same_name(request, QStringLiteral("Export")) || _same_name(request, QStringLiteral("Export Data")))
        return _export_request(books, *root);
    return {_unknown_request_answer(QStringLiteral("Unknown Request, cannot be processed")), false,
            QStringLiteral("unknown TALLYREQUEST '%1'").arg(request)};
}

std::optional<Fault> parse_fault(const QString& fault_text, QString* error)
{
    const QStringList parts = fault_text.split(QLatin1Char(':'));
    const auto fail = [&](const QString& message) -> std::optional<Fault> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    if (parts.size() < 2)
        return fail(
            QStringLiteral("a fault is N:KIND (hang, reset, empty, http500, notxml, cut, refuse, delay:MS)"));
    Fault fault;
    bool ok = false;
    fault.request = parts[0].toInt(&ok);
    if (!ok || fault.request < 1)
        return fail(
            QStringLiteral("the request number of fault '%1' is not a positive number").arg(fault_text));
    const QString kind = parts[1].toLower();
    if (kind == QLatin1String("delay")) {
        fault.kind = Fault::Kind::Delay;
        fault.delay_ms = parts.value(2).toInt(&ok);
        if (parts.size() != 3 || !ok || fault.delay_ms < 0)
            return fail(QStringLiteral("a delay fault is N:delay:MS"));
        return fault;
    }
    if (parts.size() != 2)
        return fail(QStringLiteral("unknown fault '%1'").arg(fault_text));
    if (kind == QLatin1String("hang"))
        fault.kind = Fault::Kind::Hang;
    else if (kind == QLatin1String("reset"))
        fault.kind = Fault::Kind::Reset;
    else if (kind == QLatin1String("empty"))
        fault.kind = Fault::Kind::Empty;
    else if (kind == QLatin1String("http500"))
        fault.kind = Fault::Kind::Http500;
    else if (kind == QLatin1String("notxml"))
        fault.kind = Fault::Kind::NotXml;
    else if (kind == QLatin1String("cut"))
        fault.kind = Fault::Kind::Cut;
    else if (kind == QLatin1String("refuse"))
        fault.kind = Fault::Kind::Refuse;
    else
        return fail(QStringLiteral("unknown fault kind '%1'").arg(parts[1]));
    return fault;
}

} // namespace tally_sim
