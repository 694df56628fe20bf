// From the rules and words of one page to its tables: snap and join the
// rules, close the open sides of tables that leave out their frame, find
// where rules cross, take the smallest rectangle at each crossing as a cell,
// group cells that share corners into tables, and give every word to the
// cell it stands in.
#include "document_text/ruled_tables.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace document_text {

namespace {

constexpr double TOLERANCE = RULE_SNAP_TOLERANCE;
// A page with more crossings than this is a dense drawing, not a statement.
constexpr size_t MAX_CROSSINGS = 40000;

// A horizontal rule at y = pos from x = from to x = to, or a vertical one at
// x = pos from y = from to y = to.
struct Edge
{
    double pos;
    double from;
    double to;
};

struct Edges
{
    std::vector<Edge> horizontal;
    std::vector<Edge> vertical;
};

void add_segment(Edges& edges, QPointF a, QPointF b)
{
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y()))
        return;
    const double dx = std::fabs(a.x() - b.x());
    const double dy = std::fabs(a.y() - b.y());
    if (dy <= 0.5 && dx > dy)
        edges.horizontal.push_back({(a.y() + b.y()) / 2, std::min(a.x(), b.x()), std::max(a.x(), b.x())});
    else if (dx <= 0.5 && dy > dx)
        edges.vertical.push_back({(a.x() + b.x()) / 2, std::min(a.y(), b.y()), std::max(a.y(), b.y())});
}

// Rules whose positions lie within the tolerance of each other (in a chain)
// move to the mean of their group.
void snap(std::vector<Edge>& edges)
{
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.pos < b.pos; });
    for (size_t start = 0; start < edges.size();) {
        size_t end = start + 1;
        double sum = edges[start].pos;
        while (end < edges.size() && edges[end].pos - edges[end - 1].pos <= TOLERANCE)
            sum += edges[end++].pos;
        const double mean = sum / double(end - start);
        for (size_t i = start; i < end; ++i)
            edges[i].pos = mean;
        start = end;
    }
}

// Collinear rules that overlap or nearly touch become one; short ones go.
std::vector<Edge> join(std::vector<Edge> edges)
{
    std::sort(edges.begin(), edges.end(),
              [](const Edge& a, const Edge& b) { return a.pos != b.pos ? a.pos < b.pos : a.from < b.from; });
    std::vector<Edge> joined;
    for (const Edge& edge : edges) {
        if (!joined.empty() && joined.back().pos == edge.pos && edge.from <= joined.back().to + TOLERANCE)
            joined.back().to = std::max(joined.back().to, edge.to);
        else
            joined.push_back(edge);
    }
    std::erase_if(joined, [](const Edge& edge) { return edge.to - edge.from < TOLERANCE; });
    return joined;
}

bool crosses(const Edge& across, const Edge& along)
{
    return along.pos >= across.from - TOLERANCE && along.pos <= across.to + TOLERANCE;
}

