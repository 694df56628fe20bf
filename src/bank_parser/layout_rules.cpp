// The ordered table of layout rules: which keywords pick which bank parser.
// The first rule whose test holds and whose parser yields rows decides, so
// the order matters (a Central Bank of India text also says "BANK OF INDIA").
// A row whose parser is not there yet belongs to a layout not read yet: it is
// skipped, and the text goes on to the next rule.
//
// Adding a bank: its parser in layouts/, declared in layouts/layouts.h, and
// PARSER(name) in its row here.
#include "internal.h"
#include "layouts/layouts.h"

#include <algorithm>

namespace bank_parser {

// Decides which bank parsers suit a text, without running any of them. A table of numbered rules
// pairs each test with the parsers to try, and the caller gets the table to walk in order. A test
// holds when one of its keyword sets holds. Control passes from LayoutTest through
// LayoutKeywords::hold down to LayoutKeyword::found, which searches the strings of one
// LayoutInput. The small builder functions and macros exist to keep the table rows short and
// readable.
bool LayoutKeyword::found(const LayoutInput& in) const
{
    // A compiled pattern takes precedence over the plain text. Without one, the search is an
    // exact, case-sensitive substring test, so a plain keyword must be spelled just as the
    // searched string has it, down to single blanks.
    auto in_text = [this](const QString& haystack) {
        return pattern ? pattern->match(haystack).hasMatch() : haystack.contains(text);
    };
    // U_or_S is satisfied by either string alone. The two are searched separately, so a phrase
    // that begins in one and ends in the other is not found.
    switch (where) {
    case In::U:
        return in_text(in.U);
    case In::T:
        return in_text(in.T);
    case In::S:
        return in_text(in.S);
    case In::U_or_S:
        return in_text(in.U) || in_text(in.S);
    }
    // Reached only if the enum holds a value without a case above; such a keyword counts as
    // absent.
    return false;
}

// Combines the three lists of one set: every keyword of the first, at least one of the second and
// not one of the third must be found.
bool LayoutKeywords::hold(const LayoutInput& in) const
{
    auto found = [&in](const LayoutKeyword& keyword) { return keyword.found(in); };
    // An empty list places no condition. std::all_of and std::none_of are already true for an
    // empty range, but std::any_of is false, so the empty case of the alternatives needs its own
    // check. Without it, a set built by all() could never hold.
    return std::all_of(all.begin(), all.end(), found) &&
           (any.empty() || std::any_of(any.begin(), any.end(), found)) &&
           std::none_of(none.begin(), none.end(), found);
}

// The alternatives are copied into a vector because the array behind an initializer_list does not
// outlive the call that built it. The vector is const and shared, so copies of a test point to the
// same keywords instead of duplicating strings and patterns.
LayoutTest::LayoutTest(std::initializer_list<LayoutKeywords> alternatives)
    : m_alternatives(std::make_shared<const std::vector<LayoutKeywords>>(alternatives))
{
}

bool LayoutTest::operator()(const LayoutInput& in) const
{
    // The sets are tried in the order written and the search stops at the first that holds. A test
    // with no sets at all never holds.
    return std::any_of(m_alternatives->begin(), m_alternatives->end(),
                       [&in](const LayoutKeywords& keywords) { return keywords.hold(in); });
}

namespace {

using In = LayoutKeyword::In;

// Plain substrings.
LayoutKeyword U(const char* keyword)
{
    return {In::U, QString::fromLatin1(keyword), std::nullopt};
}
LayoutKeyword US(const char* keyword)
{
    // For names that may turn up in only one of the two strings; rule 2 looks for CANARA this way.
    return {In::U_or_S, QString::fromLatin1(keyword), std::nullopt};
}

// Patterns: phrases in any case with any whitespace between the words.
LayoutKeyword pattern(In where, QStringView re)
{
    // The expression is compiled once, when the table is built, and not for each text. Its source
    // is also stored as the text, but the search uses the compiled form.
    return {where, re.toString(), _compile(re)};
}

// Keyword sets.
LayoutKeywords all(std::vector<LayoutKeyword> keywords, std::vector<LayoutKeyword> none = {})
{
    // The braces fill the set in the order required, alternatives, excluded, so the empty middle
    // list must stay. The excluded list tells apart names that contain one another: rule 16 wants
    // BANK OF INDIA but refuses a text that also has UNION BANK OF INDIA.
    return {std::move(keywords), {}, std::move(none)};
}
LayoutKeywords any(std::vector<LayoutKeyword> keywords)
{
    return {{}, std::move(keywords), {}};
}
LayoutKeywords all_and_any(std::vector<LayoutKeyword> keywords, std::vector<LayoutKeyword> alternatives)
{
    // Both conditions must hold. Rule 32 needs its two headings and, besides them, any one of four
    // spellings of the bank.
    return {std::move(keywords), std::move(alternatives), {}};
}

// Turns the function's name into a string beside the function itself, so PARSER(_parse_axis) gives
// the pair "_parse_axis" and _parse_axis, and the two cannot drift apart.
#define PARSER(function)                                                                                     \
    LayoutAttempt                                                                                            \
    {                                                                                                        \
#function, function                                                                                  \
    }
#define NOT_YET(name)                                                                                        \
    LayoutAttempt                                                                                            \
    {                                                                                                        \
        name, nullptr                                                                                        \
    }

} // namespace

// Each row holds a number, a test, a parser and a second parser, which only rules 16 and 32 fill.
// Where tests overlap, the narrower must come first: rule 17 asks for EB-MSME besides STATE BANK
// OF INDIA, and rule 18 would take those texts if it stood above. Rule 16 does not exclude CENTRAL
// BANK OF INDIA, so it relies on rule 12 standing before it.
const std::vector<LayoutRule>& _layout_rules()
{
    // Rule numbers stay as they were when a rule goes: a number names one
    // rule in every version. (15, 20 and 24 repeated 2 and 3 with the same
    // test and parser, which read the same text the same way, so they could
    // never decide.)
    static const std::vector<LayoutRule> rules = {
        {1,
         {all({U("ICICI"), U("ACCOUNT STATEMENT"), U("TRANSACTION")})},
         PARSER(_parse_icici_account_statement),
         {}},
        {2,
         {all({US("CANARA"), pattern(In::T, u"Date\\s+Particulars\\s+Withdrawals\\s+Deposits\\s+Balance")})},
         PARSER(_parse_canara_withdrawal_deposit_statement),
         {}},
        {3, {any({U("AXIS BANK"), U("STATEMENT OF AXIS ACCOUNT")})}, PARSER(_parse_axis), {}},
        {4,
         {all({U("INDUSIND BANK"), U("STATEMENT OF ACCOUNT")})},
         PARSER(_parse_indusind_split_date_statement),
         {}},
        {5, {all({U("UNION BANK OF INDIA"), U("LOAN ACCOUNT")})}, PARSER(_parse_union_bank_loan), {}},
        {6,
         {all({pattern(In::T, u"DATE\\s+PARTICULARS\\s+CHQ\\.?\\s*(?:NO\\.?|NUM)\\s+WITHDRAWALS?\\s+DEPOSITS?"
                              u"\\s+BALANCE")})},
         PARSER(_parse_union_bank_statement),
         {}},
        {7,
         {all({U("ALLAHABAD BANK"), U("STATEMENT OF ACCOUNT"), U("POST DATE"), U("VALUE")})},
         PARSER(_parse_allahabad_bank),
         {}},
        {8, {any({US("KARUR VYSYA"), pattern(In::U_or_S, u"\\bKVB\\b")})}, PARSER(_parse_kvb), {}},
        {9,
         {all({pattern(In::U, u"\\bINDIAN\\s+BANK\\b"), U("VALUE"), U("BALANCE B/F")},
              {U("INDIAN OVERSEAS BANK")})},
         PARSER(_parse_indian_bank),
         {}},
        {10,
         {all({U("ACCOUNT ACTIVITY"), U("DATE TRANSACTION DETAILS DEBITS CREDITS BALANCE")})},
         PARSER(_parse_indian_bank_activity),
         {}},
        {11, {all({U("BANK OF BARODA")})}, PARSER(_parse_glued_date_segments), {}},
        {12, {all({U("CENTRAL BANK OF INDIA")})}, PARSER(_parse_central_bank), {}},
        {13, {any({U("CITY UNION BANK"), U("CIUB")})}, PARSER(_parse_city_union_bank), {}},
        {14,
         {all({U("FDRL"), pattern(In::T, u"\\bTran\\s+Type\\b"), U("WITHDRAWALS"), U("DEPOSITS")})},
         PARSER(_parse_federal_bank_statement),
         {}},
        {16,
         {all({U("BANK OF INDIA"),
               pattern(In::U,
                       u"\\b(?:ACCOUNT\\s+STATEMENT|STATEMENT\\s+OF\\s+ACCOUNT|CUSTOMER\\s+ID|BRANCH)\\b")},
              {U("UNION BANK OF INDIA"), U("STATE BANK OF INDIA")})},
         PARSER(_parse_bank_of_india_statement),
         PARSER(_parse_glued_date_segments)},
        {17, {all({U("STATE BANK OF INDIA"), U("EB-MSME")})}, PARSER(_parse_sbi_od_ocr), {}},
        {18,
         {all({U("STATE BANK OF INDIA")}),
          all({U("IFS CODE"), pattern(In::U, u"\\bSBIN\\d{4,}\\b"), U("ACCOUNT STATEMENT")})},
         PARSER(_parse_sbi),
         {}},
        {19,
         {all({U("CANARA"), U("DATE PARTICULARS DEPOSITS WITHDRAWALS BALANCE")})},
         PARSER(_parse_canara),
         {}},
        {21,
         {all({U("CURRENT ACCOUNT TRANSACTIONS"), U("CHQ/REF")})},
         PARSER(_parse_kotak_current_account_text),
         {}},
        {22, {all({U("KOTAK"), U("SAVINGS ACCOUNT TRANSACTIONS")})}, PARSER(_parse_kotak_ocr), {}},
        {23,
         {all({U("IDBI BANK")}), all({U("STATEMENT OF ACCOUNT :"), U("TXN DATE VALUE DATE")})},
         PARSER(_parse_idbi),
         {}},
        {25,
         {any({U("SOUTHINDIANBANK"), U("SOUTH INDIAN BANK")}),
          all({U("SIBL"), U("WITHDRAWALS"), U("DEPOSITS"), U("BALANCE")})},
         PARSER(_parse_sib),
         {}},
        {26,
         {all({U("NARRATIONBALANCEDEPOSITWITHDRAWAL")}), all({U("PUNB"), U("STATEMENT OF ACCOUNT NO")})},
         PARSER(_parse_pnb),
         {}},
        {27,
         {all({U("INDIAN OVERSEAS BANK"), U("DEBIT AMT"), U("CREDIT AMT")})},
         PARSER(_parse_iob_html),
         {}},
        {28,
         {all({pattern(In::T, u"Debit\\(Rs\\)\\s+Credit\\(Rs\\)\\s+Balance\\(Rs\\)")})},
         PARSER(_parse_iob_debit_credit_balance_text),
         {}},
        {29,
         {all({U("HDFC BANK"), U("STATEMENT OF ACCOUNT"), U("OD LIMIT")})},
         PARSER(_parse_hdfc_cc_ocr),
         {}},
        {30,
         {all({U("PRIVATE & CONFIDENTIAL"), U("DETAILS OF TRANSACTION"), U("OPENING BALANCE")})},
         PARSER(_parse_hdfc_estatement),
         {}},
        {31,
         {any({U("DHANALAXMI"), U("DHANLAXMI"), U("DLXB")}),
          all({U("TXN DATE"), U("REFNO TXN AMOUNT"), U("BALANCE :")})},
         PARSER(_parse_dhanalaxmi),
         {}},
        {32,
         {all_and_any({U("DATE DETAILS"), U("OPENING BALANCE")},
                      {U("CSB BANK"), U("CSBK"), U("CSB.BANK.IN"), U("CSB.CO.IN")})},
         PARSER(_parse_csb_statement),
         PARSER(_parse_csb_ocr)},
        {33, {all({U("BANDHAN"), U("DR / CR"), U("TRANSACTION DATE")})}, PARSER(_parse_bandhan_ocr), {}},
        {34,
         {all({U("ICIC"), U("DETAILED"), pattern(In::T, u"\\bTRANSACTION\\s+REMARKS\\b")})},
         PARSER(_parse_icici_detailed_statement),
         {}},
        {35,
         {all({US("ICICI"), U("DETAILED"), U("STATEMENT")})},
         PARSER(_parse_icici_detailed_ocr_statement),
         {}},
        {36,
         {all({U("ICIC"), pattern(In::T, u"DATE\\s+MODE\\*{0,2}\\s+PARTICULARS\\s+DEPOSITS\\s+WITHDRAWALS"
                                         u"\\s+BALANCE\\b")})},
         PARSER(_parse_icici_statement),
         {}},
        {37,
         {all({U("ICIC"), U("TRANSACTION"), U("AVAILABLE BALANCE")}),
          all({U("ACCOUNT STATEMENT"), U("ACCOUNT DETAILS"), U("AVAILABLE BALANCE"), U("TRANSACTION")})},
         PARSER(_parse_icici_ocr),
         {}},
    };
    // The table is a local static, built on the first call and then kept until the program ends,
    // so the reference stays valid and callers can't change the rows.
    return rules;
}

} // namespace bank_parser
