// The module patterns every text parser shares, and the small helpers over them.
#include "internal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace core {

QRegularExpression _compile(QStringView pattern, bool any_case, QRegularExpression::PatternOptions extra)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption | extra;
    if (any_case)
        options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression re(pattern.toString(), options);
    Q_ASSERT_X(re.isValid(), "core::_compile", qPrintable(re.errorString()));
    // Compiled (and JIT-compiled) at its first match, not here: hundreds of
    // patterns are built when the program starts, and a run uses few of them.
    return re;
}

namespace {
QString date_start_pattern(bool serial)
{
    return QStringLiteral("^\\s*%1(%2)\\b")
        .arg(serial ? QStringLiteral("(?:\\d+\\s+)?") : QString(), DATE_TOKEN.toString());
}
} // namespace

const QRegularExpression DATE_PATTERN = _compile(date_start_pattern(true));
const QRegularExpression SECOND_DATE_PATTERN = _compile(date_start_pattern(false));

// Amounts always carry a fraction: whole rupee numbers are never amounts for
// the text parsers, which keeps cheque numbers and account numbers out.
const QRegularExpression DECIMAL_AMOUNT_PATTERN = _compile(
    u"(?<![\\w/.,\\-])(?:INR\\s*)?\\(?[-+]?\\d[\\d,]*[.,]\\s*\\d{1,2}-?\\)?(?:\\s*(?:CR|DR)\\.?)?(?![\\w/"
    u".,\\-])");

double _round2(double value)
{
    if (!std::isfinite(value))
        return value;
    // Fast path: away from a half-cent boundary, scaling by 100 cannot change
    // which hundredth is nearest, and k / 100.0 is the double nearest k/100,
    // just as strtod of the printed digits would be.
    if (std::fabs(value) < 1e9) {
        const double scaled = value * 100.0;
        const double fraction = scaled - std::floor(scaled);
        if (std::fabs(fraction - 0.5) > 1e-4) {
            const double rounded = std::nearbyint(scaled) / 100.0;
            return rounded == 0.0 ? 0.0 : rounded;
        }
    }
    // printf rounds the exact binary value half-to-even, as Python's round() does.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    double rounded = std::strtod(buffer, nullptr);
    return rounded == 0.0 ? 0.0 : rounded; // no negative zero
}

QString _collapse(const QString& text)
{
    return text.simplified();
}

bool _contains_ascii_nocase(QStringView text, QStringView word)
{
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; };
    const qsizetype n = word.size();
    for (qsizetype i = 0; i + n <= text.size(); ++i) {
        qsizetype k = 0;
        while (k < n && lower(text[i + k].unicode()) == lower(word[k].unicode()))
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

QString _strip_chars(const QString& text, QStringView chars)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && chars.contains(text.at(begin)))
        ++begin;
    while (end > begin && chars.contains(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<QDate> read_iso_date(const QString& text)
{
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const auto m = iso.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.capturedView(1).toInt(), m.capturedView(2).toInt(), m.capturedView(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool _is_newest_first(const Transactions& rows)
{
    if (rows.size() < 2)
        return false;
    const auto first = read_iso_date(rows.front().date);
    const auto last = read_iso_date(rows.back().date);
    return first && last && *first > *last;
}

QList<QRegularExpressionMatch> _amount_matches(const QString& text)
{
    QList<QRegularExpressionMatch> found;
    auto it = DECIMAL_AMOUNT_PATTERN.globalMatch(text);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

QString _cut_at(const QString& text, const QRegularExpression& cut)
{
    const auto m = cut.match(text);
    return (m.hasMatch() ? text.left(m.capturedStart()) : text).trimmed();
}

} // namespace core
