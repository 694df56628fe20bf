// Offline OCR of a whole scanned document: how many pages it may have, the
// resolution each page is rendered at, and the cascade of image variants and
// Tesseract passes a page is read with until a reading is good enough.
#include "internal.h"
#include "tesseract_pool.h"

#include <poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QMutex>

#include <cmath>
#include <deque>

namespace document_text {

namespace {

const QString FIRST_PASS = QStringLiteral("--psm 6 -c preserve_interword_spaces=1");
const QString SPARSE_PASS = QStringLiteral("--psm 11 -c preserve_interword_spaces=1");
// A page this large would take gigabytes to render; no statement page is.
constexpr double MAX_RENDER_PIXELS = 150e6;
// A one-image page is rendered at its image's density, but no finer: more
// pixels than this only slow Tesseract down.
constexpr double MAX_IMAGE_PAGE_DPI = 300.0;

QImage render_page(const Poppler::Document& document, int index, double dpi)
{
    const std::unique_ptr<Poppler::Page> page = document.page(index);
    if (!page)
        throw UserError(QStringLiteral("Page %1 of this PDF could not be read for OCR.").arg(index + 1));
    const QSizeF size = page->pageSizeF() * (dpi / 72.0);
    if (!(size.width() > 0 && size.height() > 0) || size.width() * size.height() > MAX_RENDER_PIXELS)
        throw UserError(QStringLiteral("Page %1 of this PDF is too large to render for OCR.").arg(index + 1));
    const QImage image = page->renderToImage(dpi, dpi);
    if (image.isNull())
        throw UserError(QStringLiteral("Page %1 of this PDF could not be rendered for OCR.").arg(index + 1));
    return image;
}

} // namespace

const int MAX_TESSERACT_OCR_PAGES = OcrSettings().max_ocr_pages;

int _max_ocr_pages_from_environment()
{
    const QString text = qEnvironmentVariable("HARROWELL_MAX_OCR_PAGES").trimmed();
    if (text.isEmpty())
        return MAX_TESSERACT_OCR_PAGES;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok && value >= 0)
        return value;
    // Said once for each value: the limit is read again for every scan.
    static QMutex mutex;
    static QString warned;
    const QMutexLocker lock(&mutex);
    if (warned != text) {
        warned = text;
        qWarning(
            "HARROWELL_MAX_OCR_PAGES=\"%s\" is not a page count (a whole number, 0 or more); the offline "
            "OCR page limit stays %d.",
            qUtf8Printable(text), MAX_TESSERACT_OCR_PAGES);
    }
    return MAX_TESSERACT_OCR_PAGES;
}

namespace {
thread_local int t_max_ocr_pages = -1; // -1: no OcrPageLimit on this thread
} // namespace

int _max_tesseract_ocr_pages(const OcrSettings& settings)
{
    return t_max_ocr_pages >= 0 ? t_max_ocr_pages : settings.max_ocr_pages;
}

int _max_tesseract_ocr_pages()
{
    return t_max_ocr_pages >= 0 ? t_max_ocr_pages : _max_ocr_pages_from_environment();
}

OcrPageLimit::OcrPageLimit(int pages) : previous_(t_max_ocr_pages)
{
    t_max_ocr_pages = std::max(pages, 0);
}

OcrPageLimit::~OcrPageLimit()
{
    t_max_ocr_pages = previous_;
}

QString ocr_page_status(int page, int pages)
{
    return QStringLiteral("OCR page %1 of %2").arg(page).arg(pages);
}

