// TallyPrime's answers read as a tree: the counts, line errors and names
// are read from elements, never by pattern from the raw text.
#pragma once

#include <QString>
#include <QStringList>
#include <QXmlStreamAttributes>
#include <optional>
#include <vector>

namespace tally_export {

// Just enough of a document tree to find elements in order: each element's
// tag, attributes, the text before its first child, and its direct children.
struct XmlElement
{
    QString tag;
    QXmlStreamAttributes attributes;
    QString text;
    std::vector<std::size_t> children;
};

// Elements in document order (the root first); nothing when the text is not
// well-formed XML.
std::optional<std::vector<XmlElement>> _parse_xml(const QString& text);

// The trimmed texts of an answer's LINEERROR elements, in order.
QStringList _line_error_texts(const std::vector<XmlElement>& elements);

} // namespace tally_export
