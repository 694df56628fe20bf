// The page images OCR is tried on: enhanced versions of a dark or faint scan,
// the page on an evened-out ground, and the page turned level.
#include "internal.h"

#include <QPainter>

#include <array>
#include <cmath>

namespace document_text {

namespace {

using Lut = std::array<uchar, 256>;

uchar clip8(double value)
{
    if (value <= 0.0)
        return 0;
    if (value >= 255.0)
        return 255;
    return static_cast<uchar>(value);
}

QImage apply_lut(const QImage& grey, const Lut& lut)
{
    QImage out(grey.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* in = grey.constScanLine(y);
        uchar* line = out.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            line[x] = lut[in[x]];
    }
    return out;
}

double mean_level(const QImage& grey)
{
    double sum = 0.0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            sum += line[x];
    }
    const double count = double(grey.width()) * grey.height();
    return count > 0 ? sum / count : 0.0;
}

// Blends every pixel with the image's mean grey level.
QImage scale_contrast(const QImage& grey, double factor)
{
    const double mean = std::floor(mean_level(grey) + 0.5);
    Lut lut;
    for (int v = 0; v < 256; ++v)
        lut[size_t(v)] = clip8(mean + factor * (v - mean));
    return apply_lut(grey, lut);
}

// Blends every pixel with a smoothed copy (3x3 kernel, centre weight 5); the
// border keeps its pixels, as the smoothing leaves them.
QImage scale_sharpness(const QImage& grey, double factor)
{
    const int w = grey.width();
    const int h = grey.height();
    QImage out = grey.copy();
    for (int y = 1; y + 1 < h; ++y) {
        const uchar* up = grey.constScanLine(y - 1);
        const uchar* mid = grey.constScanLine(y);
        const uchar* down = grey.constScanLine(y + 1);
        uchar* line = out.scanLine(y);
        for (int x = 1; x + 1 < w; ++x) {
            const int sum = up[x - 1] + up[x] + up[x + 1] + mid[x - 1] + 5 * mid[x] + mid[x + 1] +
                            down[x - 1] + down[x] + down[x + 1];
            const double smooth = std::floor(sum / 13.0 + 0.5);
            line[x] = clip8(smooth + factor * (mid[x] - smooth));
        }
    }
    return out;
}

// Ignores the darkest and lightest `cutoff` percent of pixels and stretches the rest to 0..255.
QImage auto_contrast(const QImage& grey, double cutoff)
{
    std::array<qint64, 256> histogram{};
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            ++histogram[line[x]];
    }
    const qint64 total = qint64(grey.width()) * grey.height();
    auto trim = [&](auto begin, auto end) {
        qint64 cut = static_cast<qint64>(double(total) * cutoff / 100.0);
        for (auto it = begin; it != end && cut > 0; ++it) {
            const qint64 taken = qMin(cut, *it);
            *it -= taken;
            cut -= taken;
        }
    };
    trim(histogram.begin(), histogram.end());
    trim(histogram.rbegin(), histogram.rend());
    int lo = 0;
    while (lo < 256 && histogram[size_t(lo)] == 0)
        ++lo;
    int hi = 255;
    while (hi >= 0 && histogram[size_t(hi)] == 0)
        --hi;
    Lut lut;
    if (hi <= lo) {
        for (int v = 0; v < 256; ++v)
            lut[size_t(v)] = uchar(v);
    } else {
        const double scale = 255.0 / (hi - lo);
        const double offset = -lo * scale;
        for (int v = 0; v < 256; ++v)
            lut[size_t(v)] = clip8(std::trunc(v * scale + offset));
    }
    return apply_lut(grey, lut);
}

QImage one_bit(const QImage& grey, int threshold)
{
    QImage out(grey.size(), QImage::Format_Mono);
    out.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            out.setPixel(x, y, line[x] > threshold ? 1 : 0);
    }
    return out;
}

} // namespace