std::optional<std::pair<int, int>> read_ocr_page_status(const QString& message)
{
    static const QRegularExpression pattern(QStringLiteral("OCR page (\\d+) of (\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(message);
    if (!match.hasMatch())
        return std::nullopt;
    return std::pair{match.captured(1).toInt(), match.captured(2).toInt()};
}

const QString ADAPTIVE_THRESHOLD_PASS =
    QStringLiteral("--psm 6 -c preserve_interword_spaces=1 -c thresholding_method=2");

std::vector<double> _one_image_densities(const QString& path, int page_count)
{
    std::vector<double> densities(size_t(qMax(0, page_count)), 0.0);
    try {
        const auto pdf = _open_with_qpdf(path, nullptr);
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*pdf).getAllPages();
        for (size_t i = 0; i < pages.size() && i < densities.size(); ++i) {
            QPDFPageObjectHelper page = pages[i];
            std::map<std::string, QPDFObjectHandle> images = page.getImages();
            if (images.size() != 1)
                continue;
            QPDFObjectHandle dictionary = images.begin()->second.getDict();
            QPDFObjectHandle width = dictionary.getKey("/Width");
            QPDFObjectHandle height = dictionary.getKey("/Height");
            if (!width.isInteger() || !height.isInteger())
                continue;
            const QPDFObjectHandle::Rectangle box = page.getMediaBox(true).getArrayAsRectangle();
            const double page_width = std::fabs(box.urx - box.llx);
            const double page_height = std::fabs(box.ury - box.lly);
            if (!(page_width > 0 && page_height > 0))
                continue;
            // The media box is the page before any /Rotate: the image lies along it.
            const double across = double(width.getIntValue());
            const double down = double(height.getIntValue());
            // An image of another shape than the page (a logo, a stamp) is not the page.
            const double page_shape = page_width / page_height;
            if (!(across > 0 && down > 0) || std::fabs(across / down - page_shape) > 0.03 * page_shape)
                continue;
            densities[i] = qMax(across / (page_width / 72.0), down / (page_height / 72.0));
        }
    } catch (const std::exception&) {
        // Pages qpdf cannot describe are rendered as any other page.
    }
    return densities;
}

namespace {

// The resolution a page is rendered at for OCR: a one-image page at its
// image's own density (at most 300 dpi), any other at `default_dpi`; never
// past the pixel limit.
double render_dpi(const Poppler::Document& document, int index, double density, double default_dpi)
{
    if (!(density > 0))
        return default_dpi;
    double dpi = qMin(density, MAX_IMAGE_PAGE_DPI);
    if (const std::unique_ptr<Poppler::Page> page = document.page(index)) {
        const QSizeF points = page->pageSizeF();
        const double area = points.width() * points.height() / (72.0 * 72.0);
        if (area > 0 && dpi * dpi * area > MAX_RENDER_PIXELS)
            dpi = std::sqrt(MAX_RENDER_PIXELS / area);
    }
    return dpi;
}

// The order in which readings of one page are preferred: most rows that
// chain with their balances, then fewest mismatches, then most dates and amounts.
struct ReadingRank
{
    int chained = -1;
    int fewer_mismatches = 0;
    OcrScore score;
    auto operator<=>(const ReadingRank&) const = default;
};

} // namespace

// Pages are rendered one at a time on this thread (a Poppler document is not
// shared between threads); their Tesseract runs go to the pool, with only as
// many pages in flight as keep every core busy.
//
// Without a judge every image variant of a page is read and the text with the
// most dates and amounts kept. With one, a page's first variant is read
// first, and the other variants only when that reading does not chain with
// its balances; they are then read a pool's worth at a time, stopping at the
// first reading whose every row chains.
QString _ocr_document(const QString& tesseract, const Poppler::Document& document,
                      const std::vector<double>& densities, double default_dpi, const OcrOptions& options,
                      const StatusCallback& status_callback)
{
    const QString& executable = tesseract;
    const int page_count = int(densities.size());
    struct PageInFlight
    {
        QImage plain;
        QList<std::pair<QImage, QString>> variants; // an image and the Tesseract pass to read it with
        std::vector<QFuture<OcrRun>> runs;
    };
    QStringList page_texts;
    std::deque<PageInFlight> in_flight;
    int pending_runs = 0;
    TesseractPool pool;
    auto submit = [&](const QImage& image, const QString& pass) {
        if (options.tesseract_runs)
            ++*options.tesseract_runs;
        return pool.submit(executable, image, pass);
    };

    auto choose_by_tokens = [&](PageInFlight& page) {
        QStringList texts;
        for (QFuture<OcrRun>& run : page.runs)
            texts.append(_repair_digit_groups(_take(run)));
        return texts.at(_best_ocr_variant(texts));
    };

    auto choose_by_balance = [&](PageInFlight& page) {
        const QString previous = page_texts.isEmpty() ? QString() : page_texts.last();
        QString kept;
        ReadingRank kept_rank;
        auto consider = [&](QFuture<OcrRun>& run) {
            const QString text = _repair_digit_groups(_take(run));
            const OcrPageReading reading = options.judge(text, previous);
            const ReadingRank rank{reading.chained, -reading.mismatches, _score_ocr_text(text)};
            if (rank > kept_rank) {
                kept_rank = rank;
                kept = text;
            }
            return reading.complete();
        };
        if (consider(page.runs.front()))
            return kept;
        for (qsizetype next = 1; next < page.variants.size();) {
            std::vector<QFuture<OcrRun>> wave;
            for (; next < page.variants.size() && int(wave.size()) < pool.capacity(); ++next)
                wave.push_back(submit(page.variants[next].first, page.variants[next].second));
            bool complete = false;
            for (QFuture<OcrRun>& run : wave)
                complete = consider(run) || complete;
            if (complete)
                break;
        }
        return kept;
    };

    auto finish_oldest = [&] {
        // Pages are read ahead on every core; the one being settled is the
        // page the user waits for.
        _report(status_callback, ocr_page_status(int(page_texts.size()) + 1, page_count));
        PageInFlight page = std::move(in_flight.front());
        in_flight.pop_front();
        pending_runs -= int(page.runs.size());
        QString kept = options.judge ? choose_by_balance(page) : choose_by_tokens(page);
        if (_ocr_token_count(kept) < 3) {
            // Almost nothing found: the page may be sparse rather than one block.
            if (options.tesseract_runs)
                ++*options.tesseract_runs;
            const OcrRun sparse = _run_tesseract_process(executable, page.plain, SPARSE_PASS);
            if (!sparse.error.isEmpty())
                throw UserError(sparse.error);
            const QString sparse_text = _repair_digit_groups(sparse.text);
            if (_code_points(sparse_text) > _code_points(kept) ||
                _plain_amount_count(sparse_text) > _plain_amount_count(kept))
                kept = sparse_text;
        }
        page_texts.append(kept);
    };

    for (int i = 0; i < page_count; ++i) {
        while (!in_flight.empty() && pending_runs >= pool.capacity())
            finish_oldest();
        PageInFlight page;
        // A tilted page (a phone photo, a sheet fed askew) is turned level first.
        page.plain =
            _deskewed(render_page(document, i, render_dpi(document, i, densities[size_t(i)], default_dpi)));
        const QList<QImage> images = _dark_scan_variants(page.plain);
        page.variants.append({images.front(), FIRST_PASS});
        if (options.judge || images.size() > 1) {
            // Uneven light comes next: the page on an evened-out ground, and
            // Tesseract's local thresholding of the page as it is.
            page.variants.append({_normalise_background(page.plain), FIRST_PASS});
            page.variants.append({page.plain, ADAPTIVE_THRESHOLD_PASS});
        }
        for (qsizetype v = 1; v < images.size(); ++v)
            page.variants.append({images[v], FIRST_PASS});
        const qsizetype first_runs = options.judge ? 1 : page.variants.size();
        for (qsizetype v = 0; v < first_runs; ++v)
            page.runs.push_back(submit(page.variants[v].first, page.variants[v].second));
        pending_runs += int(page.runs.size());
        in_flight.push_back(std::move(page));
    }
    while (!in_flight.empty())
        finish_oldest();
    return page_texts.join(QLatin1Char('\n'));
}

} // namespace document_text
