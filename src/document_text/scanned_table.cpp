// Cell-by-cell reading of scanned statement tables, the last fallback for
// scanned files whose page OCR did not parse into reliable rows: find the
// ruled grid in each page image, cut every cell out, recognise each cell on
// its own and write one text line per table row.
#include "internal.h"

#include <poppler-qt6.h>

#include <array>
#include <cmath>
#include <memory>

namespace document_text {

namespace {

constexpr int PAGE_LIMIT = 12;
constexpr double RENDER_DPI = 216.0; // scale 3
// A page this large would take gigabytes to render; no statement page is.
constexpr double RENDER_PIXEL_CAP = 150e6;
constexpr int DARK_BELOW = 105;
constexpr double COLUMN_LINE_SHARE = 0.28;
constexpr double ROW_LINE_SHARE = 0.42;
constexpr int COLUMN_GROUPING_GAP = 22;
constexpr int ROW_GROUPING_GAP = 8;
constexpr int ROW_MIN_HEIGHT = 25;
constexpr int ROW_MAX_HEIGHT = 95;
constexpr int MIN_COLUMN_SPACING = 20;
// The statement table's eight columns, as shares of the table width.
constexpr std::array<double, 9> COLUMN_FRACTIONS{0, 0.096, 0.187, 0.383, 0.503, 0.599, 0.695, 0.838, 1.0};
constexpr int MARGIN_SIDE = 8;
constexpr int MARGIN_TOP = 40;
constexpr int MARGIN_BOTTOM = 55;
constexpr int CELL_INSET = 3;
constexpr int MIN_CELL_SIZE = 8;
// Rule rests along a cell edge: lines inked (grey below INK_BELOW) over more
// than RULE_LINE_SHARE of their length, looked for up to RULE_REST_DEPTH
// pixels in from each edge. Print never runs that far across a cell, since
// the text sits inside the cell padding.
constexpr int INK_BELOW = 200;
constexpr double RULE_LINE_SHARE = 0.85;
constexpr int RULE_REST_DEPTH = 8;
// A cell with no pixel darker than this holds no print.
constexpr int BLANK_ABOVE = 224;
// White added around a cell before recognition: the engine misreads figures
// that touch the image border.
constexpr int CELL_MARGIN = 10;
const QString CELL_OPTIONS = QStringLiteral("--psm 6 -c preserve_interword_spaces=1");

QImage grey_of(const QImage& image)
{
    return image.format() == QImage::Format_Grayscale8 ? image
                                                       : image.convertToFormat(QImage::Format_Grayscale8);
}

// Lightened (v -> 255 (v/255)^0.65, truncated), then its contrast scaled by
// 0.75 around its own mean grey level: faint print gets lighter than the
// grid, so the rules stand out as the darkest long runs.
QImage lighten_for_grid(const QImage& grey)
{
    std::array<uchar, 256> lighter{};
    for (int v = 0; v < 256; ++v)
        lighter[size_t(v)] = uchar(std::trunc(255.0 * std::pow(v / 255.0, 0.65)));
    std::array<qint64, 256> histogram{};
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            ++histogram[lighter[line[x]]];
    }
    double sum = 0;
    for (int v = 0; v < 256; ++v)
        sum += double(v) * double(histogram[size_t(v)]);
    const double pixels = double(grey.width()) * grey.height();
    const double mean = std::floor((pixels > 0 ? sum / pixels : 0.0) + 0.5);
    std::array<uchar, 256> map{};
    for (int v = 0; v < 256; ++v)
        map[size_t(v)] = uchar(std::clamp(mean + 0.75 * (lighter[size_t(v)] - mean), 0.0, 255.0));
    QImage out(grey.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* in = grey.constScanLine(y);
        uchar* line = out.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            line[x] = map[in[x]];
    }
    return out;
}

// Positions (columns when `vertical`, else rows) dark over more than `share`
// of the image's other dimension.
QList<int> line_candidates(const QImage& grey, bool vertical, double share)
{
    const int w = grey.width();
    const int h = grey.height();
    std::vector<int> counts(size_t(vertical ? w : h), 0);
    for (int y = 0; y < h; ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            if (line[x] < DARK_BELOW)
                ++counts[size_t(vertical ? x : y)];
        }
    }
    const double threshold = share * (vertical ? h : w);
    QList<int> positions;
    for (size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] > threshold)
            positions.append(int(i));
    }
    return positions;
}

