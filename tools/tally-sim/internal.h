// What the simulator's sources share about requests: the element tree a
// request is read into, the names and texts of TallyPrime's XML, and the
// import and export handlers that handle_request() (books.cpp) dispatches to.
// Private to the tally_sim library.
#pragma once

#include "tally_sim.h"

#include <QXmlStreamAttributes>
#include <memory>
#include <vector>

namespace tally_sim {

// ---- A small element tree (tree.cpp) -----------------------------------------------------

struct Node
{
    QString tag;
    QXmlStreamAttributes attributes;
    QString text; // all character data directly inside the element
    std::vector<std::unique_ptr<Node>> children;

    const Node* child(QStringView name) const
    {
        for (const auto& c : children) {
            if (c->tag.compare(name, Qt::CaseInsensitive) == 0)
                return c.get();
        }
        return nullptr;
    }
    std::vector<const Node*> all(QStringView name) const
    {
        std::vector<const Node*> found;
        for (const auto& c : children) {
            if (c->tag.compare(name, Qt::CaseInsensitive) == 0)
                found.push_back(c.get());
        }
        return found;
    }
    QString child_text(QStringView name) const
    {
        const Node* c = child(name);
        return c ? c->text.trimmed() : QString();
    }
    // Every descendant named `name`, in document order.
    void descendants(QStringView name, std::vector<const Node*>& found) const
    {
        for (const auto& c : children) {
            if (c->tag.compare(name, Qt::CaseInsensitive) == 0)
                found.push_back(c.get());
            c->descendants(name, found);
        }
    }
    QString attribute(QStringView name) const
    {
        for (const QXmlStreamAttribute& a : attributes) {
            if (a.qualifiedName().compare(name, Qt::CaseInsensitive) == 0)
                return a.value().toString();
        }
        return QString();
    }
};

// How deep elements may nest. TallyPrime's documents go about ten levels
// deep; the limit keeps a hostile request from exhausting the stack (the tree
// is built and freed recursively).
constexpr int MAX_ELEMENT_DEPTH = 256;

// Why a request could not be read as a document.
enum class Unreadable { None, NotXml, Dtd, TooDeep };

// The request read as a tree; null, with `why`, when it is no XML document
// the simulator reads.
std::unique_ptr<Node> _parse(const QString& text, Unreadable& why);

// `text` escaped for XML character data and attribute values.
QString _escape(const QString& text);

// TallyPrime compares names without regard to case.
inline bool _same_name(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// ---- Answers and handlers -----------------------------------------------------------------

// An answer to a request the simulator does not serve; TallyPrime words it so.
QString _unknown_request_answer(const QString& reason);

// An Import Data request (import.cpp): vouchers and masters.
Outcome _import_request(Books& books, const Node& envelope, bool strict);
// An Export request (export.cpp): the collections the clients ask for.
Outcome _export_request(const Books& books, const Node& envelope);

} // namespace tally_sim
