// Readers that turn a date or an amount as printed on a statement into a value.
#include "internal.h"

#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace core {

namespace {

int month_from_name(QStringView name, bool full)
{
    static const std::array<const char*, 12> full_names = {"january",   "february", "march",    "april",
                                                           "may",       "june",     "july",     "august",
                                                           "september", "october",  "november", "december"};
    const QString lower = name.toString().toLower();
    for (int i = 0; i < 12; ++i) {
        const QLatin1StringView month(full_names[static_cast<size_t>(i)]);
        if (full ? lower == month : lower == month.left(3))
            return i + 1;
    }
    return 0;
}

int expand_two_digit_year(int yy)
{
    return yy <= 68 ? 2000 + yy : 1900 + yy;
}

QString iso(int year, int month, int day)
{
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return QString();
    const char16_t text[10] = {char16_t(u'0' + year / 1000),
                               char16_t(u'0' + year / 100 % 10),
                               char16_t(u'0' + year / 10 % 10),
                               char16_t(u'0' + year % 10),
                               u'-',
                               char16_t(u'0' + month / 10),
                               char16_t(u'0' + month % 10),
                               u'-',
                               char16_t(u'0' + day / 10),
                               char16_t(u'0' + day % 10)};
    return QString(reinterpret_cast<const QChar*>(text), 10);
}

// Reads an unsigned ASCII number of `min` to `max` digits at `pos`.
bool read_digits(QStringView s, qsizetype& pos, int min, int max, int& value)
{
    value = 0;
    int count = 0;
    while (pos < s.size() && count < max && s[pos] >= u'0' && s[pos] <= u'9') {
        value = value * 10 + (s[pos].unicode() - u'0');
        ++pos;
        ++count;
    }
    return count >= min && (pos == s.size() || s[pos] < u'0' || s[pos] > u'9');
}

bool is_separator(QChar c)
{
    return c == u'-' || c == u'/' || c == u'.';
}

// The dates most statements print (05/01/2025, 2025-01-05) need none of the
// repairs: read them directly. Anything else takes the full path.
std::optional<QString> plain_numeric_date(QStringView s)
{
    qsizetype pos = 0;
    int a = 0, b = 0, c = 0;
    if (!read_digits(s, pos, 1, 4, a) || pos == s.size() || !is_separator(s[pos]))
        return std::nullopt;
    const qsizetype first_len = pos;
    ++pos;
    if (!read_digits(s, pos, 1, 2, b) || pos == s.size() || !is_separator(s[pos]))
        return std::nullopt;
    ++pos;
    const qsizetype third_start = pos;
    if (!read_digits(s, pos, 1, 4, c) || pos != s.size())
        return std::nullopt;
    const qsizetype third_len = pos - third_start;
    if (first_len == 4 && third_len <= 2)
        return iso(a, b, c);
    // A year of 30xx or 31xx after two-digit day and month may be a glued
    // short date: leave it to the full path.
    if (first_len <= 2 && third_len == 4 && s[third_start] != u'3')
        return iso(c, b, a);
    return std::nullopt;
}

struct DateForm
{
    QRegularExpression pattern;
    enum Kind { YMD, DMY4, DMY2, DMonY4, DMonY2, DMonthY4 } kind;
};

QString try_forms(const QString& text)
{
    static const std::array<DateForm, 9> forms = {{
        {_compile(u"^(\\d{4})-(\\d{1,2})-(\\d{1,2})$", false), DateForm::YMD},
        {_compile(u"^(\\d{1,2})-(\\d{1,2})-(\\d{4})$", false), DateForm::DMY4},
        {_compile(u"^(\\d{1,2})-(\\d{1,2})-(\\d{2})$", false), DateForm::DMY2},
        {_compile(u"^(\\d{1,2})-([a-z]{3})-(\\d{4})$"), DateForm::DMonY4},
        {_compile(u"^(\\d{1,2})-([a-z]{3})-(\\d{2})$"), DateForm::DMonY2},
        {_compile(u"^(\\d{1,2})-([a-z]+)-(\\d{4})$"), DateForm::DMonthY4},
        {_compile(u"^(\\d{1,2}) ([a-z]{3}) (\\d{4})$"), DateForm::DMonY4},
        {_compile(u"^(\\d{1,2}) ([a-z]+) (\\d{4})$"), DateForm::DMonthY4},
        {_compile(u"^(\\d{2})(\\d{2})(\\d{2})$", false), DateForm::DMY2},
    }};
    for (const DateForm& form : forms) {
        const auto m = form.pattern.match(text);
        if (!m.hasMatch())
            continue;
        // QString::toInt reads only ASCII digits; other digits fail the form.
        bool ok1 = false, ok3 = false;
        const int first = m.capturedView(1).toInt(&ok1);
        const int third = m.capturedView(3).toInt(&ok3);
        if (!ok1 || !ok3)
            continue;
        int month = 0;
        QString result;
        switch (form.kind) {
        case DateForm::YMD:
            result = iso(first, m.capturedView(2).toInt(), third);
            break;
        case DateForm::DMY4:
            result = iso(third, m.capturedView(2).toInt(), first);
            break;
        case DateForm::DMY2:
            result = iso(expand_two_digit_year(third), m.capturedView(2).toInt(), first);
            break;
        case DateForm::DMonY4:
        case DateForm::DMonY2:
        case DateForm::DMonthY4:
            month = month_from_name(m.capturedView(2), form.kind == DateForm::DMonthY4);
            if (month == 0)
                break;
            result = iso(form.kind == DateForm::DMonY2 ? expand_two_digit_year(third) : third, month, first);
            break;
        }
        if (!result.isEmpty())
            return result;
    }
    return QString();
}

} // namespace

