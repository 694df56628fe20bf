// Ruled tables of PDF pages: the tables a page's ruling lines enclose, as
// rows of cell texts, and the plain text of the page.
//
// Two halves: `_find_ruled_tables` turns page geometry (rules and positioned
// words) into tables and knows nothing of PDF; `_read_pdf_tables` captures
// that geometry from each page of a file with Poppler's core output device.
#pragma once

#include "document_text/pdf_document.h"

#include <optional>

#include <QLineF>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

namespace document_text {

// One word as printed, in page points with y growing downwards.
struct PageWord
{
    QString text;
    QRectF box;
    // Left edge of each UTF-16 unit of `text` and the right edge of the last
    // (size + 1 values), so a word that runs across a rule can be split at
    // it. Empty when unknown: the word then goes whole to one cell.
    std::vector<double> char_edges;
};

struct PageGeometry
{
    // Straight rules: stroked segments and the centre lines of thin filled
    // rectangles. Segments that are neither horizontal nor vertical are ignored.
    std::vector<QLineF> rules;
    // Rectangles whose four sides are rules (ruled boxes drawn as fills).
    std::vector<QRectF> boxes;
    std::vector<PageWord> words;
};

// One table: rows top to bottom, each row one text per column left to right.
// A cell that another cell spans over, or that is not there, is empty; the
// lines of a cell's text are joined by line feeds.
using TableRows = QList<QStringList>;

struct PageTables
{
    QList<TableRows> tables; // top to bottom, then left to right
    QString text;            // the page's words, one printed line per line
};

// The limits a page must keep to be searched for tables at all: a page of
// more rules than this is a drawing, not a statement (and would cost time
// quadratic in its rules).
inline constexpr int RULED_TABLE_MAX_RULES = 4000;
// Rules closer than this (points) are one rule; shorter rules are noise.
inline constexpr double RULE_SNAP_TOLERANCE = 3.0;
// The thickness up to which a filled rectangle is a rule, not a box.
inline constexpr double RULE_MAX_THICKNESS = 3.0;

PageTables _find_ruled_tables(const PageGeometry& page);

// Every page of the PDF at `pdf_path`, opened without a password. Throws
// UserError when the file cannot be opened (missing, damaged beyond repair,
// encrypted); a page that cannot be read gives no tables and no text.
std::vector<PageTables> _read_pdf_tables(const QString& pdf_path,
                                         const std::optional<QString>& password = std::nullopt);
// The same for a document already opened (and unlocked).
std::vector<PageTables> _read_pdf_tables(const PdfDocument& document);

} // namespace document_text
