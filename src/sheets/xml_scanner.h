// The byte-level XML scanner of the xlsx reader (xlsx_reader.cpp), kept in a
// header of its own so that it can be worked on apart from the workbook logic.
// Private to the sheets library.
#pragma once

#include "core/transaction.h"

#include <QByteArray>
#include <QString>
#include <charconv>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sheets::xlsx {

// The message of every workbook part that does not read as it should.
inline const QString DAMAGED = QStringLiteral("The workbook is damaged or is not an .xlsx/.xlsm file.");

[[noreturn]] inline void fail(const QString& message)
{
    throw core::UserError(message);
}

// The worksheet and the shared strings hold nearly all of a workbook's bytes.
// They are read by this forward-only scanner over the raw UTF-8 bytes, which
// is several times faster than QXmlStreamReader (it converts everything to
// UTF-16 first) and still refuses what is not well-formed as far as the
// reading goes: unbalanced or mismatched tags, unknown entities, a document
// type (entity expansion), a part cut short.
class XmlScanner
{
  public:
    enum class Token { Start, End, Eof };

    explicit XmlScanner(const QByteArray& data) : m_p(data.constData()), m_end(m_p + data.size()) {}

    Token next()
    {
        if (m_pending_end) {
            m_pending_end = false;
            set_name(m_stack.back());
            m_stack.pop_back();
            return Token::End;
        }
        for (;;) {
            const char* lt = find('<');
            if (!lt) {
                if (!m_stack.empty())
                    fail(DAMAGED);
                m_p = m_end;
                return Token::Eof;
            }
            m_p = lt + 1;
            if (skip_markup())
                continue;
            return read_tag();
        }
    }

    // The local name (without namespace prefix) of the current tag.
    std::string_view name() const { return m_local_name; }

    // The raw value of an attribute of the current start tag, by local name.
    std::string_view attribute(std::string_view local) const
    {
        std::string_view value;
        attributes({&local, 1}, {&value, 1});
        return value;
    }

    // Several attributes in one pass: values[i] receives the raw value of
    // the attribute whose local name is names[i] (empty when absent).
    void attributes(std::span<const std::string_view> names, std::span<std::string_view> values) const
    {
        const char* p = m_attributes.data();
        const char* end = p + m_attributes.size();
        while (p < end) {
            while (p < end && is_space(*p))
                ++p;
            const char* name_begin = p;
            while (p < end && *p != '=' && !is_space(*p))
                ++p;
            std::string_view attribute_name(name_begin, size_t(p - name_begin));
            while (p < end && (is_space(*p) || *p == '='))
                ++p;
            if (p >= end)
                break;
            const char quote = *p++;
            const char* value_begin = p;
            while (p < end && *p != quote)
                ++p;
            const std::string_view value(value_begin, size_t(p - value_begin));
            ++p;
            const size_t colon = attribute_name.rfind(':');
            if (colon != std::string_view::npos)
                attribute_name = attribute_name.substr(colon + 1);
            for (size_t i = 0; i < names.size(); ++i) {
                if (attribute_name == names[i])
                    values[i] = value;
            }
        }
    }

    // After a start tag: appends the element's decoded text (the text of
    // nested elements included) and moves past its end tag.
    void read_text(std::string& out)
    {
        if (m_pending_end) {
            next();
            return;
        }
        const size_t depth = m_stack.size();
        for (;;) {
            const char* lt = find('<');
            if (!lt)
                fail(DAMAGED);
            append_decoded(out, m_p, lt);
            m_p = lt + 1;
            if (m_p < m_end && *m_p == '!' && starts_with("![CDATA[")) {
                const char* close = search("]]>");
                out.append(m_p + 8, close);
                m_p = close + 3;
                continue;
            }
            if (skip_markup())
                continue;
            if (read_tag() == Token::End && m_stack.size() < depth)
                return;
            if (m_pending_end) {
                m_pending_end = false;
                m_stack.pop_back();
            }
        }
    }

    // After a start tag: moves past its end tag.
    void skip_element()
    {
        const size_t depth = m_stack.size() - (m_pending_end ? 1 : 0);
        if (m_pending_end) {
            next();
            return;
        }
        while (next() != Token::End || m_stack.size() >= depth) {
        }
    }

  private:
    void set_name(std::string_view name)
    {
        m_name = name;
        const size_t colon = name.rfind(':');
        m_local_name = colon == std::string_view::npos ? name : name.substr(colon + 1);
    }

    static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    const char* find(char c) const
    {
        return static_cast<const char*>(std::memchr(m_p, c, size_t(m_end - m_p)));
    }