QString _parse_date(const QString& text)
{
    if (const auto plain = plain_numeric_date(text)) {
        if (!plain->isEmpty())
            return *plain;
        return text;
    }
    static const QRegularExpression blanks_around_dash = _compile(u"\\s*-\\s*");
    // OCR misreads of month names, whole words only.
    static const QRegularExpression ocr_may = _compile(u"\\bM[O0]Y\\b");
    static const QRegularExpression ocr_nov = _compile(u"\\bN[O0]W\\b");
    static const QRegularExpression ocr_dec = _compile(u"\\bD[E3]{2}\\b");
    static const QRegularExpression ocr_apr = _compile(u"\\bA[PR]{2,3}E?\\b");
    // OCR misreads of the leading day: S for 5, O for 0.
    static const QRegularExpression ocr_day_05 = _compile(u"^[0O]S(?=\\s*[a-z]{3})");
    static const QRegularExpression ocr_o_two_digits = _compile(u"^O(?=\\d{2})");
    static const QRegularExpression ocr_o_one_digit = _compile(u"^O(?=\\d)");
    static const QRegularExpression glued_short = _compile(u"^(\\d{2})-(\\d{2})-(3[01])\\d{2}$", false);
    static const QRegularExpression glued_text_month = _compile(u"^(0?\\d{1,2})([a-z]{3})(\\d{4})$");
    static const QRegularExpression day_over_31 = _compile(u"^(\\d{1,2})([- ])([a-z]{3})\\2(\\d{4})$");

    QString s = text;
    s.replace(QLatin1Char('|'), QLatin1Char(' '));
    s = s.simplified();
    s.replace(QLatin1Char('.'), QLatin1Char('-'));
    s.replace(QLatin1Char('/'), QLatin1Char('-'));
    s.replace(blanks_around_dash, QStringLiteral("-"));

    s.replace(ocr_may, QStringLiteral("May"));
    s.replace(ocr_nov, QStringLiteral("Nov"));
    s.replace(ocr_dec, QStringLiteral("Dec"));
    s.replace(ocr_apr, QStringLiteral("Apr"));

    s.replace(ocr_day_05, QStringLiteral("05"));
    s.replace(ocr_o_two_digits, QString());
    s.replace(ocr_o_one_digit, QStringLiteral("0"));

    // Some statements glue a two-digit year in front: 26-05-3126 is 31 May 2026.
    if (const auto m = glued_short.match(s); m.hasMatch())
        s = m.captured(3) + QLatin1Char('-') + m.captured(2) + QLatin1Char('-') + m.captured(1);

    if (const auto m = glued_text_month.match(s); m.hasMatch())
        s = m.captured(1) + QLatin1Char(' ') + m.captured(2) + QLatin1Char(' ') + m.captured(3);

    // OCR reads 1 as 4 at the start of a day: 42-Jan-2025 is 12-Jan-2025.
    if (const auto m = day_over_31.match(s); m.hasMatch()) {
        const QString day = m.captured(1);
        if (day.toInt() > 31 && day.startsWith(QLatin1Char('4')))
            s = QLatin1Char('1') + s.mid(1);
    }

    const QString parsed = try_forms(s);
    return parsed.isEmpty() ? text : parsed;
}

