// Cell-by-cell reading of scanned statement tables, the last fallback for
// scanned files whose page OCR did not parse into reliable rows: find the
// ruled grid in each page image, cut every cell out, recognise each cell on
// its own and write one text line per table row.
#include "document_text/internal.h"

#include <poppler-qt6.h>

#include <array>
#include <cmath>
#include <memory>

namespace bank_parser {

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
const QString CELL_OPTIONS = QStringLiteral("--psm 6 -c preserve_interword_spaces=1");

QImage grey_of(const QImage& image)
{
    return image.format() == QImage::Format_Grayscale8 ? image : image.convertToFormat(QImage::Format_Grayscale8);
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

// The accepted lines of one page image.
QStringList page_lines(const QImage& page)
{
    const QImage prepared = lighten_for_grid(grey_of(page));
    const int right = std::max(9, prepared.width() - MARGIN_SIDE);
    const int bottom = std::max(41, prepared.height() - MARGIN_BOTTOM);
    const QImage table = prepared.copy(QRect(QPoint(MARGIN_SIDE, MARGIN_TOP), QPoint(right - 1, bottom - 1)));
    const QList<int> columns = _detect_table_columns(table);
    const QList<std::pair<int, int>> rows = _detect_table_rows(table);

    QList<QImage> cell_images;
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
            const QImage cell = table.copy(QRect(x0, y0, x1 - x0, y1 - y0));
            image_of.push_back(cell_images.size());
            cell_images.append(cell.scaled(cell.width() * 2, cell.height() * 2, Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation));
        }
    }
    // Every cell is its own engine run; they run side by side, one per core.
    const QStringList texts = _run_tesseract_batch(cell_images, CELL_OPTIONS);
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
    if (_find_tesseract().isEmpty())
        return {};
    UnlockResult unlocked;
    try {
        unlocked = _unlock_pdf_for_extraction(pdf_path, password);
    } catch (const PdfPasswordRequired&) {
        throw;
    } catch (const UserError& error) {
        // A wrong password is the caller's to report; a file that cannot be
        // read is only a fallback that cannot help.
        if (password && error.message().startsWith(QLatin1String("Incorrect PDF password")))
            throw;
        return {};
    }
    const TemporaryPdfCopy copy(unlocked.temporary_path);
    try {
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(unlocked.extraction_path);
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
            if (!(pixels.width() > 0 && pixels.height() > 0) || pixels.width() * pixels.height() > RENDER_PIXEL_CAP)
                return {};
            const QImage image = page->renderToImage(RENDER_DPI, RENDER_DPI);
            if (image.isNull())
                return {};
            lines += page_lines(image);
        }
        return lines.join(QLatin1Char('\n'));
    } catch (...) {
        return {};
    }
}

} // namespace bank_parser
