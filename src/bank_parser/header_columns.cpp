// The columns a table's header row names, found by synonyms of each field's
// name: the spreadsheet reader and the ruled-table readers of statement PDFs
// share them.
#include "internal.h"

namespace bank_parser {

namespace {

// Header synonyms, normalised (lower-case letters and digits only). A value
// date is a date column too, but the day a bank posted the row is its
// transaction date: the value date is the row's date only when the sheet has
// no other.
struct HeaderSynonyms
{
    QStringList date{"date",        "txndate",         "trandate",      "postdate",
                     "postingdate", "transactiondate", "txnpostingdate"};
    QStringList value_date{"valuedate", "valuedt", "valdate"};
    QStringList narration{"remark",      "details",     "remarks",           "narration",
                          "description", "particulars", "transactionremarks"};
    QStringList reference{"ref",       "utr",         "chqno",         "refno",        "txnref",  "chequeno",
                          "reference", "referenceno", "transactionid", "chequenumber", "chqrefno"};
    QStringList debit{"dr",          "debit",       "paidout",      "dramount",     "withdrawal",
                      "debitamount", "withdrawals", "withdrawlamt", "withdrawalamt"};
    QStringList credit{"cr",       "credit",   "paidin",     "deposit",
                       "cramount", "deposits", "depositamt", "creditamount"};
    QStringList balance{"balance", "ledgerbalance", "closingbalance", "runningbalance", "availablebalance"};
    QStringList amount{"value", "amount", "netamount", "txnamount", "transactionamount"};
    QStringList type{"crdr", "drcr", "type", "debitcredit", "transactiontype"};
};

const HeaderSynonyms& synonyms()
{
    static const HeaderSynonyms table;
    return table;
}

// The leftmost column not claimed yet whose header is one of `synonyms`, or,
// with `substrings`, contains one of four or more letters.
std::optional<qsizetype> free_column(const QStringList& headers, const QStringList& synonyms,
                                     const std::vector<bool>& claimed, bool substrings)
{
    for (qsizetype i = 0; i < headers.size(); ++i) {
        if (claimed[size_t(i)] || headers.at(i).isEmpty())
            continue;
        for (const QString& synonym : synonyms) {
            if (substrings ? synonym.size() >= 4 && headers.at(i).contains(synonym)
                           : headers.at(i) == synonym)
                return i;
        }
    }
    return std::nullopt;
}

} // namespace

// Each column serves one field. Exact names are claimed first, by every
// field, and only then do decorated names match by substring among the
// columns left: otherwise "Value Date" would be the amount column through
// "value", or "Withdrawal Amount (INR)" the amount column as well as the
// debit column, and a date in the one would make an amount unreadable. The
// short amount synonym "value" names too much to match inside a header.
HeaderColumns _header_columns(const QStringList& headers)
{
    const HeaderSynonyms& s = synonyms();
    HeaderColumns map;
    std::vector<bool> claimed(size_t(headers.size()), false);
    const std::pair<std::optional<qsizetype>*, const QStringList*> fields[] = {
        // The value date first, so that "date" inside "Value Date (dd/mm)"
        // does not make it the row's date when a transaction date follows.
        {&map.value_date, &s.value_date}, {&map.date, &s.date},     {&map.balance, &s.balance},
        {&map.debit, &s.debit},           {&map.credit, &s.credit}, {&map.narration, &s.narration},
        {&map.reference, &s.reference},   {&map.type, &s.type},     {&map.amount, &s.amount},
    };
    for (const bool substrings : {false, true}) {
        for (const auto& [column, names] : fields) {
            if (*column)
                continue;
            QStringList allowed = *names;
            if (substrings && names == &s.amount)
                allowed.removeAll(QStringLiteral("value"));
            *column = free_column(headers, allowed, claimed, substrings);
            if (*column)
                claimed[size_t(**column)] = true;
        }
    }
    return map;
}

} // namespace bank_parser