namespace {

// Steps shared by the amount readers: markers and blanks removed, brackets and
// stray points trimmed, decimal comma or thousands separators settled.
QString normalise_amount_text(const QString& text)
{
    static const QRegularExpression markers = _compile(u"INR|CR|DR");
    static const QRegularExpression whitespace = _compile(u"\\s+");
    static const QRegularExpression decimal_comma = _compile(u"^[-+]?\\d+,\\d{1,2}$");
    QString s = text;
    const bool has_letters = std::any_of(s.cbegin(), s.cend(), [](QChar c) { return c.isLetter(); });
    if (has_letters)
        s.remove(markers);
    // Most figures hold no blank; a pattern run per figure is most of the cost.
    if (std::any_of(s.cbegin(), s.cend(), [](QChar c) { return c.isSpace(); }))
        s.remove(whitespace);
    // An overdrawn figure is printed "-566.45", "566.45-" or "(566.45)": the
    // sign is kept whichever way it is printed.
    const bool bracketed = s.startsWith(QLatin1Char('(')) && s.endsWith(QLatin1Char(')'));
    s = _strip_chars(s, u" ().");
    if (s.endsWith(QLatin1Char('-')) && !s.startsWith(QLatin1Char('-'))) {
        s.chop(1);
        s.prepend(QLatin1Char('-'));
    } else if (bracketed && !s.startsWith(QLatin1Char('-')) && !s.startsWith(QLatin1Char('+'))) {
        s.prepend(QLatin1Char('-'));
    }
    if (!s.contains(QLatin1Char('.')) && s.count(QLatin1Char(',')) == 1 && decimal_comma.match(s).hasMatch())
        s.replace(QLatin1Char(','), QLatin1Char('.'));
    else
        s.remove(QLatin1Char(','));
    return s;
}

// A plain decimal number only: sign, digits, point, exponent; no "nan",
// "inf", hex or digit separators.
bool is_plain_number(QStringView s)
{
    qsizetype i = 0;
    auto digits = [&] {
        const qsizetype start = i;
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9')
            ++i;
        return i - start;
    };
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        ++i;
    qsizetype mantissa = digits();
    if (i < s.size() && s[i] == u'.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == s.size();
}

double read_number(const QString& s)
{
    if (!is_plain_number(s))
        return 0.0;
    // from_chars reads exactly like strtod, without locale or allocation.
    QVarLengthArray<char, 64> ascii(s.size());
    for (qsizetype i = 0; i < s.size(); ++i)
        ascii[i] = char(s[i].unicode());
    const char* begin = ascii.data();
    if (*begin == '+')
        ++begin; // from_chars takes no leading plus
    double value = 0.0;
    const auto result = std::from_chars(begin, ascii.data() + ascii.size(), value);
    return result.ec == std::errc() && std::isfinite(value) ? value : 0.0;
}

} // namespace

double _money(const QString& text)
{
    return std::fabs(read_number(normalise_amount_text(text)));
}

double _money_signed(const QString& text)
{
    return read_number(normalise_amount_text(text));
}

double _money_with_balance_marker(const QString& text)
{
    static const QRegularExpression dr_word = _compile(u"\\bDR\\b\\.?");
    const double value = _money_signed(text);
    if (value < 0)
        return value;
    return dr_word.match(text).hasMatch() ? -std::fabs(value) : std::fabs(value);
}

double _balance_money(const QString& text)
{
    static const QRegularExpression trailing_dr = _compile(u"DR\\.?\\s*$");
    const double value = _money(text);
    return trailing_dr.match(text).hasMatch() ? -value : value;
}

double _marked_balance(const QString& text)
{
    // "Dr" after a balance means the account is overdrawn; "Cr" that it is in
    // funds. Either may stand right after the digits, in any case, with a dot.
    static const QRegularExpression trailing_marker = _compile(u"(DR|CR)\\.?\\s*$");
    const double value = _money_signed(text);
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); }))
        return value;
    const auto marker = trailing_marker.match(text);
    if (!marker.hasMatch())
        return value;
    return marker.captured(1).compare(QLatin1String("DR"), Qt::CaseInsensitive) == 0 ? -std::fabs(value)
                                                                                     : std::fabs(value);
}