QString recognised_line(const QStringList& cells)
{
    static const QRegularExpression date = _compile(SEPARATED_DATE_TOKEN);
    static const QRegularExpression amount = _compile(u"\\d[\\d,]*[.,]\\d{2}(?!\\d)");
    if (std::all_of(cells.begin(), cells.end(), [](const QString& cell) { return cell.isEmpty(); }))
        return {};
    // The first and the last column hold serial numbers and remarks.
    const QString line = cells.mid(1, 6).join(QLatin1Char(' '));
    if (date.match(line).hasMatch() || amount.match(line).hasMatch())
        return line;
    return {};
}

// Inked pixels of one pixel row (`vertical` false) or column of the image.
int inked_in_line(const QImage& grey, bool vertical, int index)
{
    int inked = 0;
    if (vertical) {
        for (int y = 0; y < grey.height(); ++y)
            inked += grey.constScanLine(y)[index] < INK_BELOW;
    } else {
        const uchar* line = grey.constScanLine(index);
        for (int x = 0; x < grey.width(); ++x)
            inked += line[x] < INK_BELOW;
    }
    return inked;
}

bool is_blank(const QImage& grey)
{
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        if (std::any_of(line, line + grey.width(), [](uchar v) { return v < BLANK_ABOVE; }))
            return false;
    }
    return true;
}

// The margin takes the cell's paper shade (its lightest grey), so that the
// engine sees no edge where the cut was made.
QImage with_margin(const QImage& grey)
{
    uchar paper = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        paper = std::max(paper, *std::max_element(line, line + grey.width()));
    }
    QImage out(grey.width() + 2 * CELL_MARGIN, grey.height() + 2 * CELL_MARGIN, QImage::Format_Grayscale8);
    out.fill(paper);
    for (int y = 0; y < grey.height(); ++y)
        std::copy_n(grey.constScanLine(y), grey.width(), out.scanLine(y + CELL_MARGIN) + CELL_MARGIN);
    return out;
}