// Many statements leave out the outer frame (or the last closing rule): the
// rows' rules then run past the outermost column rule, or the column rules
// past the last row rule. Where two neighbouring rules end together beyond
// every rule crossing them, and a crossing rule links the two, the missing
// side is drawn between their ends.
std::vector<Edge> missing_sides(const std::vector<Edge>& rules, const std::vector<Edge>& crossing)
{
    struct End
    {
        double at;  // where the rule ends (along its own axis)
        double pos; // the rule's position
        const Edge* rule;
    };
    std::vector<End> starts;
    std::vector<End> finishes;
    for (const Edge& rule : rules) {
        double first = 0;
        double last = 0;
        bool any = false;
        for (const Edge& other : crossing) {
            if (crosses(rule, other) && crosses(other, rule)) {
                first = any ? std::min(first, other.pos) : other.pos;
                last = any ? std::max(last, other.pos) : other.pos;
                any = true;
            }
        }
        if (!any)
            continue;
        if (rule.from < first - TOLERANCE)
            starts.push_back({rule.from, rule.pos, &rule});
        if (rule.to > last + TOLERANCE)
            finishes.push_back({rule.to, rule.pos, &rule});
    }
    std::vector<Edge> added;
    for (std::vector<End>* ends : {&starts, &finishes}) {
        std::sort(ends->begin(), ends->end(), [](const End& a, const End& b) { return a.at < b.at; });
        for (size_t start = 0; start < ends->size();) {
            size_t end = start + 1;
            while (end < ends->size() && (*ends)[end].at - (*ends)[end - 1].at <= TOLERANCE)
                ++end;
            std::vector<End> group(ends->begin() + std::ptrdiff_t(start),
                                   ends->begin() + std::ptrdiff_t(end));
            std::sort(group.begin(), group.end(), [](const End& a, const End& b) { return a.pos < b.pos; });
            const double at = std::accumulate(group.begin(), group.end(), 0.0,
                                              [](double sum, const End& e) { return sum + e.at; }) /
                              double(group.size());
            for (size_t i = 1; i < group.size(); ++i) {
                const End& a = group[i - 1];
                const End& b = group[i];
                const double low = std::max(a.rule->from, b.rule->from);
                const double high = std::min(a.rule->to, b.rule->to);
                const bool linked = std::any_of(crossing.begin(), crossing.end(), [&](const Edge& link) {
                    return link.from <= a.pos + TOLERANCE && link.to >= b.pos - TOLERANCE &&
                           link.pos >= low && link.pos <= high;
                });
                if (linked)
                    added.push_back({at, a.pos, b.pos});
            }
            start = end;
        }
    }
    return added;
}

struct Cell
{
    QRectF box;
    int table = -1;
    std::vector<std::pair<QRectF, QString>> pieces;
};

std::vector<Cell> find_cells(const std::vector<Edge>& horizontal, const std::vector<Edge>& vertical)
{
    // A crossing: which vertical and which horizontal rule meet there.
    struct Crossing
    {
        int v;
        int h;
    };
    std::vector<double> xs;
    std::vector<double> ys;
    for (const Edge& v : vertical)
        xs.push_back(v.pos);
    for (const Edge& h : horizontal)
        ys.push_back(h.pos);
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    auto index_of = [](const std::vector<double>& values, double value) {
        return int(std::lower_bound(values.begin(), values.end(), value) - values.begin());
    };

    std::unordered_map<quint64, Crossing> crossings;
    std::vector<std::vector<int>> column_points(xs.size()); // y indexes on each x
    std::vector<std::vector<int>> row_points(ys.size());    // x indexes on each y
    auto key = [](int xi, int yi) { return (quint64(quint32(xi)) << 32) | quint32(yi); };
    for (int vi = 0; vi < int(vertical.size()); ++vi) {
        const Edge& v = vertical[size_t(vi)];
        const int xi = index_of(xs, v.pos);
        for (int hi = 0; hi < int(horizontal.size()); ++hi) {
            const Edge& h = horizontal[size_t(hi)];
            if (!crosses(v, h) || !crosses(h, v))
                continue;
            const int yi = index_of(ys, h.pos);
            if (crossings.emplace(key(xi, yi), Crossing{vi, hi}).second) {
                column_points[size_t(xi)].push_back(yi);
                row_points[size_t(yi)].push_back(xi);
            }
            if (crossings.size() > MAX_CROSSINGS)
                return {};
        }
    }
    for (auto& points : column_points)
        std::sort(points.begin(), points.end());
    for (auto& points : row_points)
        std::sort(points.begin(), points.end());

    std::vector<Cell> cells;
    for (int yi = 0; yi < int(ys.size()); ++yi) {
        for (const int xi : row_points[size_t(yi)]) {
            const Crossing corner = crossings.at(key(xi, yi));
            const auto& below = column_points[size_t(xi)];
            const auto& right = row_points[size_t(yi)];
            bool found = false;
            for (auto b = std::upper_bound(below.begin(), below.end(), yi); b != below.end() && !found; ++b) {
                const Crossing down = crossings.at(key(xi, *b));
                if (down.v != corner.v)
                    break; // the rule on the left ends above this crossing
                for (auto r = std::upper_bound(right.begin(), right.end(), xi); r != right.end(); ++r) {
                    const Crossing across = crossings.at(key(*r, yi));
                    if (across.h != corner.h)
                        break; // the rule on top ends before this crossing
                    const auto opposite = crossings.find(key(*r, *b));
                    if (opposite != crossings.end() && opposite->second.v == across.v &&
                        opposite->second.h == down.h) {
                        cells.push_back({QRectF(QPointF(xs[size_t(xi)], ys[size_t(yi)]),
                                                QPointF(xs[size_t(*r)], ys[size_t(*b)])),
                                         -1,
                                         {}});
                        found = true;
                        break;
                    }
                }
            }
        }
    }
    return cells;
}