    bool starts_with(std::string_view text) const
    {
        return size_t(m_end - m_p) >= text.size() && std::memcmp(m_p, text.data(), text.size()) == 0;
    }

    // The position of `text` from here on; a part cut short is damaged.
    const char* search(std::string_view text) const
    {
        const std::string_view rest(m_p, size_t(m_end - m_p));
        const size_t at = rest.find(text);
        if (at == std::string_view::npos)
            fail(DAMAGED);
        return m_p + at;
    }

    // Just after a "<": steps over a declaration, processing instruction,
    // comment or CDATA section and says so; refuses a document type.
    bool skip_markup()
    {
        if (m_p >= m_end)
            fail(DAMAGED);
        if (*m_p == '?') {
            m_p = search("?>") + 2;
            return true;
        }
        if (*m_p != '!')
            return false;
        if (starts_with("!--")) {
            m_p = search("-->") + 3;
            return true;
        }
        if (starts_with("![CDATA[")) {
            m_p = search("]]>") + 3;
            return true;
        }
        fail(DAMAGED); // <!DOCTYPE and its entities have no place in a workbook
    }

    // Just after a "<" that opens a start or end tag.
    Token read_tag()
    {
        const bool closing = *m_p == '/';
        if (closing)
            ++m_p;
        const char* name_begin = m_p;
        while (m_p < m_end && !is_space(*m_p) && *m_p != '>' && *m_p != '/')
            ++m_p;
        set_name(std::string_view(name_begin, size_t(m_p - name_begin)));
        if (m_name.empty())
            fail(DAMAGED);
        const char* attributes_begin = m_p;
        // '>' may stand inside a quoted attribute value.
        char quote = 0;
        while (m_p < m_end && (quote || *m_p != '>')) {
            if (quote ? *m_p == quote : (*m_p == '"' || *m_p == '\''))
                quote = quote ? 0 : *m_p;
            ++m_p;
        }
        if (m_p >= m_end)
            fail(DAMAGED);
        const bool self_closing = m_p[-1] == '/' && m_p - 1 >= attributes_begin;
        m_attributes =
            std::string_view(attributes_begin, size_t(m_p - attributes_begin - (self_closing ? 1 : 0)));
        ++m_p;
        if (closing) {
            if (m_stack.empty() || m_stack.back() != m_name)
                fail(DAMAGED);
            m_stack.pop_back();
            return Token::End;
        }
        if (m_stack.size() >= 256)
            fail(DAMAGED);
        m_stack.push_back(m_name);
        m_pending_end = self_closing;
        return Token::Start;
    }

    // Text with its entity and character references resolved and its line
    // ends normalised, as an XML parser hands it over.
    static void append_decoded(std::string& out, const char* p, const char* end)
    {
        while (p < end) {
            const char* special = p;
            while (special < end && *special != '&' && *special != '\r')
                ++special;
            out.append(p, special);
            if (special >= end)
                return;
            if (*special == '\r') {
                out += '\n';
                p = special + 1;
                if (p < end && *p == '\n')
                    ++p;
                continue;
            }
            const char* semicolon =
                static_cast<const char*>(std::memchr(special, ';', size_t(end - special)));
            if (!semicolon || semicolon - special > 12)
                fail(DAMAGED);
            const std::string_view entity(special + 1, size_t(semicolon - special - 1));
            if (entity == "amp")
                out += '&';
            else if (entity == "lt")
                out += '<';
            else if (entity == "gt")
                out += '>';
            else if (entity == "quot")
                out += '"';
            else if (entity == "apos")
                out += '\'';
            else if (entity.size() > 1 && entity[0] == '#')
                append_code_point(out, entity.substr(1));
            else
                fail(DAMAGED);
            p = semicolon + 1;
        }
    }

    static void append_code_point(std::string& out, std::string_view digits)
    {
        const bool hex = digits[0] == 'x';
        if (hex)
            digits.remove_prefix(1);
        uint32_t code = 0;
        const auto result =
            std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        if (result.ec != std::errc() || result.ptr != digits.data() + digits.size() || code == 0 ||
            code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            fail(DAMAGED);
        const char32_t character = code;
        const QByteArray utf8 = QString::fromUcs4(&character, 1).toUtf8();
        out.append(utf8.constData(), size_t(utf8.size()));
    }

    const char* m_p;
    const char* m_end;
    std::string_view m_name;
    std::string_view m_local_name;
    std::string_view m_attributes;
    std::vector<std::string_view> m_stack;
    bool m_pending_end = false;
};

} // namespace sheets::xlsx
