// Page furniture, in one place: the phrases of footers, summaries, letterheads
// and page markers that the parsers drop lines at or cut row text at. The
// patterns are built from shared phrase lists so that a phrase added for one
// parser's footer reaches every parser that cuts at footers.
#include "internal.h"

namespace bank_parser {

namespace {

// "Page 2", "Page No. 3", "Page Number: 4".
constexpr QStringView PAGE_NUMBER = u"Page\\s*(?:Number|No\\.?)?\\s*[:.]?\\s*\\d+";

// What banks print under the last row of a page.
constexpr QStringView FOOTER_PHRASES =
    u"Statement\\s+Summary|This\\s+is\\s+a\\s+computer\\s+generated|Please\\s+do\\s+not\\s+share"
    u"|If\\s+your\\s+account\\s+is\\s+operated|Bank\\s+never\\s+asks|Closing\\s+Balance";

// Letterhead and contact blocks that run into a row's text.
constexpr QStringView LETTERHEAD_PHRASES =
    u"Registered\\s+Office|Regd\\.?\\s+Office|Corporate\\s+Office|Branch\\s+Address"
    u"|Communication\\s+Address|Customer\\s+Care|Contact\\s+Us|Website|Transaction\\s+Summary"
    u"|No\\.\\s+of\\s+Transaction";

// Phrases after which a narration or a row's raw text is letterhead or footer.
// Phrases ending in ":" count only when a word character follows the colon.
constexpr QStringView RAW_CUT_PHRASES =
    u"registered\\s+office|regd\\.?\\s+office|corporate\\s+office|branch\\s+address"
    u"|communication\\s+address|customer\\s+care|contact\\s+us|website|www\\.\\w+"
    u"|transaction\\s+summary|no\\.\\s+of\\s+transaction"
    u"|this\\s+document\\s+is\\s+computer\\s+generated|this\\s+is\\s+a\\s+system-generated\\s+statement"
    u"|legends?\\s+for\\s+transactions|generated\\s+on\\s*:";

QRegularExpression words(std::initializer_list<QStringView> alternatives)
{
    QStringList parts;
    for (QStringView alternative : alternatives)
        parts << alternative.toString();
    return _compile(QStringLiteral("\\b(?:%1)\\b").arg(parts.join(QLatin1Char('|'))));
}

} // namespace

const QRegularExpression SUMMARY_PATTERN =
    _compile(QStringLiteral("\\b(?:%1"
                            "|opening\\s+balance|opening\\s+bal|closing\\s+balance|closing\\s+bal"
                            "|balance\\s+brought\\s+forward|balance\\s+carried\\s+forward|balance\\s+forward"
                            "|brought\\s+forward|carried\\s+forward)\\b"
                            "|(?<![A-Za-z])[BC][ \\t]*/?[ \\t]*F(?:WD)?(?![A-Za-z])")
                 .arg(TOTAL_PHRASE));

const QRegularExpression EXCEL_FOOTER_PATTERN =
    _compile(u"\\b(?:opening\\s+balance|closing\\s+balance|grand\\s+total|total|statement\\s+summary|summary"
             u"|generated\\s+on|computer\\s+generated|page\\s+\\d+|end\\s+of\\s+statement|legend|disclaimer"
             u"|terms?\\s+and\\s+conditions|available\\s+balance|uncleared\\s+balance|for\\s+any\\s+queries"
             u"|contact\\s+us|customer\\s+care)\\b");

// Phrases ending in ":" must be followed directly by a word character (the
// closing word boundary), so "IFSC:SBIN..." is letterhead but "IFSC: " alone is not.
const QRegularExpression BANK_ADDRESS_NOISE_PATTERN = _compile(
    u"\\b(?:equitas\\s+small\\s+finance\\s+bank|registered\\s+office|regd\\.?\\s+office|corporate\\s+office"
    u"|branch\\s+address|communication\\s+address|address\\s*:|door\\s+no|floor|road|street|district"
    u"|state\\s*:|pin\\s+code|pincode|phone|mobile|telephone|tel|email|e-mail|website|www\\.\\w+"
    u"|customer\\s+care|contact\\s+us|cin\\s*:|gstin|ifsc\\s*:|micr\\s*:)\\b");

const QRegularExpression PAGE_MARKER_PATTERN = _compile(u"\\bPage\\s+\\d+\\s+of\\s+\\d+\\b");

const QRegularExpression FOOTER_LINE_PATTERN = words({PAGE_NUMBER, FOOTER_PHRASES});

const QRegularExpression FOOTER_CUT_PATTERN = words({PAGE_NUMBER, FOOTER_PHRASES, u"Brought\\s+Forward"});

const QRegularExpression ROW_CUT_PATTERN =
    words({PAGE_NUMBER, FOOTER_PHRASES, u"Brought\\s+Forward", LETTERHEAD_PHRASES});

const QRegularExpression RAW_CUT_PATTERN = words({RAW_CUT_PHRASES});

const QRegularExpression NARRATION_CUT_PATTERN =
    words({u"equitas\\s+small\\s+finance\\s+bank|address\\s*:|cin\\s*:|gstin", RAW_CUT_PHRASES});

bool _is_balance_label_line(const QString& line)
{
    static const QRegularExpression label =
        _compile(u"^[\\s|]*(?:(?:available|closing|opening|ledger|clear(?:ed)?|uncleared|effective|book|net)"
                 u"\\s+bal(?:ance)?"
                 u"|balance\\s+as\\s+(?:on|of)|(?:grand\\s+|sub\\s+|page\\s+)?totals?|drawing\\s+power)\\b");
    return label.match(line).hasMatch();
}

bool _is_table_end_line(const QString& line)
{
    static const QRegularExpression end =
        _compile(u"^[\\s|]*(?:(?:closing|available|ledger|clear(?:ed)?|effective)\\s+bal(?:ance)?\\b"
                 u"|\\**\\s*end\\s+of\\s+(?:the\\s+)?statement"
                 u"|(?:statement|account)\\s+summary"
                 u"|(?:loan|deposit|fixed\\s+deposit|term\\s+deposit|fd|od|overdraft|nominee|nomination|"
                 u"limit|interest|"
                 u"lien|standing\\s+instruction)s?\\s+(?:account\\s+)?(?:details|summary|information)\\b)");
    return end.match(line).hasMatch();
}

bool _is_print_stamp(const QString& line)
{
    // A browser's print header: "27/04/2023, 11:03" or "27/04/2023 11:03 AM".
    static const QRegularExpression stamp =
        _compile(QStringLiteral("^\\s*%1,?\\s+\\d{1,2}:\\d{2}(?::\\d{2})?(?:\\s*[AP]M)?\\b").arg(DATE_TOKEN));
    return stamp.match(line).hasMatch() && !DECIMAL_AMOUNT_PATTERN.match(line).hasMatch();
}

bool _is_summary_line(const QString& line)
{
    return SUMMARY_PATTERN.match(line).hasMatch();
}

bool _is_footer_line(const QString& line)
{
    return _is_summary_line(line) || FOOTER_LINE_PATTERN.match(line).hasMatch();
}

} // namespace bank_parser
