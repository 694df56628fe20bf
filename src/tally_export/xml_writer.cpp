// Escaping and number formatting of the XML writer.
#include "internal.h"

#include <QChar>
#include <charconv>
#include <cmath>

namespace tally_export {

namespace {

// Characters that XML 1.0 does not allow in a document at all, escaped or
// not: C0 controls other than tab, line feed and carriage return, and
// U+FFFE/U+FFFF. (Lone surrogates are judged in context, see put_escaped.)
// TallyPrime's parser refuses the whole document for one of them, so a
// statement narration holding a form feed would sink a batch of 25.
constexpr bool forbidden_in_xml(char16_t c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xfffe || c == 0xffff;
}

constexpr bool needs_care(char16_t c)
{
    return c == '&' || c == '<' || c == '>' || c == '"' || c == '\'' || c < 0x20 ||
           (c >= 0xd800 && c <= 0xdfff) || c >= 0xfffe;
}

} // namespace

void XmlWriter::text(QStringView text)
{
    const char16_t* data = text.utf16();
    const qsizetype n = text.size();
    qsizetype plain = 0; // start of the run not yet written
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i];
        if (!needs_care(c))
            continue;
        write(data + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '&':
            markup(u"&amp;");
            break;
        case '<':
            markup(u"&lt;");
            break;
        case '>':
            markup(u"&gt;");
            break;
        case '"':
            markup(u"&quot;");
            break;
        case '\'':
            markup(u"&#x27;");
            break;
        default:
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(data[i + 1])) {
                write(data + i, 2);
                plain = ++i + 1;
            } else if (QChar::isSurrogate(c) || forbidden_in_xml(c)) {
                // A blank keeps the words around a form feed or a stray
                // control apart; the document stays readable XML.
                markup(u' ');
            } else {
                markup(c);
            }
        }
    }
    write(data + plain, n - plain);
}

// The digits of `value` to two decimals as printf's "%.2f" writes them.
// Returns the length written into `out` (at least 352 characters).
std::size_t _amount_chars(double value, char* out)
{
    // Amounts read from statements are the doubles nearest to whole paise,
    // and for them the paise count gives the digits at once. The exact
    // binary value is what is rounded (2.675 is held just below and gives
    // 2.67), so any other double takes the exact formatter.
    if (std::fabs(value) < 1e13) {
        const long long paise = std::llround(value * 100.0);
        if (static_cast<double>(paise) / 100.0 == value) {
            char digits[24];
            unsigned long long magnitude = paise < 0 ? 0ULL - static_cast<unsigned long long>(paise)
                                                     : static_cast<unsigned long long>(paise);
            int count = 0;
            do {
                digits[count++] = static_cast<char>('0' + magnitude % 10);
                magnitude /= 10;
            } while (magnitude != 0 || count < 3);
            std::size_t length = 0;
            if (std::signbit(value))
                out[length++] = '-';
            for (int i = count - 1; i >= 2; --i)
                out[length++] = digits[i];
            out[length++] = '.';
            out[length++] = digits[1];
            out[length++] = digits[0];
            return length;
        }
    }
    const auto result = std::to_chars(out, out + 352, value, std::chars_format::fixed, 2);
    return static_cast<std::size_t>(result.ptr - out);
}

void XmlWriter::amount(double value)
{
    char digits[352];
    const std::size_t length = _amount_chars(value, digits);
    char16_t wide[352];
    for (std::size_t i = 0; i < length; ++i)
        wide[i] = static_cast<unsigned char>(digits[i]);
    write(wide, static_cast<qsizetype>(length));
}

QString _escape(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    const char16_t* data = QStringView(text).utf16();
    while (i < n && !needs_care(data[i]))
        ++i;
    if (i == n)
        return text;
    XmlWriter out(n + 16);
    out.text(text);
    return out.take();
}

QString _amount(double value)
{
    char buffer[352];
    return QString::fromLatin1(buffer, static_cast<qsizetype>(_amount_chars(value, buffer)));
}

} // namespace tally_export