QImage enlarged(const QImage& image, double factor)
{
    return image.scaled(qRound(image.width() * factor), qRound(image.height() * factor),
                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A cell that reads as one amount and nothing else: 1,635.75.
bool is_clean_amount(const QString& text)
{
    static const QRegularExpression amount(QStringLiteral("^\\d[\\d,]*\\.\\d{2}$"));
    return amount.match(text).hasMatch();
}

// Only figures and their punctuation, with a mark out of place: "1635-75"
// or "1,635:745" where the cell printed 1,635.75.
bool is_garbled_figure(const QString& text)
{
    static const QRegularExpression figures(QStringLiteral("^[\\d,.:;'\\-/ ]+$"));
    static const QRegularExpression date =
        _compile(QStringLiteral("^(?:") + SEPARATED_DATE_TOKEN.toString() + QStringLiteral(")$"));
    const QString collapsed = _collapse(text);
    if (!figures.match(collapsed).hasMatch() || is_clean_amount(collapsed) ||
        date.match(collapsed).hasMatch())
        return false;
    const auto digits =
        std::count_if(collapsed.begin(), collapsed.end(), [](QChar c) { return c.isDigit(); });
    const bool marks = std::any_of(collapsed.begin(), collapsed.end(), [](QChar c) { return !c.isDigit(); });
    return digits >= 3 && marks;
}

// The engine garbles a figure now and then at one enlargement and reads it
// cleanly at another. A garbled cell is read again at three others and the
// first clean amount replaces the garbled text; otherwise the text stays, and
// the balance check judges the row.
void reread_garbled_figures(const QString& tesseract, const QList<QImage>& unscaled, QStringList& texts)
{
    constexpr std::array<double, 3> OTHER_FACTORS{2.5, 1.5, 3.0};
    QList<qsizetype> garbled;
    QList<QImage> again;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (!is_garbled_figure(texts[i]))
            continue;
        garbled.append(i);
        for (const double factor : OTHER_FACTORS)
            again.append(enlarged(unscaled[i], factor));
    }
    if (garbled.isEmpty())
        return;
    const QStringList readings = _run_tesseract_batch(tesseract, again, CELL_OPTIONS);
    for (qsizetype g = 0; g < garbled.size(); ++g) {
        for (qsizetype k = 0; k < qsizetype(OTHER_FACTORS.size()); ++k) {
            const QString reading = _collapse(readings.value(g * qsizetype(OTHER_FACTORS.size()) + k));
            if (is_clean_amount(reading)) {
                texts[garbled[g]] = reading;
                break;
            }
        }
    }
}

// The accepted lines of one page image, read by the Tesseract program `tesseract`.
QStringList page_lines(const QString& tesseract, const QImage& page)
{
    const QImage prepared = lighten_for_grid(grey_of(page));
    const int right = std::max(9, prepared.width() - MARGIN_SIDE);
    const int bottom = std::max(41, prepared.height() - MARGIN_BOTTOM);
    const QImage table = prepared.copy(QRect(QPoint(MARGIN_SIDE, MARGIN_TOP), QPoint(right - 1, bottom - 1)));
    const QList<int> columns = _detect_table_columns(table);
    const QList<std::pair<int, int>> rows = _detect_table_rows(table);

    QList<QImage> cell_images;
    QList<QImage> unscaled;          // the same cells before enlargement, for second readings
    std::vector<qsizetype> image_of; // per cell: index into cell_images, or -1
    for (const auto& [top, row_bottom] : rows) {
        for (qsizetype c = 0; c + 1 < columns.size(); ++c) {
            const int x0 = std::clamp(columns[c] + CELL_INSET, 0, table.width());
            const int x1 = std::clamp(columns[c + 1] - CELL_INSET, 0, table.width());
            const int y0 = std::clamp(top + CELL_INSET, 0, table.height());
            const int y1 = std::clamp(row_bottom - CELL_INSET, 0, table.height());
            if (x1 - x0 < MIN_CELL_SIZE || y1 - y0 < MIN_CELL_SIZE) {
                image_of.push_back(-1);
                continue;
            }
            QImage cell = table.copy(QRect(x0, y0, x1 - x0, y1 - y0));
            _clear_cell_rules(cell);
            if (is_blank(cell)) {
                // The engine makes a "7" or "-" out of the faint fringe of
                // an empty cell; an empty cell needs no engine run at all.
                image_of.push_back(-1);
                continue;
            }
            image_of.push_back(cell_images.size());
            unscaled.append(with_margin(cell));
            cell_images.append(enlarged(unscaled.last(), 2.0));
        }
    }
    // Every cell is its own engine run; they run side by side, one per core.
    QStringList texts = _run_tesseract_batch(tesseract, cell_images, CELL_OPTIONS);
    reread_garbled_figures(tesseract, unscaled, texts);
    QStringList lines;
    const qsizetype per_row = std::max<qsizetype>(0, columns.size() - 1);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        QStringList cells;
        for (qsizetype c = 0; c < per_row; ++c) {
            const qsizetype index = image_of[size_t(r * per_row + c)];
            cells.append(index < 0 ? QString() : _collapse(texts.at(index)));
        }
        if (const QString line = recognised_line(cells); !line.isEmpty())
            lines.append(line);
    }
    return lines;
}

} // namespace

void _clear_cell_rules(QImage& cell)
{
    if (cell.isNull())
        return;
    if (cell.format() != QImage::Format_Grayscale8)
        cell = cell.convertToFormat(QImage::Format_Grayscale8);
    const int w = cell.width();
    const int h = cell.height();
    // Decide every edge on the image as cut, before any clearing: a rule
    // along the top must not make the left edge look less inked.
    struct Edge
    {
        bool vertical;
        bool from_far_end;
        int cleared = 0; // lines to whiten from that edge
    };
    std::array<Edge, 4> edges{Edge{true, false}, Edge{true, true}, Edge{false, false}, Edge{false, true}};
    for (Edge& edge : edges) {
        const int extent = edge.vertical ? w : h;
        const int length = edge.vertical ? h : w;
        const int depth = std::min(RULE_REST_DEPTH, extent / 3);
        for (int step = 0; step < depth; ++step) {
            const int index = edge.from_far_end ? extent - 1 - step : step;
            if (inked_in_line(cell, edge.vertical, index) > RULE_LINE_SHARE * length)
                edge.cleared = step + 1;
        }
        // The anti-aliased fringe just inside a rule goes with it.
        if (edge.cleared > 0 && edge.cleared < depth)
            ++edge.cleared;
    }
    for (const Edge& edge : edges) {
        const int extent = edge.vertical ? w : h;
        for (int step = 0; step < edge.cleared; ++step) {
            const int index = edge.from_far_end ? extent - 1 - step : step;
            if (edge.vertical) {
                for (int y = 0; y < h; ++y)
                    cell.scanLine(y)[index] = 255;
            } else {
                std::fill_n(cell.scanLine(index), w, uchar(255));
            }
        }
    }
}

