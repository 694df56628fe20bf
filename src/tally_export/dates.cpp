// TallyPrime dates: statement dates in the many forms banks print (and OCR
// misreads) to YYYYMMDD, and the repair of rows whose date does not read.
#include "internal.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace tally_export {

namespace {

QString invalid_date_message(const QString& value)
{
    return QStringLiteral("Invalid transaction date '%1'. Use YYYYMMDD, DDMMYYYY, YYYY-MM-DD, or DD-MM-YYYY.")
        .arg(value);
}

QString yyyymmdd(int year, int month, int day)
{
    if (year > 9999) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", year, month, day);
        return QString::fromLatin1(buffer);
    }
    // Ten thousand rows come through here for each document: no formatter.
    const char16_t text[8] = {char16_t(u'0' + year / 1000),    char16_t(u'0' + year / 100 % 10),
                              char16_t(u'0' + year / 10 % 10), char16_t(u'0' + year % 10),
                              char16_t(u'0' + month / 10),     char16_t(u'0' + month % 10),
                              char16_t(u'0' + day / 10),       char16_t(u'0' + day % 10)};
    return QString(reinterpret_cast<const QChar*>(text), 8);
}

bool is_ascii_digit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

int digits_value(QStringView text)
{
    int value = 0;
    for (const QChar c : text)
        value = value * 10 + (c.unicode() - '0');
    return value;
}

