// The ordered table of layout rules: which keywords pick which bank parser.
// The first rule whose test holds and whose parser yields rows decides, so
// the order matters (a Central Bank of India text also says "BANK OF INDIA").
// A row whose parser is nullptr belongs to a layout not read yet: it is
// skipped, and the text goes on to the next rule.
#include "bank_parser/internal.h"
#include "bank_parser/layouts/layouts.h"

namespace bank_parser {

namespace {

bool has(const QString& haystack, const char* needle)
{
    return haystack.contains(QLatin1StringView(needle));
}

bool matches(const QString& text, const QRegularExpression& re)
{
    return re.match(text).hasMatch();
}

// Header words, any case, any whitespace between them.
bool canara_withdrawal_deposit_header(const LayoutInput& in)
{
    static const QRegularExpression header = _compile(u"Date\\s+Particulars\\s+Withdrawals\\s+Deposits\\s+Balance");
    return (has(in.U, "CANARA") || has(in.S, "CANARA")) && matches(in.T, header);
}

bool axis(const LayoutInput& in)
{
    return has(in.U, "AXIS BANK") || has(in.U, "STATEMENT OF AXIS ACCOUNT");
}

constexpr LayoutAttempt none{nullptr, nullptr};

} // namespace

const std::vector<LayoutRule>& _layout_rules()
{
    static const std::vector<LayoutRule> rules = {
        {1, [](const LayoutInput& in) {
             return has(in.U, "ICICI") && has(in.U, "ACCOUNT STATEMENT") && has(in.U, "TRANSACTION");
         },
         {"_parse_icici_account_statement", nullptr}, none},
        {2, canara_withdrawal_deposit_header, {"_parse_canara_withdrawal_deposit_statement", nullptr}, none},
        {3, axis, {"_parse_axis", nullptr}, none},
        {4, [](const LayoutInput& in) { return has(in.U, "INDUSIND BANK") && has(in.U, "STATEMENT OF ACCOUNT"); },
         {"_parse_indusind_split_date_statement", nullptr}, none},
        {5, [](const LayoutInput& in) { return has(in.U, "UNION BANK OF INDIA") && has(in.U, "LOAN ACCOUNT"); },
         {"_parse_union_bank_loan", nullptr}, none},
        {6, [](const LayoutInput& in) {
             static const QRegularExpression header = _compile(
                 u"DATE\\s+PARTICULARS\\s+CHQ\\.?\\s*(?:NO\\.?|NUM)\\s+WITHDRAWALS?\\s+DEPOSITS?\\s+BALANCE");
             return matches(in.T, header);
         },
         {"_parse_union_bank_statement", nullptr}, none},
        {7, [](const LayoutInput& in) {
             return has(in.U, "ALLAHABAD BANK") && has(in.U, "STATEMENT OF ACCOUNT") && has(in.U, "POST DATE") &&
                    has(in.U, "VALUE");
         },
         {"_parse_allahabad_bank", nullptr}, none},
        {8, [](const LayoutInput& in) {
             static const QRegularExpression kvb = _compile(u"\\bKVB\\b");
             return has(in.U, "KARUR VYSYA") || has(in.S, "KARUR VYSYA") || matches(in.U, kvb) ||
                    matches(in.S, kvb);
         },
         {"_parse_kvb", nullptr}, none},
        {9, [](const LayoutInput& in) {
             static const QRegularExpression indian_bank = _compile(u"\\bINDIAN\\s+BANK\\b");
             return matches(in.U, indian_bank) && !has(in.U, "INDIAN OVERSEAS BANK") && has(in.U, "VALUE") &&
                    has(in.U, "BALANCE B/F");
         },
         {"_parse_indian_bank", nullptr}, none},
        {10, [](const LayoutInput& in) {
             return has(in.U, "ACCOUNT ACTIVITY") && has(in.U, "DATE TRANSACTION DETAILS DEBITS CREDITS BALANCE");
         },
         {"_parse_indian_bank_activity", nullptr}, none},
        {11, [](const LayoutInput& in) { return has(in.U, "BANK OF BARODA"); },
         {"_parse_glued_date_segments", _parse_glued_date_segments}, none},
        {12, [](const LayoutInput& in) { return has(in.U, "CENTRAL BANK OF INDIA"); },
         {"_parse_central_bank", nullptr}, none},
        {13, [](const LayoutInput& in) { return has(in.U, "CITY UNION BANK") || has(in.U, "CIUB"); },
         {"_parse_city_union_bank", nullptr}, none},
        {14, [](const LayoutInput& in) {
             static const QRegularExpression tran_type = _compile(u"\\bTran\\s+Type\\b");
             return has(in.U, "FDRL") && matches(in.T, tran_type) && has(in.U, "WITHDRAWALS") &&
                    has(in.U, "DEPOSITS");
         },
         {"_parse_federal_bank_statement", nullptr}, none},
        {15, canara_withdrawal_deposit_header, {"_parse_canara_withdrawal_deposit_statement", nullptr}, none},
        {16, [](const LayoutInput& in) {
             static const QRegularExpression phrase =
                 _compile(u"\\b(?:ACCOUNT\\s+STATEMENT|STATEMENT\\s+OF\\s+ACCOUNT|CUSTOMER\\s+ID|BRANCH)\\b");
             return has(in.U, "BANK OF INDIA") && !has(in.U, "UNION BANK OF INDIA") &&
                    !has(in.U, "STATE BANK OF INDIA") && matches(in.U, phrase);
         },
         {"_parse_bank_of_india_statement", nullptr},
         {"_parse_glued_date_segments", _parse_glued_date_segments}},
        {17, [](const LayoutInput& in) { return has(in.U, "STATE BANK OF INDIA") && has(in.U, "EB-MSME"); },
         {"_parse_sbi_od_ocr", nullptr}, none},
        {18, [](const LayoutInput& in) {
             static const QRegularExpression sbin = _compile(u"\\bSBIN\\d{4,}\\b");
             return has(in.U, "STATE BANK OF INDIA") ||
                    (has(in.U, "IFS CODE") && matches(in.U, sbin) && has(in.U, "ACCOUNT STATEMENT"));
         },
         {"_parse_sbi", nullptr}, none},
        {19, [](const LayoutInput& in) {
             return has(in.U, "CANARA") && has(in.U, "DATE PARTICULARS DEPOSITS WITHDRAWALS BALANCE");
         },
         {"_parse_canara", nullptr}, none},
        {20, canara_withdrawal_deposit_header, {"_parse_canara_withdrawal_deposit_statement", nullptr}, none},
        {21, [](const LayoutInput& in) { return has(in.U, "CURRENT ACCOUNT TRANSACTIONS") && has(in.U, "CHQ/REF"); },
         {"_parse_kotak_current_account_text", nullptr}, none},
        {22, [](const LayoutInput& in) { return has(in.U, "KOTAK") && has(in.U, "SAVINGS ACCOUNT TRANSACTIONS"); },
         {"_parse_kotak_ocr", nullptr}, none},
        {23, [](const LayoutInput& in) {
             return has(in.U, "IDBI BANK") ||
                    (has(in.U, "STATEMENT OF ACCOUNT :") && has(in.U, "TXN DATE VALUE DATE"));
         },
         {"_parse_idbi", nullptr}, none},
        {24, axis, {"_parse_axis", nullptr}, none},
        {25, [](const LayoutInput& in) {
             return has(in.U, "SOUTHINDIANBANK") || has(in.U, "SOUTH INDIAN BANK") ||
                    (has(in.U, "SIBL") && has(in.U, "WITHDRAWALS") && has(in.U, "DEPOSITS") && has(in.U, "BALANCE"));
         },
         {"_parse_sib", nullptr}, none},
        {26, [](const LayoutInput& in) {
             return has(in.U, "NARRATIONBALANCEDEPOSITWITHDRAWAL") ||
                    (has(in.U, "PUNB") && has(in.U, "STATEMENT OF ACCOUNT NO"));
         },
         {"_parse_pnb", nullptr}, none},
        {27, [](const LayoutInput& in) {
             return has(in.U, "INDIAN OVERSEAS BANK") && has(in.U, "DEBIT AMT") && has(in.U, "CREDIT AMT");
         },
         {"_parse_iob_html", nullptr}, none},
        {28, [](const LayoutInput& in) {
             static const QRegularExpression header = _compile(u"Debit\\(Rs\\)\\s+Credit\\(Rs\\)\\s+Balance\\(Rs\\)");
             return matches(in.T, header);
         },
         {"_parse_iob_debit_credit_balance_text", nullptr}, none},
        {29, [](const LayoutInput& in) {
             return has(in.U, "HDFC BANK") && has(in.U, "STATEMENT OF ACCOUNT") && has(in.U, "OD LIMIT");
         },
         {"_parse_hdfc_cc_ocr", nullptr}, none},
        {30, [](const LayoutInput& in) {
             return has(in.U, "PRIVATE & CONFIDENTIAL") && has(in.U, "DETAILS OF TRANSACTION") &&
                    has(in.U, "OPENING BALANCE");
         },
         {"_parse_hdfc_estatement", nullptr}, none},
        {31, [](const LayoutInput& in) {
             return has(in.U, "DHANALAXMI") || has(in.U, "DHANLAXMI") || has(in.U, "DLXB") ||
                    (has(in.U, "TXN DATE") && has(in.U, "REFNO TXN AMOUNT") && has(in.U, "BALANCE :"));
         },
         {"_parse_dhanalaxmi", nullptr}, none},
        {32, [](const LayoutInput& in) {
             return (has(in.U, "CSB BANK") || has(in.U, "CSBK") || has(in.U, "CSB.BANK.IN") ||
                     has(in.U, "CSB.CO.IN")) &&
                    has(in.U, "DATE DETAILS") && has(in.U, "OPENING BALANCE");
         },
         {"_parse_csb_statement", nullptr}, {"_parse_csb_ocr", nullptr}},
        {33, [](const LayoutInput& in) {
             return has(in.U, "BANDHAN") && has(in.U, "DR / CR") && has(in.U, "TRANSACTION DATE");
         },
         {"_parse_bandhan_ocr", nullptr}, none},
        {34, [](const LayoutInput& in) {
             static const QRegularExpression remarks = _compile(u"\\bTRANSACTION\\s+REMARKS\\b");
             return has(in.U, "ICIC") && has(in.U, "DETAILED") && matches(in.T, remarks);
         },
         {"_parse_icici_detailed_statement", nullptr}, none},
        {35, [](const LayoutInput& in) {
             return (has(in.U, "ICICI") || has(in.S, "ICICI")) && has(in.U, "DETAILED") && has(in.U, "STATEMENT");
         },
         {"_parse_icici_detailed_ocr_statement", nullptr}, none},
        {36, [](const LayoutInput& in) {
             static const QRegularExpression header = _compile(
                 u"DATE\\s+MODE\\*{0,2}\\s+PARTICULARS\\s+DEPOSITS\\s+WITHDRAWALS\\s+BALANCE\\b");
             return has(in.U, "ICIC") && matches(in.T, header);
         },
         {"_parse_icici_statement", nullptr}, none},
        {37, [](const LayoutInput& in) {
             return (has(in.U, "ICIC") && has(in.U, "TRANSACTION") && has(in.U, "AVAILABLE BALANCE")) ||
                    (has(in.U, "ACCOUNT STATEMENT") && has(in.U, "ACCOUNT DETAILS") &&
                     has(in.U, "AVAILABLE BALANCE") && has(in.U, "TRANSACTION"));
         },
         {"_parse_icici_ocr", nullptr}, none},
    };
    return rules;
}

} // namespace bank_parser