QList<int> _cluster_positions(const QList<int>& values, int gap)
{
    QList<int> representatives;
    for (qsizetype start = 0; start < values.size();) {
        qsizetype end = start + 1;
        while (end < values.size() && values[end] - values[end - 1] <= gap)
            ++end;
        representatives.append(values[start + (end - start) / 2]);
        start = end;
    }
    return representatives;
}

QList<int> _detect_table_columns(const QImage& image)
{
    const QImage grey = grey_of(image);
    const int width = grey.width();
    const QList<int> candidates =
        _cluster_positions(line_candidates(grey, true, COLUMN_LINE_SHARE), COLUMN_GROUPING_GAP);
    QList<int> snapped;
    QList<int> fixed;
    for (const double fraction : COLUMN_FRACTIONS) {
        const int expected = int(fraction * width);
        fixed.append(fraction >= 1.0 ? width : expected);
        if (fraction <= 0.0) {
            snapped.append(0);
        } else if (fraction >= 1.0) {
            snapped.append(width);
        } else if (candidates.isEmpty()) {
            snapped.append(expected);
        } else {
            const double target = fraction * width;
            int nearest = candidates.first();
            for (const int candidate : candidates) {
                if (std::fabs(candidate - target) < std::fabs(nearest - target))
                    nearest = candidate;
            }
            snapped.append(nearest);
        }
    }
    for (qsizetype i = 0; i + 1 < snapped.size(); ++i) {
        if (snapped[i + 1] - snapped[i] <= MIN_COLUMN_SPACING)
            return fixed; // two boundaries found the same rule: the grid was not seen
    }
    return snapped;
}

QList<std::pair<int, int>> _detect_table_rows(const QImage& image)
{
    const QList<int> lines =
        _cluster_positions(line_candidates(grey_of(image), false, ROW_LINE_SHARE), ROW_GROUPING_GAP);
    QList<std::pair<int, int>> rows;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const int height = lines[i + 1] - lines[i];
        if (height >= ROW_MIN_HEIGHT && height <= ROW_MAX_HEIGHT)
            rows.append({lines[i], lines[i + 1]});
    }
    return rows;
}

QString _extract_scanned_table_text(const QString& pdf_path, const std::optional<QString>& password)
{
    return _extract_scanned_table_text(ocr_settings_from_environment(), pdf_path, password);
}

QString _extract_scanned_table_text(const OcrSettings& settings, const QString& pdf_path,
                                    const std::optional<QString>& password)
{
    if (settings.tesseract.isEmpty())
        return {};
    std::shared_ptr<const PdfDocument> pdf;
    try {
        pdf = PdfDocument::open(pdf_path, password);
    } catch (const PdfPasswordRequired&) {
        throw;
    } catch (const UserError& error) {
        // A wrong password is the caller's to report; a file that cannot be
        // read is only a fallback that cannot help.
        if (password && error.message().startsWith(QLatin1String("Incorrect PDF password")))
            throw;
        return {};
    }
    return _extract_scanned_table_text(settings, *pdf);
}

QString _extract_scanned_table_text(const OcrSettings& settings, const PdfDocument& pdf)
{
    if (settings.tesseract.isEmpty())
        return {};
    try {
        _count_pdf_reader_warnings();
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdf.readable_path());
        if (!document || document->isLocked() || document->numPages() > PAGE_LIMIT)
            return {};
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        QStringList lines;
        for (int i = 0; i < document->numPages(); ++i) {
            const std::unique_ptr<Poppler::Page> page = document->page(i);
            if (!page)
                return {};
            const QSizeF pixels = page->pageSizeF() * (RENDER_DPI / 72.0);
            if (!(pixels.width() > 0 && pixels.height() > 0) ||
                pixels.width() * pixels.height() > RENDER_PIXEL_CAP)
                return {};
            const QImage image = page->renderToImage(RENDER_DPI, RENDER_DPI);
            if (image.isNull())
                return {};
            lines += page_lines(settings.tesseract, image);
        }
        return lines.join(QLatin1Char('\n'));
    } catch (...) {
        return {};
    }
}

} // namespace document_text
