// Punjab National Bank: the text layer gives the columns in reverse, so a row
// reads amount, balance, narration and ends with its date, and it may wrap
// over several lines before the date comes.
#include "layouts/layouts.h"

namespace bank_parser {

Transactions _parse_pnb(const QString& text, const QString& source)
{
    // Digit guards keep a date from being read out of a longer run of digits.
    static const QRegularExpression row_date = _compile(u"(?<!\\d)\\d{1,2}[-/.]\\d{1,2}[-/.]\\d{4}(?!\\d)");
    static const QRegularExpression passed_over = _compile(u"^(?:Page\\s+\\d|Disclaimer:)");
    static const QRegularExpression starts_with_figures =
        _compile(u"^\\d[\\d,]*\\.\\d{2}\\s+\\d[\\d,]*\\.\\d{2}\\b");
    // Credit words are tested first: "interest" wins over "withdrawal".
    static const QRegularExpression credit_word =
        _compile(u"\\b(?:cash\\s+deposit|disbursement\\s+credit|neft\\s+in|upi/cr|intt|interest)\\b");
    static const QRegularExpression debit_word = _compile(
        u"\\b(?:paid\\s+to|upi/dr|cash\\s+withdrawal|withdrawal|atm\\s+wdr|loan\\s+recovery|sms\\s+chrg)\\b");

    Transactions rows;
    QString pending;
    for (const QString& raw_line : text.split(QLatin1Char('\n'))) {
        const QString line = raw_line.trimmed();
        if (line.isEmpty() || _is_summary_line(line) || passed_over.match(line).hasMatch())
            continue;
        // The pending text never holds a date (it is emptied at every date), so
        // the candidate's last date is the line's last date.
        QRegularExpressionMatch last_date;
        for (auto it = row_date.globalMatch(line); it.hasNext();)
            last_date = it.next();
        if (!last_date.hasMatch()) {
            if (!pending.isEmpty() || starts_with_figures.match(line).hasMatch()) {
                if (!pending.isEmpty())
                    pending += QLatin1Char(' ');
                pending += line;
            }
            continue;
        }
        const QString lead = pending.isEmpty() ? QString() : pending + QLatin1Char(' ');
        const QString body = (lead + line.left(last_date.capturedStart())).trimmed();
        pending.clear();
        auto row = _parse_decimal_segment(last_date.captured(0), body, source, true);
        if (!row)
            continue;
        if (credit_word.match(row->narration).hasMatch())
            std::swap(row->credit, row->amount_hint);
        else if (debit_word.match(row->narration).hasMatch())
            std::swap(row->debit, row->amount_hint);
        rows.push_back(std::move(*row));
    }
    // No opening balance is printed in this text; rows without a side word take
    // it from the running balance.
    _infer_debit_credit(rows);
    return rows;
}

} // namespace bank_parser
