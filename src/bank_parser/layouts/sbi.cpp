// State Bank of India: the text-layer "Account Statement" and the OCR text of
// the MSME overdraft statement.
#include "layouts/layouts.h"
#include "pending_row.h"
#include "row_layout.h"

#include <QSet>

namespace bank_parser {

namespace {

// The text layer sometimes breaks a date between its month and its year.
QString joined_dates(const QString& text)
{
    static const QRegularExpression wrapped_year =
        _compile(u"(\\d{1,2}\\s+[A-Za-z]{3})[ \\t]*\\n\\s*(\\d{4})");
    QString joined = text;
    joined.replace(wrapped_year, QStringLiteral("\\1 \\2"));
    return joined;
}

const RowLayout& account_statement_layout()
{
    static const RowLayout layout{
        .prepare = joined_dates,
        .body_start = _compile(u"Account Statement", false),
        .opening = _compile(u"Balance as on [^\\n]*?:\\s*(\\d[\\d,]*\\.\\d{2})(?!\\d)"),
        .cut = RowLayout::Cut::DateChunks,
        .row_dates = QStringLiteral("%1\\s+%1").arg(SBI_DATE_TOKEN.toString()),
        .row_head = _compile(QStringLiteral("^(%1)").arg(SBI_DATE_TOKEN.toString())),
        // The column header repeated at the top of the next page.
        .furniture = {_compile(u"\\bTxn\\s+Date\\s+Value\\b")},
        .raw = RowLayout::Raw::Uncut,
        .reconcile = _apply_opening_balance,
    };
    return layout;
}

} // namespace

Transactions _parse_sbi(const QString& text, const QString& source)
{
    return _read_row_layout(text, account_statement_layout(), source);
}

namespace {

// OCR leaves table rules and stray marks as these characters.
QString clean_chunk(const QString& text)
{
    QString s = text;
    for (QChar c : {u'|', u'_', u'?', u'~', u'\''})
        s.replace(c, QLatin1Char(' '));
    return _collapse(s);
}

// Day above 31 is an OCR misread of a leading 0 (41 for 01); a year other than
// the statement's that begins with 202 is a misread of the statement year.
QString normalize_date_token(const QString& token, const QString& statement_year)
{
    static const QRegularExpression glued = _compile(u"^(\\d{2})(\\d{2})(\\d{4})$");
    QString s = token.trimmed();
    s.replace(QLatin1Char('.'), QLatin1Char('-'));
    if (const auto m = glued.match(s); m.hasMatch())
        s = m.captured(1) + QLatin1Char('-') + m.captured(2) + QLatin1Char('-') + m.captured(3);
    QStringList parts = s.split(QLatin1Char('-'));
    bool day_is_number = false;
    const int day = parts.size() == 3 ? parts[0].toInt(&day_is_number) : 0;
    if (day_is_number) {
        if (day > 31)
            parts[0] = QLatin1Char('0') + parts[0].right(1);
        if (parts[2] != statement_year && parts[2].startsWith(QLatin1String("202")))
            parts[2] = statement_year;
        s = parts.join(QLatin1Char('-'));
    }
    return _parse_date(s);
}

} // namespace

Transactions _parse_sbi_od_ocr(const QString& text, const QString& source)
{
    static const QRegularExpression statement_from =
        _compile(u"\\bStatement From\\b\\s*[:\\-]\\s*\\d{2}-\\d{2}-(\\d{4})");
    static const QRegularExpression date_token = _compile(u"\\b(?:\\d{1,2}[-.]\\d{1,2}[-.]\\d{4}|\\d{8})\\b");
    static const QRegularExpression heading =
        _compile(u"\\bPage\\s+no\\.(?=[A-Za-z0-9])|\\b(?:STATE\\s+BANK\\s+OF\\s+INDIA|STATEMENT\\s+OF\\s+"
                 u"ACCOUNT|Account\\s+No"
                 u"|Branch\\s+Code|IFSC\\s+Code|MICR\\s+Code|Cleared\\s+Balance|Drawing\\s+Power)\\b");
    // The table's column header, printed again after every page break. Left in
    // place it would join the page's last row, and its words DEBIT and CREDIT
    // would turn that row into a debit whatever it was.
    static const QRegularExpression column_header =
        _compile(u"^(?=.*\\bDate\\b)(?=.*\\bDebit\\b)(?=.*\\bCredit\\b)(?=.*\\bBalance\\b)");
    static const QRegularExpression end_of_row = _compile(
        u"\\b(?:BROUGHT\\s+FORWARD|CLOSING\\s+BALANCE|Last\\s+transaction|END\\s+OF\\s+STATEMENT)\\b");
    static const QRegularExpression broken_date_tail = _compile(u"\\d{1,2}[-.]\\s*$");
    static const QRegularExpression credit_word =
        _compile(u"\\b(?:CREDIT|TRANSFER\\s+FROM|CASH\\s+DEPOSIT|DEP\\s+TFR)\\b");
    static const QRegularExpression debit_word = _compile(
        u"\\b(?:WDL\\s*TFR|DEBIT|REMT\\s+THRU\\s+CHQ|UNPAID\\s+INTR|BILL\\s+PAYMENT|IMPS|NEFT\\s+UTR)\\b");
    constexpr double kLargeAmount = 500000.0;
    constexpr qsizetype kLongLine = 220;

    const QString upper = text.toUpper();
    if (!upper.contains(QLatin1String("STATE BANK OF INDIA")) || !upper.contains(QLatin1String("EB-MSME")))
        return {};
    const auto from = statement_from.match(text);
    const QString statement_year = from.hasMatch() ? from.captured(1) : QStringLiteral("2026");

    Transactions rows;
    QSet<QString> seen;
    auto make_row = [&](const QString&, const QString& pending) {
        const QString row_text = clean_chunk(pending);
        if (end_of_row.match(row_text).hasMatch())
            return;
        const auto date = date_token.match(row_text);
        if (!date.hasMatch())
            return;

        struct Span
        {
            qsizetype start, end;
        };
        std::vector<Span> candidates;
        double amount = 0.0;
        double last_small = -1.0;
        for (const auto& m : _amount_matches(row_text)) {
            const qsizetype start = m.capturedStart();
            if (broken_date_tail
                    .match(row_text.mid(std::max<qsizetype>(0, start - 6), std::min<qsizetype>(6, start)))
                    .hasMatch())
                continue;
            const double value = _money(m.captured(0));
            if (value == 0.0)
                continue;
            candidates.push_back({start, m.capturedEnd()});
            amount = value;
            if (value < kLargeAmount)
                last_small = value;
        }
        if (candidates.empty())
            return;
        // A row printed whole ends in its amount and its balance (marked Dr
        // while the account is overdrawn): the balance chains the rows and
        // proves their sides.
        double balance = 0.0;
        const qsizetype figures = qsizetype(candidates.size());
        if (figures >= 2) {
            const QString last =
                row_text.mid(candidates.back().start, candidates.back().end - candidates.back().start);
            const QString before = row_text.mid(candidates[figures - 2].start,
                                                candidates[figures - 2].end - candidates[figures - 2].start);
            balance = _marked_balance(last);
            amount = _money(before);
        } else if (last_small >= 0.0) {
            // Account numbers and limits read as amounts are large; the row's
            // own amount is the last figure below them.
            amount = last_small;
        }

        const QString row_upper = row_text.toUpper();
        const bool credit =
            credit_word.match(row_upper).hasMatch() && !debit_word.match(row_upper).hasMatch();
        const QString reference = _extract_reference(row_text);
        if (reference.isEmpty() && amount > kLargeAmount)
            return;

        QString narration = row_text;
        for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
            narration.replace(it->start, it->end - it->start, QStringLiteral(" "));
        const auto first = date_token.match(narration);
        narration = narration.mid(first.hasMatch() ? first.capturedEnd() : 0);
        narration.replace(date_token, QStringLiteral(" "));

        Transaction row;
        row.date = normalize_date_token(date.captured(0), statement_year);
        row.narration = _layout_narration(narration);
        row.reference = reference;
        (credit ? row.credit : row.debit) = amount;
        row.balance = balance;
        row.source = source;
        row.raw = row_text;
        const QString key = row.date + QLatin1Char('\x1f') + row.reference + QLatin1Char('\x1f') +
                            QString::number(row.debit, 'f', 2) + QLatin1Char('\x1f') +
                            QString::number(row.credit, 'f', 2);
        if (seen.contains(key))
            return;
        seen.insert(key);
        rows.push_back(std::move(row));
    };

    PendingRow pending;
    for (const QString& raw_line : text.split(QLatin1Char('\n'))) {
        const QString line = clean_chunk(raw_line);
        if (line.isEmpty() || heading.match(line).hasMatch())
            continue;
        const bool has_amount = DECIMAL_AMOUNT_PATTERN.match(line).hasMatch();
        if (!has_amount && column_header.match(line).hasMatch())
            continue;
        if (const auto date = date_token.match(line); date.hasMatch() && has_amount) {
            pending.flush(make_row);
            pending.open(date.captured(0), line);
        } else if (end_of_row.match(line).hasMatch()) {
            // A closing line without a date ends the row before it; joined to
            // that row it would make the row itself look like a summary row.
            pending.flush(make_row);
        } else if (pending.is_open() && line.size() < kLongLine) {
            pending.append(line);
        }
    }
    pending.flush(make_row);
    return rows;
}

} // namespace bank_parser
