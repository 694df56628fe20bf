// Kotak Mahindra Bank: the text layer of the current account statement, and
// OCR text of the savings account statement, whose serial numbers and dates
// arrive damaged. Both are read line by line with a pending row.
#include "layouts/layouts.h"
#include "pending_row.h"
#include "row_layout.h"

#include <cmath>

namespace bank_parser {

// Reads a row from its serial number and date up to the next such line, gathering the lines
// between in `pending`. A row's side comes from the movement of the balance since the row before;
// rows that this leaves unsided keep their amount_hint for _infer_debit_credit. Text without both
// headings gives an empty list.
Transactions _parse_kotak_current_account_text(const QString& text, const QString& source)
{
    static const QRegularExpression opening_pattern =
        _compile(u"\\bOpening\\s+Balance\\b(?:\\s+-){1,3}\\s+(\\d[\\d,]*\\.\\d{2})");
    static const QRegularExpression furniture = _compile(
        u"\\b(?:Account\\s+Statement|CRN|MICR|IFSC|Account\\s+No\\.?|Account\\s+Type|Branch|Nominee|Currency"
        u"|Current\\s+Account\\s+Transactions|Chq/"
        u"Ref|Withdrawal|Statement\\s+Generated|Page\\s+\\d+\\s+of)\\b");
    // The date token must hold no capturing group of its own, or captured(2) would no longer be
    // the text after the date.
    static const QRegularExpression row_start =
        _compile(QStringLiteral("^\\s*\\d{1,5}\\s+(%1)\\s+(.*)$").arg(TEXT_MONTH_DATE_TOKEN.toString()));
    static const QRegularExpression body_cut =
        _compile(u"\\b(?:Statement\\s+Generated|Current\\s+Account\\s+Transactions|Account\\s+Statement|"
                 u"Page\\s+\\d+\\s+of)\\b");

    const QString upper = text.toUpper();
    if (!upper.contains(QLatin1String("CURRENT ACCOUNT TRANSACTIONS")) ||
        !upper.contains(QLatin1String("CHQ/REF")))
        return {};
    // Zero stands for an unknown balance: no movement is worked out from it.
    double previous = 0.0;
    if (const auto m = opening_pattern.match(text); m.hasMatch())
        previous = _money(m.captured(1));

    Transactions rows;
    PendingRow pending;
    // Called before a new row opens, at furniture, and once after the loop, or the last row would
    // be lost.
    auto flush = [&] {
        pending.flush([&](const QString& date, const QString& joined) {
            const QString body = _cut_at(joined, body_cut);
            const auto amounts = _amount_matches(body);
            const qsizetype n = amounts.size();
            // The last two amounts are the transaction and the balance, so a row with fewer is
            // dropped.
            if (n < 2)
                return;
            Transaction row;
            row.date = _parse_date(date);
            row.narration = _layout_narration(body.left(amounts[n - 2].capturedStart()));
            row.reference = _extract_reference(body);
            row.balance = _money_with_balance_marker(amounts[n - 1].captured(0));
            row.amount_hint = _money(amounts[n - 2].captured(0));
            row.source = source;
            row.raw = date + QLatin1Char(' ') + body;
            // From 10,000.00 to 9,500.00 the movement is -500.00; with a hint of 500.00 the row
            // becomes a debit of 500.00. If the two sizes differ by more than 0.05, the hint is
            // kept and no side is set.
            const double movement = previous != 0.0 ? _round2(row.balance - previous) : 0.0;
            if (std::abs(std::abs(movement) - row.amount_hint) <= 0.05) {
                if (movement < 0)
                    row.debit = row.amount_hint;
                else if (movement > 0)
                    row.credit = row.amount_hint;
                row.amount_hint = 0.0;
            }
            previous = row.balance;
            rows.push_back(std::move(row));
        });
    };

    const auto lines = text.split(QLatin1Char('\n'));
    for (const QString& raw_line : lines) {
        const QString line = _collapse(QString(raw_line).replace(QChar(0x20B9), QLatin1Char(' ')));
        // Furniture closes a row only once it has its amounts; a row broken by a page heading
        // before them stays open and takes up the lines that follow.
        if (line.isEmpty() || _is_summary_line(line) || furniture.match(line).hasMatch()) {
            if (pending.has_amounts())
                flush();
            continue;
        }
        if (const auto start = row_start.match(line); start.hasMatch()) {
            flush();
            pending.open(start.captured(1), start.captured(2).trimmed());
        } else if (pending.is_open() && line.size() < MAX_JOINED_LINE_LENGTH) {
            pending.append(line);
        }
    }
    flush();
    _infer_debit_credit(rows);
    return rows;
}

namespace {

QString clean_kotak_ocr_line(const QString& line)
{
    static const QRegularExpression rules = _compile(u"[_|;]");
    static const QRegularExpression upi_dash = _compile(u"UP[!1]-", false);
    static const QRegularExpression upi = _compile(u"UP[|!]", false);
    static const QRegularExpression marks = _compile(u"[\\x{2014}\\x{00A9}]");
    QString s = _collapse(QString(line).replace(rules, QStringLiteral(" ")));
    s.replace(upi_dash, QStringLiteral("UPI-"));
    s.replace(upi, QStringLiteral("UPI"));
    s.replace(marks, QStringLiteral(" "));
    return _collapse(s);
}

} // namespace

// Unlike the current account reader, this sets no side while rows are read. They keep unsided
// amounts; at the end the oldest is settled from an opening balance above the table, if one is
// found, and only then does _infer_debit_credit go over the rows.
Transactions _parse_kotak_ocr(const QString& text, const QString& source)
{
    // OCR misreads a 5 as "S", a leading 0 as "O", and the serial number as bars and brackets.
    // The leading run is possessive: a long run of punctuation must not backtrack.
    static const QRegularExpression row_start =
        _compile(u"^[^A-Za-z0-9]*+(?:\\d{1,5}|[Ilif|()]+)?[\\s:.,\\-\\x{2013}\\x{2014}]*"
                 u"([0O]?[0-3]?[\\dS]\\s*[A-Za-z]{3}\\s*20\\d{2})\\s+(.*)$");
    static const QRegularExpression furniture =
        _compile(u"\\b(?:kotak|Account\\s+Statement|Savings\\s+Account\\s+Transactions|Withdrawal|Deposit|"
                 u"Opening\\s+Balance"
                 u"|Statement\\s+Generated|Scanned\\s+with|Account\\s+No\\.|Date\\s+Description|Chq/"
                 u"Ref|Account\\s+Summary"
                 u"|Savings\\s+Account\\s+\\(|End\\s+of\\s+Statement)\\b");
    static const QRegularExpression body_cut =
        _compile(u"\\b(?:Statement\\s+Generated|Scanned\\s+with|Savings\\s+Account\\s+Transactions)\\b");
    // The account summary block: a row that holds these is not a transaction.
    static const QRegularExpression summary_block =
        _compile(u"\\b(?:Account\\s+Summary|Savings\\s+Account\\s+\\(|CRN|Branch\\s+Phone\\s+Number|"
                 u"Monthly\\s+Average\\s+Balance)"
                 u"\\b");

    static const QRegularExpression blanks = _compile(u"\\s");

    Transactions rows;
    // Line index of the first row start, or -1; it stays set even if that row is later dropped.
    qsizetype first_row_line = -1;
    PendingRow pending;
    auto flush = [&] {
        pending.flush([&](const QString& date, const QString& joined) {
            const QString body = _cut_at(joined, body_cut);
            // Summary text in the body means that its last two figures may not be the row's own.
            if (summary_block.match(body).hasMatch())
                return;
            const auto amounts = _amount_matches(body);
            const qsizetype n = amounts.size();
            if (n < 2)
                return;
            Transaction row;
            // The pattern allows blanks or none between day, month and year, so they are removed
            // here: "05 Apr 2024" and "05Apr 2024" both become "05Apr2024".
            row.date = _parse_date(QString(date).remove(blanks));
            QString narration = _strip_chars(body.left(amounts[n - 2].capturedStart()), u" -:.,");
            row.narration = narration.isEmpty() ? QStringLiteral("Bank transaction") : narration;
            row.reference = _extract_reference(body);
            row.balance = _money(amounts[n - 1].captured(0));
            row.amount_hint = _money(amounts[n - 2].captured(0));
            row.source = source;
            row.raw = date + QLatin1Char(' ') + body;
            rows.push_back(std::move(row));
        });
    };

    const auto lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = clean_kotak_ocr_line(lines[i]);
        // Furniture is skipped without closing the row, so a narration may go on after a page
        // heading. "Account Summary" lines already stop here; the summary check below meets the
        // others, such as CRN.
        if (line.isEmpty() || _is_summary_line(line) || furniture.match(line).hasMatch())
            continue;
        if (const auto start = row_start.match(line); start.hasMatch()) {
            flush();
            if (first_row_line < 0)
                first_row_line = i;
            // The date is kept as read: "(i) OS Apr 2024 UPI" opens a row dated "OS Apr 2024", and
            // the misread letters reach _parse_date unchanged.
            pending.open(start.captured(1), start.captured(2).trimmed());
        } else if (pending.is_open() && line.size() < 180) {
            // The account summary printed under the last row would join it and
            // get the whole row dropped: a finished row ends there instead.
            if (pending.has_amounts() && summary_block.match(line).hasMatch())
                flush();
            else
                pending.append(line);
        }
    }
    flush();
    if (!rows.empty() && first_row_line >= 0) {
        // Only the opening balance above the table tells the oldest row's side.
        const QString above = lines.mid(0, first_row_line).join(QLatin1Char('\n'));
        if (const auto opening = _opening_balance_above(above))
            _settle_oldest_row(rows, *opening);
    }
    _infer_debit_credit(rows);
    return rows;
}

} // namespace bank_parser