double _signed_balance(const QString& value, const QString& marker)
{
    const double amount = _money(value);
    return marker.toUpper().startsWith(QLatin1String("DR")) ? -amount : amount;
}

QString _extract_reference(const QString& text)
{
    // A reference token is a run of letters, digits, "/" and "-" holding a digit.
    static const QRegularExpression keyword_ref =
        _compile(u"\\b(?:UTR|REFERENCE|REF|CHQ|CHEQUE)\\s*[:/\\-]?\\s*([A-Z0-9/\\-]*\\d[A-Z0-9/\\-]*)");
    static const QRegularExpression transfer_ref =
        _compile(u"\\b(?:UPI|NEFT|IMPS|RTGS)\\s*[:/\\-]\\s*([A-Z0-9/\\-]*\\d[A-Z0-9/\\-]*)");
    static const QRegularExpression long_number = _compile(u"\\b(\\d{10,22})\\b");
    // Each pattern is tried only where the text could hold its match: most
    // narrations name neither keyword, and a pattern run costs far more than
    // looking for a word.
    // One upper-case copy: a case-blind search costs more than the copy.
    const QString upper = text.toUpper();
    // Needles in UTF-16: a Latin-1 needle is converted at every search.
    auto holds_any = [&upper](std::initializer_list<QStringView> words) {
        return std::any_of(words.begin(), words.end(),
                           [&upper](QStringView word) { return upper.contains(word); });
    };
    auto holds_digit_run = [&text](qsizetype length) {
        qsizetype run = 0;
        for (const QChar c : text) {
            run = c.isDigit() ? run + 1 : 0;
            if (run >= length)
                return true;
        }
        return false;
    };
    if (holds_any({QStringView(u"UTR"), QStringView(u"REF"), QStringView(u"CHQ"), QStringView(u"CHEQUE")})) {
        if (const auto m = keyword_ref.match(text); m.hasMatch())
            return m.captured(1);
    }
    if (holds_any({QStringView(u"UPI"), QStringView(u"NEFT"), QStringView(u"IMPS"), QStringView(u"RTGS")})) {
        if (const auto m = transfer_ref.match(text); m.hasMatch())
            return m.captured(1);
    }
    if (holds_digit_run(10)) {
        if (const auto m = long_number.match(text); m.hasMatch())
            return m.captured(1);
    }
    return QString();
}

QString _clean_bank_text(const QString& text)
{
    QString s = text;
    s.replace(QChar(0xFFFE), QLatin1Char(' '));
    s.replace(QChar(0x00A0), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

} // namespace core