// Cells that share a corner belong to one table; a table of one cell is a
// frame or a box, not a table.
int group_tables(std::vector<Cell>& cells)
{
    std::vector<int> parent(cells.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&](int i) {
        while (parent[size_t(i)] != i)
            i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        return i;
    };
    std::unordered_map<quint64, int> corner_owner;
    auto corner_key = [](QPointF p) {
        return (quint64(quint32(qint32(std::lround(p.x() * 16)))) << 32) |
               quint32(qint32(std::lround(p.y() * 16)));
    };
    for (int i = 0; i < int(cells.size()); ++i) {
        const QRectF& box = cells[size_t(i)].box;
        for (const QPointF corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
            const auto [it, inserted] = corner_owner.emplace(corner_key(corner), i);
            if (!inserted)
                parent[size_t(root(i))] = root(it->second);
        }
    }
    std::unordered_map<int, int> size_of;
    for (int i = 0; i < int(cells.size()); ++i)
        ++size_of[root(i)];
    // Tables top to bottom, then left to right, by their top-left cell.
    std::vector<int> roots;
    std::unordered_map<int, QPointF> origin;
    for (int i = 0; i < int(cells.size()); ++i) {
        const int r = root(i);
        if (size_of[r] < 2)
            continue;
        const QPointF at = cells[size_t(i)].box.topLeft();
        const auto it = origin.find(r);
        if (it == origin.end()) {
            origin.emplace(r, at);
            roots.push_back(r);
        } else if (at.y() < it->second.y() || (at.y() == it->second.y() && at.x() < it->second.x())) {
            it->second = at;
        }
    }
    std::sort(roots.begin(), roots.end(), [&](int a, int b) {
        const QPointF pa = origin.at(a);
        const QPointF pb = origin.at(b);
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    std::unordered_map<int, int> number;
    for (int i = 0; i < int(roots.size()); ++i)
        number[roots[size_t(i)]] = i;
    for (int i = 0; i < int(cells.size()); ++i) {
        const auto it = number.find(root(i));
        cells[size_t(i)].table = it == number.end() ? -1 : it->second;
    }
    return int(roots.size());
}

Cell* cell_at(std::vector<Cell>& cells, QPointF point)
{
    for (Cell& cell : cells) {
        const QRectF& box = cell.box;
        if (cell.table >= 0 && point.x() >= box.left() && point.x() <= box.right() &&
            point.y() >= box.top() && point.y() <= box.bottom())
            return &cell;
    }
    return nullptr;
}

// A word goes to the cell its centre stands in; a word that runs over a
// column rule (the text layer sometimes glues two cells' texts) is cut
// between characters at the rule.
void place_word(std::vector<Cell>& cells, const PageWord& word)
{
    Cell* whole = cell_at(cells, word.box.center());
    const bool fits = whole && word.box.left() >= whole->box.left() - TOLERANCE &&
                      word.box.right() <= whole->box.right() + TOLERANCE;
    const auto units = size_t(word.text.size());
    if (fits || word.char_edges.size() != units + 1) {
        if (whole)
            whole->pieces.emplace_back(word.box, word.text);
        return;
    }
    Cell* current = nullptr;
    size_t start = 0;
    auto flush = [&](size_t end) {
        if (current && end > start)
            current->pieces.emplace_back(QRectF(QPointF(word.char_edges[start], word.box.top()),
                                                QPointF(word.char_edges[end], word.box.bottom())),
                                         word.text.mid(qsizetype(start), qsizetype(end - start)));
    };
    for (size_t i = 0; i < units; ++i) {
        if (word.text.at(qsizetype(i)).isLowSurrogate())
            continue; // stays with its high half
        const double middle = (word.char_edges[i] + word.char_edges[i + 1]) / 2;
        Cell* here = cell_at(cells, QPointF(middle, word.box.center().y()));
        if (here != current) {
            flush(i);
            current = here;
            start = i;
        }
    }
    flush(units);
}

// Pieces of text into lines (tops within the tolerance), each line left to
// right with one blank between pieces.
QString lines_of(std::vector<std::pair<QRectF, QString>> pieces)
{
    std::sort(pieces.begin(), pieces.end(),
              [](const auto& a, const auto& b) { return a.first.top() < b.first.top(); });
    QStringList lines;
    for (size_t start = 0; start < pieces.size();) {
        size_t end = start + 1;
        while (end < pieces.size() && pieces[end].first.top() - pieces[end - 1].first.top() <= TOLERANCE)
            ++end;
        std::stable_sort(pieces.begin() + std::ptrdiff_t(start), pieces.begin() + std::ptrdiff_t(end),
                         [](const auto& a, const auto& b) { return a.first.left() < b.first.left(); });
        QStringList words;
        for (size_t i = start; i < end; ++i)
            words.append(pieces[i].second);
        lines.append(words.join(QLatin1Char(' ')));
        start = end;
    }
    return lines.join(QLatin1Char('\n'));
}

TableRows table_rows(const std::vector<const Cell*>& cells)
{
    std::vector<double> columns;
    std::vector<double> tops;
    for (const Cell* cell : cells) {
        columns.push_back(cell->box.left());
        tops.push_back(cell->box.top());
    }
    for (auto* values : {&columns, &tops}) {
        std::sort(values->begin(), values->end());
        values->erase(std::unique(values->begin(), values->end()), values->end());
    }
    TableRows rows(qsizetype(tops.size()), QStringList(qsizetype(columns.size())));
    for (const Cell* cell : cells) {
        const auto row = std::lower_bound(tops.begin(), tops.end(), cell->box.top()) - tops.begin();
        const auto column =
            std::lower_bound(columns.begin(), columns.end(), cell->box.left()) - columns.begin();
        rows[row][column] = lines_of(cell->pieces);
    }
    return rows;
}

} // namespace

PageTables _find_ruled_tables(const PageGeometry& page)
{
    PageTables result;
    std::vector<std::pair<QRectF, QString>> all_words;
    all_words.reserve(page.words.size());
    for (const PageWord& word : page.words)
        all_words.emplace_back(word.box, word.text);
    result.text = lines_of(std::move(all_words));

    if (page.rules.size() + 4 * page.boxes.size() > size_t(RULED_TABLE_MAX_RULES))
        return result;
    Edges edges;
    for (const QLineF& rule : page.rules)
        add_segment(edges, rule.p1(), rule.p2());
    for (const QRectF& box : page.boxes) {
        const QRectF r = box.normalized();
        add_segment(edges, r.topLeft(), r.topRight());
        add_segment(edges, r.bottomLeft(), r.bottomRight());
        add_segment(edges, r.topLeft(), r.bottomLeft());
        add_segment(edges, r.topRight(), r.bottomRight());
    }
    snap(edges.horizontal);
    snap(edges.vertical);
    std::vector<Edge> horizontal = join(std::move(edges.horizontal));
    std::vector<Edge> vertical = join(std::move(edges.vertical));
    const std::vector<Edge> left_right = missing_sides(horizontal, vertical);
    vertical.insert(vertical.end(), left_right.begin(), left_right.end());
    vertical = join(std::move(vertical));
    const std::vector<Edge> top_bottom = missing_sides(vertical, horizontal);
    horizontal.insert(horizontal.end(), top_bottom.begin(), top_bottom.end());
    horizontal = join(std::move(horizontal));

    std::vector<Cell> cells = find_cells(horizontal, vertical);
    const int table_count = group_tables(cells);
    if (table_count == 0)
        return result;
    for (const PageWord& word : page.words)
        place_word(cells, word);
    std::vector<std::vector<const Cell*>> tables(static_cast<size_t>(table_count));
    for (const Cell& cell : cells) {
        if (cell.table >= 0)
            tables[size_t(cell.table)].push_back(&cell);
    }
    for (const auto& table : tables)
        result.tables.append(table_rows(table));
    return result;
}

} // namespace document_text