QList<QImage> _dark_scan_variants(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const QImage thumb = grey.scaled(qMax(1, grey.width() / 8), qMax(1, grey.height() / 8),
                                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double mean = mean_level(thumb);
    double squares = 0.0;
    for (int y = 0; y < thumb.height(); ++y) {
        const uchar* line = thumb.constScanLine(y);
        for (int x = 0; x < thumb.width(); ++x)
            squares += (line[x] - mean) * (line[x] - mean);
    }
    const double deviation = std::sqrt(squares / (double(thumb.width()) * thumb.height()));
    // A clean light scan reads well as it is: one Tesseract run instead of seven.
    if (mean >= 205.0 && deviation >= 45.0)
        return {image};

    Lut lighten;
    for (int v = 0; v < 256; ++v)
        lighten[size_t(v)] = clip8(std::trunc(255.0 * std::pow(v / 255.0, 0.65)));
    const QImage lightened = apply_lut(grey, lighten);
    const QImage enhanced = scale_contrast(auto_contrast(grey, 2.0), 2.5);
    return {image,
            lightened,
            scale_contrast(lightened, 0.75),
            auto_contrast(grey, 1.0),
            enhanced,
            scale_sharpness(enhanced, 2.0),
            one_bit(enhanced, 135)};
}

QImage _normalise_background(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull() || grey.width() < 8 || grey.height() < 8)
        return grey;
    // The paper's brightness: a small copy of the page where each cell keeps
    // its brightest neighbourhood (text is thin and dark, paper is the rest),
    // smoothed back to full size.
    const int cell = 16;
    const QImage small = grey.scaled(qMax(1, grey.width() / cell), qMax(1, grey.height() / cell),
                                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage paper(small.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < small.height(); ++y) {
        uchar* out = paper.scanLine(y);
        for (int x = 0; x < small.width(); ++x) {
            int brightest = 0;
            for (int dy = -2; dy <= 2; ++dy) {
                const uchar* line = small.constScanLine(qBound(0, y + dy, small.height() - 1));
                for (int dx = -2; dx <= 2; ++dx)
                    brightest = qMax(brightest, int(line[qBound(0, x + dx, small.width() - 1)]));
            }
            out[x] = uchar(brightest);
        }
    }
    const QImage ground = paper.scaled(grey.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out(grey.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* in = grey.constScanLine(y);
        const uchar* bg = ground.constScanLine(y);
        uchar* line = out.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            line[x] = clip8(255.0 * in[x] / qMax(1, int(bg[x])));
    }
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    return out;
}

double _text_skew_degrees(const QImage& image)
{
    // Ink pixels of a copy about 900 pixels wide, on an even ground.
    const QImage level = _normalise_background(image);
    if (level.isNull())
        return 0.0;
    const double factor = qMin(1.0, 900.0 / qMax(1, level.width()));
    const QImage small = factor < 1.0 ? level.scaled(qMax(1, int(level.width() * factor)),
                                                     qMax(1, int(level.height() * factor)),
                                                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                      : level;
    std::vector<QPoint> ink;
    for (int y = 0; y < small.height(); ++y) {
        const uchar* line = small.constScanLine(y);
        for (int x = 0; x < small.width(); ++x) {
            if (line[x] < 140)
                ink.emplace_back(x, y);
        }
    }
    if (ink.size() < 200)
        return 0.0;
    // The angle whose row projection is the most peaked: text lines then
    // fall into as few rows as they can.
    const int height = small.height();
    auto sharpness = [&](double degrees) {
        const double slope = std::tan(degrees * M_PI / 180.0);
        const int margin = int(std::ceil(std::fabs(slope) * small.width())) + 1;
        std::vector<int> rows(size_t(height + 2 * margin), 0);
        for (const QPoint& p : ink) {
            const int row = int(std::lround(p.y() - p.x() * slope)) + margin;
            if (row >= 0 && row < int(rows.size()))
                ++rows[size_t(row)];
        }
        double sum = 0.0;
        for (int count : rows)
            sum += double(count) * count;
        return sum;
    };
    double best = 0.0;
    double best_score = sharpness(0.0);
    for (double degrees = -6.0; degrees <= 6.0001; degrees += 0.25) {
        const double score = sharpness(degrees);
        if (score > best_score) {
            best_score = score;
            best = degrees;
        }
    }
    const double coarse = best;
    for (double degrees = coarse - 0.25; degrees <= coarse + 0.2501; degrees += 0.05) {
        const double score = sharpness(degrees);
        if (score > best_score) {
            best_score = score;
            best = degrees;
        }
    }
    return best;
}

QImage _deskewed(const QImage& image)
{
    const double skew = _text_skew_degrees(image);
    if (std::fabs(skew) < 0.4)
        return image;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QImage level(grey.size(), QImage::Format_Grayscale8);
    level.fill(mean_level(grey) > 128 ? 255 : 0);
    {
        // The paper's colour fills the corners the turn uncovers.
        QPainter painter(&level);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(level.width() / 2.0, level.height() / 2.0);
        painter.rotate(-skew);
        painter.translate(-level.width() / 2.0, -level.height() / 2.0);
        painter.drawImage(0, 0, grey);
    }
    level.setDotsPerMeterX(image.dotsPerMeterX());
    level.setDotsPerMeterY(image.dotsPerMeterY());
    return level;
}

} // namespace document_text
