// The one writer of the XML documents sent to TallyPrime (vouchers, masters,
// requests). Free text always goes through the escaping path, which also
// blanks the characters XML 1.0 forbids, so a document we write is
// well-formed whatever a statement or an invoice held; only markup we wrote
// ourselves goes in as it stands.
//
// Why not QXmlStreamWriter: TallyPrime's import files are compared and kept
// by users, and it writes an apostrophe in text as it stands where ours have
// always been "&#x27;"; and the whole UTF-16 document is written straight
// into one growing buffer, which keeps ten thousand vouchers (some 25
// million characters) well under a tenth of a second.
#pragma once

#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstddef>
#include <cstring>

namespace tally_export {

// The opening of every message of an import document, and the audit-id list
// every ledger entry starts with.
inline constexpr char16_t TALLY_MESSAGE_OPEN[] = u"<TALLYMESSAGE xmlns:UDF=\"TallyUDF\">";
inline constexpr char16_t TALLY_AUDIT_IDS[] =
    u"<OLDAUDITENTRYIDS.LIST TYPE=\"Number\"><OLDAUDITENTRYIDS>-1</OLDAUDITENTRYIDS></OLDAUDITENTRYIDS.LIST>";

// The digits of `value` to two decimals as printf's "%.2f" writes them, into
// `out` (at least 352 characters); returns the length written.
std::size_t _amount_chars(double value, char* out);

class XmlWriter
{
  public:
    explicit XmlWriter(qsizetype expected = 0) { grow(std::max<qsizetype>(expected, 1024)); }

    // Markup of our own (tags, attribute names, fixed values), as it stands.
    template <std::size_t N> void markup(const char16_t (&literal)[N]) { write(literal, N - 1); }
    void markup(QStringView text) { write(text.utf16(), text.size()); }
    void markup(char16_t c) { write(&c, 1); }

    // Free text (element content or an attribute value in double quotes).
    void text(QStringView text);
    // An amount to two decimals, "-" for negatives, no separators.
    void amount(double value);

    void open(QStringView tag)
    {
        markup(u'<');
        markup(tag);
        markup(u'>');
    }
    void close(QStringView tag)
    {
        markup(u"</");
        markup(tag);
        markup(u'>');
    }
    // <tag>…</tag> around what `body` writes.
    template <std::size_t N, typename Body> void wrapped(const char16_t (&tag)[N], Body body)
    {
        markup(u'<');
        markup(tag);
        markup(u'>');
        body();
        markup(u"</");
        markup(tag);
        markup(u'>');
    }
    // <tag>text</tag>, the text escaped.
    template <std::size_t N> void element(const char16_t (&tag)[N], QStringView value)
    {
        wrapped(tag, [&] { text(value); });
    }
    template <std::size_t N> void amount_element(const char16_t (&tag)[N], double value)
    {
        wrapped(tag, [&] { amount(value); });
    }

    QString take()
    {
        text_.resize(used_);
        QString result = std::move(text_);
        text_ = QString();
        base_ = nullptr;
        used_ = 0;
        return result;
    }

  private:
    void write(const char16_t* data, qsizetype count)
    {
        // An empty text may have no storage at all (a null pointer), which
        // memcpy must not be given even for zero characters.
        if (count <= 0)
            return;
        if (text_.size() - used_ < count)
            grow(used_ + count);
        std::memcpy(base_ + used_, data, static_cast<std::size_t>(count) * sizeof(char16_t));
        used_ += count;
    }
    void grow(qsizetype needed)
    {
        // Qt 6 leaves the new characters uninitialised: only `used_` counts.
        text_.resize(std::max(needed, text_.size() * 2));
        base_ = reinterpret_cast<char16_t*>(text_.data());
    }

    QString text_;
    char16_t* base_ = nullptr;
    qsizetype used_ = 0;
};

} // namespace tally_export
