// Bandhan Bank: OCR text of the statement whose rows begin with a transaction
// date and a value date written month first (April 05, 2025) and carry the
// amount and the balance behind "INR", with a Dr or Cr marker between them.
// OCR damage to month names, zeros and decimal points is repaired here.
#include "layouts/layouts.h"

namespace bank_parser {

namespace {

// A month name (abbreviated, in full, or as OCR misreads April and June),
// then the day (a leading zero may be read as the letter O) and the year.
constexpr QStringView MONTH_FIRST_DATE =
    u"(?:Apnil|Apnl|Junel|January|February|March|April|June|July|August|September|October|November|December"
    u"|Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)\\s*[0O]?\\d{1,2},?\\s*\\d{4}";

double repaired_amount(const QString& printed)
{
    static const QRegularExpression blank_for_point = _compile(u"(?<=\\d)\\s+(?=\\d{2}\\b)");
    static const QRegularExpression not_numeric = _compile(u"[^0-9,.]");
    static const QRegularExpression no_point_tail = _compile(u"\\d{3}$");
    QString s = printed;
    s.replace(QLatin1Char('_'), QLatin1Char('.'));
    s.replace(blank_for_point, QStringLiteral("."));
    s.remove(not_numeric);
    if (!s.contains(QLatin1Char('.')) && no_point_tail.match(s).hasMatch())
        s.insert(s.size() - 2, QLatin1Char('.'));
    return _money(s);
}

QString repaired_date(const QString& printed)
{
    static const QRegularExpression april = _compile(u"Apni?l");
    static const QRegularExpression june = _compile(u"June?l?(?![A-Za-z])");
    static const QRegularExpression letter_o = _compile(u"([A-Za-z])\\s*[Oo](\\d)");
    static const QRegularExpression month_day = _compile(u"([A-Za-z]+)\\s*(\\d{1,2})");
    QString s = printed;
    s.replace(april, QStringLiteral("April"));
    s.replace(june, QStringLiteral("June"));
    s.replace(letter_o, QStringLiteral("\\1 0\\2"));
    s = s.trimmed();
    if (const auto m = month_day.match(s); m.hasMatch())
        s.replace(m.capturedStart(), m.capturedLength(), m.captured(2) + QLatin1Char(' ') + m.captured(1));
    s.replace(QLatin1Char(','), QLatin1Char(' '));
    return _parse_date(s);
}

} // namespace

Transactions _parse_bandhan_ocr(const QString& text, const QString& source)
{
    static const QRegularExpression row_start =
        _compile(QStringLiteral("(?:%1)\\s+(?:%1)\\b").arg(MONTH_FIRST_DATE.toString()));
    static const QRegularExpression piece_pattern =
        _compile(QStringLiteral("^\\s*(%1)\\s+(?:%1)\\s+(?:\\|\\s+)?(.*)$").arg(MONTH_FIRST_DATE.toString()),
                 true, QRegularExpression::DotMatchesEverythingOption);
    // The column heading repeated at the top of the next page.
    static const QRegularExpression heading_line =
        _compile(u"^[^\\n]*\\bTransaction\\s+Date\\s+Value\\s+Date\\b[^\\n]*$", true,
                 QRegularExpression::MultilineOption);
    static const QRegularExpression summary =
        _compile(u"\\b(?:Statement\\s+Summary|Opening\\s+Balance|Statement\\s+generated)\\b");
    // Digits with commas, points, underscores or blanks between them (OCR
    // reads a decimal point as any of these).
    static const QRegularExpression amount_group = _compile(
        u"INR[^A-Za-z0-9_]*(\\d(?:[ ,._]*+\\d)*+)\\s+(Dr|Cr)\\s+INR[^A-Za-z0-9_]*(\\d(?:[ ,._]*+\\d)*+)");

    const QString upper = text.toUpper();
    if (!upper.contains(QLatin1String("BANDHAN")) || !upper.contains(QLatin1String("TRANSACTION DATE")) ||
        !upper.contains(QLatin1String("DR / CR")))
        return {};

    Transactions rows;
    for (const QString& chunk : _line_chunks(text, row_start)) {
        const auto piece = piece_pattern.match(chunk);
        if (!piece.hasMatch())
            continue;
        QString body = _cut_at(piece.captured(2), summary);
        body.remove(heading_line);
        const auto group = amount_group.match(body);
        if (!group.hasMatch())
            continue;
        const double amount = repaired_amount(group.captured(1));

        Transaction row;
        row.date = repaired_date(piece.captured(1));
        row.narration = _layout_narration(body.left(group.capturedStart()) + QLatin1Char(' ') +
                                          body.mid(group.capturedEnd()));
        row.reference = _extract_reference(row.narration);
        (group.captured(2).toUpper() == QLatin1String("DR") ? row.debit : row.credit) = amount;
        row.balance = repaired_amount(group.captured(3));
        row.source = source;
        row.raw = chunk.trimmed();
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace bank_parser
