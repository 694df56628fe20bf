// The document tree of TallyPrime's answers.
#include "internal.h"

#include <QXmlStreamReader>

namespace tally_export {

// Reads XML text into a flat vector in document order, linking parents to children by position,
// and picks the error texts out of that vector.
std::optional<std::vector<XmlElement>> _parse_xml(const QString& text)
{
    std::vector<XmlElement> elements;
    std::vector<std::size_t> open;
    QXmlStreamReader reader(text);
    // With namespaces off, a prefix nobody declared is no error and the tag keeps it as written.
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const std::size_t position = elements.size();
            // Children are kept as positions, since push_back may move the elements.
            if (!open.empty())
                elements[open.back()].children.push_back(position);
            elements.push_back({reader.qualifiedName().toString(), reader.attributes(), QString(), {}});
            open.push_back(position);
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // `<A>x<B/>y</A>` gives A the text "x". Text can arrive in pieces, hence the
            // appending.
            if (!open.empty() && elements[open.back()].children.empty())
                elements[open.back()].text += reader.text();
            break;
        default:
            break;
        }
    }
    // A tree cut short by an error is dropped whole.
    if (reader.hasError() || elements.empty())
        return std::nullopt;
    return elements;
}

QStringList _line_error_texts(const std::vector<XmlElement>& elements)
{
    QStringList texts;
    for (const XmlElement& element : elements) {
        if (element.tag.compare(QLatin1String("LINEERROR"), Qt::CaseInsensitive) == 0)
            texts.append(element.text.trimmed());
    }
    return texts;
}

} // namespace tally_export
