// A request read into a small element tree, refusing what TallyPrime would
// not read (characters XML forbids, a document type) and what would only
// exhaust the simulator (nesting without end).
#include "internal.h"

#include <QXmlStreamReader>

namespace tally_sim {

namespace {

// True when the text holds a character that XML 1.0 forbids anywhere in a
// document: C0 controls other than tab, LF and CR, a lone surrogate, U+FFFE or
// U+FFFF. (Character references to them are refused by the reader itself.)
bool has_forbidden_character(const QString& text)
{
    const qsizetype n = text.size();
    const QChar* data = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i].unicode();
        if (c >= 0x20 && c < 0xd800)
            continue;
        if (c < 0x20) {
            if (c != '\t' && c != '\n' && c != '\r')
                return true;
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= n || !QChar::isLowSurrogate(data[i + 1].unicode()))
                return true;
            ++i;
        } else if (QChar::isLowSurrogate(c) || c == 0xfffe || c == 0xffff) {
            return true;
        }
    }
    return false;
}

} // namespace

std::unique_ptr<Node> _parse(const QString& text, Unreadable& why)
{
    why = Unreadable::NotXml;
    if (has_forbidden_character(text))
        return nullptr;
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);
    std::unique_ptr<Node> root;
    std::vector<Node*> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // No document type and no entity declarations: an import with a
            // DTD is refused, and nothing is ever expanded.
            why = Unreadable::Dtd;
            return nullptr;
        case QXmlStreamReader::StartElement: {
            if (open.size() >= MAX_ELEMENT_DEPTH) {
                why = Unreadable::TooDeep;
                return nullptr;
            }
            auto node = std::make_unique<Node>();
            node->tag = reader.qualifiedName().toString();
            node->attributes = reader.attributes();
            Node* raw = node.get();
            if (open.empty())
                root = std::move(node);
            else
                open.back()->children.push_back(std::move(node));
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty())
                open.back()->text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        return nullptr;
    why = Unreadable::None;
    return root;
}

QString _escape(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    out.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    return out;
}

} // namespace tally_sim