// 1 to 12 for an English month name, 0 otherwise.
int month_number(QStringView name, bool full)
{
    static const std::array<const char*, 12> abbreviated = {"jan", "feb", "mar", "apr", "may", "jun",
                                                            "jul", "aug", "sep", "oct", "nov", "dec"};
    static const std::array<const char*, 12> names = {"january",   "february", "march",    "april",
                                                      "may",       "june",     "july",     "august",
                                                      "september", "october",  "november", "december"};
    const auto& table = full ? names : abbreviated;
    for (int i = 0; i < 12; ++i) {
        if (name.compare(QLatin1String(table[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

int two_digit_year(int year)
{
    // As the C library reads %y: 00-68 is this century, 69-99 the last.
    return year <= 68 ? 2000 + year : 1900 + year;
}

std::optional<QString> valid_date(int year, int month, int day)
{
    if (year < 1 || !QDate::isValid(year, month, day))
        return std::nullopt;
    return yyyymmdd(year, month, day);
}

// The OCR repairs of month names; each matches a whole word only.
QString repair_month_misreadings(QString text)
{
    static const QRegularExpression may(QStringLiteral("(?<!\\w)M[O0]Y(?!\\w)"),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression nov(QStringLiteral("(?<!\\w)N[O0]W(?!\\w)"),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression dec(QStringLiteral("(?<!\\w)D[E3]{2}(?!\\w)"),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression apr(QStringLiteral("(?<!\\w)A[PR]{2,3}E?(?!\\w)"),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::UseUnicodePropertiesOption);
    text.replace(may, QStringLiteral("May"));
    text.replace(nov, QStringLiteral("Nov"));
    text.replace(dec, QStringLiteral("Dec"));
    text.replace(apr, QStringLiteral("Apr"));
    return text;
}

bool has_letter(const QString& text)
{
    for (const QChar c : text) {
        if (c.isLetter())
            return true;
    }
    return false;
}

// The accepted forms, tried in order; the first that matches and gives a real
// calendar date wins.
std::optional<QString> read_forms(const QString& text)
{
    enum class Kind { YMD, DMY, DMYY, DBY, DBYY, D_B_Y, D_FULL_Y, SIX };
    struct Form
    {
        Kind kind;
        QRegularExpression pattern;
    };
    static const std::array<Form, 8> forms = {{
        {Kind::YMD, QRegularExpression(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$"))},
        {Kind::DMY, QRegularExpression(QStringLiteral("^([0-9]{1,2})-([0-9]{1,2})-([0-9]{4})$"))},
        {Kind::DMYY, QRegularExpression(QStringLiteral("^([0-9]{1,2})-([0-9]{1,2})-([0-9]{2})$"))},
        {Kind::DBY, QRegularExpression(QStringLiteral("^([0-9]{1,2})-([A-Za-z]{3})-([0-9]{4})$"))},
        {Kind::DBYY, QRegularExpression(QStringLiteral("^([0-9]{1,2})-([A-Za-z]{3})-([0-9]{2})$"))},
        {Kind::D_B_Y, QRegularExpression(QStringLiteral("^([0-9]{1,2}) ([A-Za-z]{3}) ([0-9]{4})$"))},
        {Kind::D_FULL_Y, QRegularExpression(QStringLiteral("^([0-9]{1,2}) ([A-Za-z]+) ([0-9]{4})$"))},
        {Kind::SIX, QRegularExpression(QStringLiteral("^([0-9]{2})([0-9]{2})([0-9]{2})$"))},
    }};
    for (const Form& form : forms) {
        const QRegularExpressionMatch m = form.pattern.match(text);
        if (!m.hasMatch())
            continue;
        const QStringView a = m.capturedView(1);
        const QStringView b = m.capturedView(2);
        const QStringView c = m.capturedView(3);
        std::optional<QString> result;
        switch (form.kind) {
        case Kind::YMD:
            result = valid_date(digits_value(a), digits_value(b), digits_value(c));
            break;
        case Kind::DMY:
            result = valid_date(digits_value(c), digits_value(b), digits_value(a));
            break;
        case Kind::DMYY:
        case Kind::SIX:
            result = valid_date(two_digit_year(digits_value(c)), digits_value(b), digits_value(a));
            break;
        case Kind::DBY:
        case Kind::D_B_Y:
            result = valid_date(digits_value(c), month_number(b, false), digits_value(a));
            break;
        case Kind::DBYY:
            result = valid_date(two_digit_year(digits_value(c)), month_number(b, false), digits_value(a));
            break;
        case Kind::D_FULL_Y:
            result = valid_date(digits_value(c), month_number(b, true), digits_value(a));
            break;
        }
        if (result)
            return result;
    }
    return std::nullopt;
}

// YYYY-MM-DD exactly as held, the form nearly every row reaches us in:
// read without copies or patterns. Empty when the text has another shape.
std::optional<std::optional<QString>> read_iso(QStringView text)
{
    if (text.size() != 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-'))
        return std::nullopt;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!is_ascii_digit(text[i]))
            return std::nullopt;
    }
    return valid_date(digits_value(text.mid(0, 4)), digits_value(text.mid(5, 2)),
                      digits_value(text.mid(8, 2)));
}

} // namespace

QString tally_date(const QString& value)
{
    if (const auto iso = read_iso(value)) {
        if (*iso)
            return **iso;
        throw InvalidDateError(invalid_date_message(value));
    }
    QString text = value.trimmed();
    text.replace(QLatin1Char('.'), QLatin1Char('-'));
    text.replace(QLatin1Char('/'), QLatin1Char('-'));
    text = text.simplified();

    // Nearly every date reaching here is already YYYY-MM-DD; read it without
    // the patterns, which matters when thousands of rows are built at once.
    if (text.size() == 10 && text[4] == QLatin1Char('-') && text[7] == QLatin1Char('-')) {
        bool digits = true;
        for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
            digits = digits && is_ascii_digit(text[i]);
        if (digits) {
            if (auto date = valid_date(digits_value(QStringView(text).mid(0, 4)),
                                       digits_value(QStringView(text).mid(5, 2)),
                                       digits_value(QStringView(text).mid(8, 2))))
                return *date;
            throw InvalidDateError(invalid_date_message(value));
        }
    }

    if (has_letter(text))
        text = repair_month_misreadings(text);

    if (text.size() == 8 && std::all_of(text.begin(), text.end(), is_ascii_digit)) {
        const QStringView view(text);
        const int head = digits_value(view.mid(0, 4));
        const int tail = digits_value(view.mid(4, 4));
        // An eight-digit value is read in one order only: a real year first
        // wins, and a value that is no calendar date in that order is refused
        // rather than guessed in another.
        if (head >= 1900 && head <= 2099) {
            if (auto date = valid_date(head, digits_value(view.mid(4, 2)), digits_value(view.mid(6, 2))))
                return *date;
            throw InvalidDateError(invalid_date_message(value));
        }
        if (tail >= 1900 && tail <= 2099) {
            if (auto date = valid_date(tail, digits_value(view.mid(2, 2)), digits_value(view.mid(0, 2))))
                return *date;
            throw InvalidDateError(invalid_date_message(value));
        }
    }

    if (auto date = read_forms(text))
        return *date;
    throw InvalidDateError(invalid_date_message(value));
}

QString _display_date(const QString& tally_date)
{
    return tally_date.left(4) + QLatin1Char('-') + tally_date.mid(4, 2) + QLatin1Char('-') +
           tally_date.mid(6, 2);
}

QStringList normalize_transaction_dates(Transactions& rows)
{
    const std::size_t count = rows.size();
    std::vector<std::optional<QString>> converted(count);
    std::vector<bool> own_valid(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        try {
            converted[i] = tally_date(rows[i].date);
            own_valid[i] = true;
        } catch (const InvalidDateError&) {
        }
    }

    QStringList warnings;
    for (std::size_t i = 0; i < count; ++i) {
        if (own_valid[i]) {
            // A date held as YYYY-MM-DD is its own display form: no new string.
            if (!read_iso(rows[i].date))
                rows[i].date = _display_date(*converted[i]);
            continue;
        }
        std::optional<QString> replacement;
        // Earlier rows first (rows repaired in this walk count with their new
        // date), then the nearest later row whose own date reads.
        for (std::size_t j = i; j-- > 0;) {
            if (converted[j]) {
                replacement = converted[j];
                break;
            }
        }
        if (!replacement) {
            for (std::size_t j = i + 1; j < count; ++j) {
                if (own_valid[j]) {
                    replacement = converted[j];
                    break;
                }
            }
        }
        if (!replacement)
            continue;
        const QString old_date = rows[i].date;
        converted[i] = replacement;
        rows[i].date = _display_date(*replacement);
        warnings.append(QStringLiteral("Row %1: fixed invalid date '%2' to %3.")
                            .arg(QString::number(i + 1), old_date, rows[i].date));
    }
    return warnings;
}

} // namespace tally_export
