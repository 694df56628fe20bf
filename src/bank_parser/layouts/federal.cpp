// Federal Bank: the statement with a "Tran Type" column whose "C" or "D"
// gives each row its side. The text layer often moves the year of a row's
// date below its value date.
#include "layouts/layouts.h"

#include <QHash>

#include <algorithm>

namespace bank_parser {

namespace {

constexpr QStringView ROW_DATE = u"\\d{1,2}-[A-Za-z]{3}-\\d{4}";

// The patterns that name the statement's year, compiled once per year.
struct YearPatterns
{
    // The year of a split date, after an optional page marker.
    QRegularExpression year_tail;
    // Page markers and the print stamp (year and time) that land in a narration.
    QRegularExpression stamps;
};

YearPatterns year_patterns(const QString& year)
{
    thread_local QHash<QString, YearPatterns> cache;
    auto found = cache.find(year);
    if (found == cache.end()) {
        found = cache.insert(
            year, {_compile(QStringLiteral("(?:\\s+Page\\s+\\d+\\s+of\\s+\\d+)?\\s+%1(?=\\s)").arg(year)),
                   _compile(QStringLiteral("\\bPage\\s+\\d+\\s+of\\s+\\d+\\b|\\b%1\\s+\\d{1,2}:\\d{2}:\\d{2}"
                                           "(?:\\s*(?:AM|PM))?")
                                .arg(year))});
    }
    return *found;
}

// Rows printed as "05-Apr-" with the year further on get the statement's year
// back in their date; a page marker standing before that year is dropped.
QString repair_split_dates(const QString& text, const QString& year)
{
    static const QRegularExpression split_start =
        _compile(QStringLiteral("^([ \\t]*\\d{1,2}-[A-Za-z]{3})-[ \\t]+(?=%1\\s+\\S)")
                     .arg(SEPARATED_DATE_TOKEN.toString()),
                 true, QRegularExpression::MultilineOption);
    static const QRegularExpression next_row =
        _compile(u"^[ \\t]*\\d{1,2}-[A-Za-z]{3}-", true, QRegularExpression::MultilineOption);
    const QRegularExpression year_tail = year_patterns(year).year_tail;

    QList<qsizetype> row_starts;
    for (auto it = next_row.globalMatch(text); it.hasNext();)
        row_starts.append(it.next().capturedStart());

    QString out;
    qsizetype done = 0;
    auto it = split_start.globalMatch(text);
    while (it.hasNext()) {
        const auto start = it.next();
        if (start.capturedStart() < done)
            continue;
        // The year belongs to this row only if it comes before the next row begins.
        const auto next = std::upper_bound(row_starts.begin(), row_starts.end(), start.capturedStart());
        const qsizetype limit = std::max(next != row_starts.end() ? *next : text.size(), start.capturedEnd());
        const QString span = text.mid(start.capturedEnd(), limit - start.capturedEnd());
        const auto tail = year_tail.match(span);
        if (!tail.hasMatch())
            continue;
        out += text.mid(done, start.capturedStart() - done);
        out += start.captured(1) + QLatin1Char('-') + year + QLatin1Char(' ');
        out += span.left(tail.capturedStart());
        done = start.capturedEnd() + tail.capturedEnd();
    }
    out += text.mid(done);
    return out;
}

} // namespace

Transactions _parse_federal_bank_statement(const QString& text, const QString& source)
{
    static const QRegularExpression tran_type = _compile(u"\\bTran\\s+Type\\b");
    static const QRegularExpression period =
        _compile(u"Statement\\s+of\\s+Account\\s+for\\s+the\\s+period\\s+20\\d{2}-\\d{2}-\\d{2}\\s+to\\s+("
                 u"\\d{4})-\\d{2}-\\d{2}");
    static const QRegularExpression statement_end =
        _compile(u"\\b(?:GRAND\\s+TOTAL|Abbreviations\\s+Used|DISCLAIMER|END\\s+OF\\s+STATEMENT)\\b");
    // The transaction type, the amount and the balance.
    static const QRegularExpression marker =
        _compile(u"\\b([CD])\\s+(\\d[\\d,]*(?:\\.\\d{1,2})?)\\s+(-?\\d[\\d,]*(?:\\.\\d{1,2})?)\\b", false);
    static const QRegularExpression leading_value_date =
        _compile(QStringLiteral("^%1\\s+").arg(SEPARATED_DATE_TOKEN.toString()));
    static const QRegularExpression leading_time = _compile(u"^\\d{1,2}:\\d{2}:\\d{2}\\s*(?:AM|PM)\\s+");
    // The column heading repeated at the top of the next page.
    static const QRegularExpression heading_line =
        _compile(u"^[^\\n]*\\bTran\\s+Type\\b[^\\n]*$", true, QRegularExpression::MultilineOption);

    QString cleaned = text;
    cleaned.replace(QChar(0xFFFE), QLatin1Char('-'));
    if (!cleaned.toUpper().contains(QLatin1String("FDRL")) || !tran_type.match(cleaned).hasMatch())
        return {};

    const auto end_date = period.match(cleaned);
    const QString year = end_date.hasMatch() ? end_date.captured(1) : QStringLiteral("2026");
    cleaned = repair_split_dates(cleaned, year);
    const QRegularExpression stamps = year_patterns(year).stamps;

    Transactions rows;
    for (const auto& [date, rest] : _split_date_chunks(cleaned, ROW_DATE)) {
        const QString chunk = _cut_at(rest, statement_end);
        const auto m = marker.match(chunk);
        if (!m.hasMatch())
            continue;
        QString before = chunk.left(m.capturedStart());
        before.remove(leading_value_date);
        before.remove(leading_time);
        QString after = chunk.mid(m.capturedEnd());
        after.remove(heading_line);
        after.remove(stamps);

        Transaction row;
        row.date = _parse_date(date);
        row.narration = _layout_narration(before + QLatin1Char(' ') + after);
        row.reference = _extract_reference(row.narration);
        (m.captured(1) == QLatin1String("D") ? row.debit : row.credit) = _money(m.captured(2));
        row.balance = _money_signed(m.captured(3));
        row.source = source;
        row.raw = date + QLatin1Char(' ') + rest;
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace bank_parser
