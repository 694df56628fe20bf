// The text of a PDF: unlock it, read its text layer, and OCR it with
// Tesseract when the layer is missing or too thin.
//
// Poppler renders pages and gives the primary text layer in its physical
// layout (each printed row on one line with its columns apart, which is what
// the line parsers read best). qpdf decides whether a file is encrypted,
// decrypts it and repairs damaged files for the secondary text layer.
#include "document_text/internal.h"

#include "core/input_file.h"

#include <poppler-qt6.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QBuffer>
#include <atomic>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QMutex>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <cmath>
#include <deque>
#include <memory>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace bank_parser {

namespace {

int read_max_ocr_pages()
{
    bool ok = false;
    const int value = qEnvironmentVariable("HARROWELL_MAX_OCR_PAGES").trimmed().toInt(&ok);
    return ok ? value : 3;
}

constexpr qsizetype TEXT_LAYER_SUFFICIENT = 80;
constexpr qint64 SECONDARY_EXTRACTOR_LIMIT = 20971520;
const QString FIRST_PASS = QStringLiteral("--psm 6 -c preserve_interword_spaces=1");
const QString SPARSE_PASS = QStringLiteral("--psm 11 -c preserve_interword_spaces=1");
const QString OCR_SPACE_STATUS = QStringLiteral("Offline OCR finished. OCR.space API using.");
// A page this large would take gigabytes to render; no statement page is.
constexpr double MAX_RENDER_PIXELS = 150e6;
// A one-image page is rendered at its image's density, but no finer: more
// pixels than this only slow Tesseract down.
constexpr double MAX_IMAGE_PAGE_DPI = 300.0;
// A Tesseract run that takes longer than this is stuck, not slow.
constexpr int TESSERACT_RUN_TIMEOUT_MS = 10 * 60 * 1000;

// Characters as the user counts them: a surrogate pair is one.
qsizetype code_points(QStringView text)
{
    qsizetype count = text.size();
    for (const QChar c : text) {
        if (c.isLowSurrogate())
            --count;
    }
    return count;
}

[[noreturn]] void throw_not_readable(const char* detail)
{
    throw UserError(QStringLiteral("This file could not be read as a PDF (%1).").arg(QString::fromUtf8(detail)));
}

std::unique_ptr<QPDF> open_with_qpdf(const QString& path, const char* password)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processFile(QFile::encodeName(path).constData(), password);
    return pdf;
}

// Calls `callback` and ignores its failures: progress display must never stop a read.
void report(const StatusCallback& callback, const QString& message)
{
    if (!callback)
        return;
    try {
        callback(message);
    } catch (...) {
    }
}

struct TextLayer
{
    QString text;
    int page_count = 0;
};

std::unique_ptr<Poppler::Document> open_with_poppler(const QString& path)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    // A user-password file reports isLocked(), not a failed load.
    if (!document || document->isLocked())
        return nullptr;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    return document;
}

QString document_text(const Poppler::Document& document, Poppler::Page::TextLayout layout)
{
    QStringList pages;
    const int count = document.numPages();
    for (int i = 0; i < count; ++i) {
        const std::unique_ptr<Poppler::Page> page = document.page(i);
        pages.append(page ? page->text(QRectF(), layout) : QString());
    }
    return pages.join(QLatin1Char('\n'));
}

TextLayer primary_text_layer(const QString& path)
{
    const auto document = open_with_poppler(path);
    if (!document)
        return {};
    return {document_text(*document, Poppler::Page::PhysicalLayout), document->numPages()};
}

// qpdf recovers files that Poppler gives up on (a broken cross-reference
// table, a truncated tail); Poppler then reads the repaired bytes in raw order.
TextLayer secondary_text_layer(const QString& path)
{
    TextLayer layer;
    QByteArray repaired;
    try {
        const auto pdf = open_with_qpdf(path, nullptr);
        layer.page_count = static_cast<int>(pdf->getAllPages().size());
        QPDFWriter writer(*pdf);
        writer.setOutputMemory();
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        repaired = QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                              static_cast<qsizetype>(buffer->getSize()));
    } catch (const std::exception& error) {
        throw_not_readable(error.what());
    }
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(repaired);
    if (!document || document->isLocked())
        return layer;
    QStringList pages;
    for (int i = 0; i < layer.page_count; ++i) {
        const std::unique_ptr<Poppler::Page> page = i < document->numPages() ? document->page(i) : nullptr;
        pages.append(page ? page->text(QRectF(), Poppler::Page::RawOrderLayout) : QString());
    }
    layer.text = pages.join(QLatin1Char('\n'));
    return layer;
}

// ---- Tesseract ---------------------------------------------------------------------

QMutex& engine_mutex()
{
    static QMutex mutex;
    return mutex;
}

QString& engine_path()
{
    static QString path;
    return path;
}

QString current_engine()
{
    {
        const QMutexLocker lock(&engine_mutex());
        if (!engine_path().isEmpty())
            return engine_path();
    }
    return _find_tesseract();
}

QByteArray encode_for_tesseract(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Speed over size: the bytes only travel through a pipe. Quality 100 is no compression.
    image.save(&buffer, "PNG", 100);
    return bytes;
}

struct OcrRun
{
    QString text;
    QString error; // empty when the run succeeded
};

OcrRun run_tesseract_process(const QString& executable, const QImage& image, const QString& options)
{
    if (executable.isEmpty())
        return {{}, QStringLiteral("Tesseract OCR was not found.")};
    const QByteArray input = encode_for_tesseract(image);
    if (input.isEmpty())
        return {{}, QStringLiteral("A page image could not be prepared for OCR.")};
    QProcess process;
#ifdef Q_OS_LINUX
    // The engine must not outlive an interrupted or killed program: it dies
    // with the thread that started it (which waits for it below), and one
    // started just as the program died ends at once.
    const pid_t parent = getpid();
    process.setChildProcessModifier([parent] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
    });
#endif
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With OpenMP on, one page takes about ten times as long on small machines.
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    QStringList arguments{QStringLiteral("stdin"), QStringLiteral("stdout")};
    arguments += options.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    process.start(executable, arguments);
    if (!process.waitForStarted(-1))
        return {{}, QStringLiteral("Tesseract OCR could not be started: %1").arg(process.errorString())};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(TESSERACT_RUN_TIMEOUT_MS)) {
        process.kill();
        process.waitForFinished(-1);
        return {{}, QStringLiteral("Tesseract OCR did not finish reading a page.")};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString detail = QString::fromLocal8Bit(process.readAllStandardError()).trimmed().section(QLatin1Char('\n'), -1);
        return {{}, QStringLiteral("Tesseract OCR failed on a page image%1")
                        .arg(detail.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + detail)};
    }
    return {QString::fromUtf8(process.readAllStandardOutput()), {}};
}

// A pool of its own per extraction: concurrent imports must not queue behind
// each other's pages, and a failed page must not leave queued runs behind.
class TesseractPool
{
public:
    TesseractPool() { m_pool.setMaxThreadCount(qMax(1, QThread::idealThreadCount())); }
    ~TesseractPool()
    {
        m_pool.clear();
        m_pool.waitForDone();
    }
    TesseractPool(const TesseractPool&) = delete;
    TesseractPool& operator=(const TesseractPool&) = delete;

    int capacity() const { return m_pool.maxThreadCount(); }

    QFuture<OcrRun> submit(const QString& executable, const QImage& image, const QString& options)
    {
        return QtConcurrent::run(&m_pool, [executable, image, options] {
            return run_tesseract_process(executable, image, options);
        });
    }

private:
    QThreadPool m_pool;
};

QString take(QFuture<OcrRun>& future)
{
    const OcrRun run = future.result();
    if (!run.error.isEmpty())
        throw UserError(run.error);
    return run.text;
}

// ---- Page image variants -----------------------------------------------------------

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
            const int sum = up[x - 1] + up[x] + up[x + 1] + mid[x - 1] + 5 * mid[x] + mid[x + 1] + down[x - 1] +
                            down[x] + down[x + 1];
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

// ---- Offline OCR of a whole document ------------------------------------------------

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

std::vector<double> _one_image_densities(const QString& path, int page_count)
{
    std::vector<double> densities(size_t(qMax(0, page_count)), 0.0);
    try {
        const auto pdf = open_with_qpdf(path, nullptr);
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

// Pages are rendered one at a time on this thread (a Poppler document is not
// shared between threads); their Tesseract runs go to the pool, with only as
// many pages in flight as keep every core busy.
//
// Without a judge every image variant of a page is read and the text with the
// most dates and amounts kept. With one, a page's first variant is read
// first, and the other variants only when that reading does not chain with
// its balances; they are then read a pool's worth at a time, stopping at the
// first reading whose every row chains.
QString ocr_document(const Poppler::Document& document, const std::vector<double>& densities, double default_dpi,
                     const OcrOptions& options, const StatusCallback& status_callback)
{
    const QString executable = current_engine();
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
            texts.append(_repair_digit_groups(take(run)));
        return texts.at(_best_ocr_variant(texts));
    };

    auto choose_by_balance = [&](PageInFlight& page) {
        const QString previous = page_texts.isEmpty() ? QString() : page_texts.last();
        QString kept;
        ReadingRank kept_rank;
        auto consider = [&](QFuture<OcrRun>& run) {
            const QString text = _repair_digit_groups(take(run));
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
        report(status_callback, ocr_page_status(int(page_texts.size()) + 1, page_count));
        PageInFlight page = std::move(in_flight.front());
        in_flight.pop_front();
        pending_runs -= int(page.runs.size());
        QString kept = options.judge ? choose_by_balance(page) : choose_by_tokens(page);
        if (_ocr_token_count(kept) < 3) {
            // Almost nothing found: the page may be sparse rather than one block.
            if (options.tesseract_runs)
                ++*options.tesseract_runs;
            const OcrRun sparse = run_tesseract_process(executable, page.plain, SPARSE_PASS);
            if (!sparse.error.isEmpty())
                throw UserError(sparse.error);
            const QString sparse_text = _repair_digit_groups(sparse.text);
            if (code_points(sparse_text) > code_points(kept) ||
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
        page.plain = _deskewed(render_page(document, i, render_dpi(document, i, densities[size_t(i)], default_dpi)));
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

} // namespace

const int MAX_TESSERACT_OCR_PAGES = read_max_ocr_pages();

namespace {
std::atomic<int> g_max_ocr_pages{-1}; // -1: MAX_TESSERACT_OCR_PAGES
thread_local int t_max_ocr_pages = -1; // -1: no OcrPageLimit on this thread
} // namespace

int _max_tesseract_ocr_pages()
{
    if (t_max_ocr_pages >= 0)
        return t_max_ocr_pages;
    const int set = g_max_ocr_pages.load();
    return set >= 0 ? set : MAX_TESSERACT_OCR_PAGES;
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

int pdf_page_count(const QString& pdf_path, const std::optional<QString>& password)
{
    const UnlockResult unlocked = _unlock_pdf_for_extraction(pdf_path, password);
    const TemporaryPdfCopy copy(unlocked.temporary_path);
    if (const auto document = open_with_poppler(unlocked.extraction_path))
        return document->numPages();
    return primary_text_layer(unlocked.extraction_path).page_count;
}

void _set_max_tesseract_ocr_pages(int pages)
{
    g_max_ocr_pages.store(pages);
}

namespace {

#ifdef Q_OS_LINUX
const QLatin1StringView OWN_DESCRIPTOR_PREFIX("/proc/self/fd/");
#endif

} // namespace

TemporaryPdfCopy::~TemporaryPdfCopy()
{
    if (m_path.isEmpty())
        return;
#ifdef Q_OS_LINUX
    if (m_path.startsWith(OWN_DESCRIPTOR_PREFIX)) {
        close(m_path.mid(OWN_DESCRIPTOR_PREFIX.size()).toInt());
        return;
    }
#endif
    QFile::remove(m_path); // a copy that cannot be deleted is left to the system
}

QString _pdf_file_name(const QString& path)
{
#ifdef Q_OS_LINUX
    if (path.startsWith(OWN_DESCRIPTOR_PREFIX))
        return QStringLiteral("harrowell_unlocked_%1.pdf").arg(path.mid(OWN_DESCRIPTOR_PREFIX.size()));
#endif
    return QFileInfo(path).fileName();
}

QString _unlock_suffix(const UnlockResult& unlocked)
{
    if (unlocked.temporary_path.isEmpty() || unlocked.unlock_label.isEmpty())
        return {};
    return QStringLiteral(" (%1)").arg(unlocked.unlock_label);
}

UnlockResult _unlock_pdf_for_extraction(const QString& pdf_path, const std::optional<QString>& password)
{
    // qpdf would spin on a device and block on a pipe.
    check_input_file(pdf_path, PDF_INPUT_LIMIT);
    if (const QFileInfo info(pdf_path); info.isFile() && info.size() == 0)
        throw UserError(QStringLiteral("This file could not be read as a PDF (the file is empty)."));
    bool encrypted = false;
    try {
        encrypted = open_with_qpdf(pdf_path, nullptr)->isEncrypted();
    } catch (const QPDFExc& error) {
        if (error.getErrorCode() != qpdf_e_password)
            throw_not_readable(error.what());
        encrypted = true;
    } catch (const std::exception& error) {
        throw_not_readable(error.what());
    }
    if (!encrypted)
        return {pdf_path, {}, {}};

    const QStringList candidates =
        password ? QStringList{*password} : QStringList{QString(), QStringLiteral(" ")};
    std::unique_ptr<QPDF> opened;
    for (const QString& candidate : candidates) {
        try {
            opened = open_with_qpdf(pdf_path, candidate.toUtf8().constData());
            break;
        } catch (const std::exception&) {
            // A failed attempt only means this password is not the one.
        }
    }
    if (!opened) {
        if (!password)
            throw PdfPasswordRequired(QStringLiteral("This PDF is protected with an opening password."));
        throw UserError(QStringLiteral("Incorrect PDF password. Please check the password and try again."));
    }

    QByteArray decrypted;
    try {
        QPDFWriter writer(*opened);
        writer.setOutputMemory();
        writer.setPreserveEncryption(false);
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        decrypted = QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                               static_cast<qsizetype>(buffer->getSize()));
    } catch (const std::exception& error) {
        throw_not_readable(error.what());
    }

    const QString label = password ? QStringLiteral("password-unlocked") : QStringLiteral("auto-unlocked");
#ifdef Q_OS_LINUX
    // The copy holds the statement in the clear. It lives in an anonymous
    // memory file reached only through this process's descriptor: it is
    // never on disk, and no signal, not even SIGKILL, can leave it behind.
    const int descriptor = memfd_create("corvane-unlocked-pdf", MFD_CLOEXEC);
    if (descriptor < 0)
        throw UserError(QStringLiteral("The unlocked copy of this PDF could not be written: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
    const QString descriptor_path = OWN_DESCRIPTOR_PREFIX + QString::number(descriptor);
    TemporaryPdfCopy memory_guard(descriptor_path);
    for (qsizetype written = 0; written < decrypted.size();) {
        const ssize_t n = ::write(descriptor, decrypted.constData() + written, size_t(decrypted.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw UserError(QStringLiteral("The unlocked copy of this PDF could not be written: %1")
                                .arg(QString::fromLocal8Bit(std::strerror(errno))));
        written += n;
    }
    memory_guard.release();
    return {descriptor_path, descriptor_path, label};
#else
    // The copy holds the statement in the clear: owner-only, and deleted by
    // the caller on every way out.
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("harrowell_unlocked_XXXXXX.pdf")));
    file.setAutoRemove(false);
    if (!file.open())
        throw UserError(QStringLiteral("The unlocked copy of this PDF could not be written: %1").arg(file.errorString()));
    TemporaryPdfCopy guard(file.fileName());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(decrypted) != decrypted.size() || !file.flush())
        throw UserError(QStringLiteral("The unlocked copy of this PDF could not be written: %1").arg(file.errorString()));
    file.close();
    guard.release();
    return {file.fileName(), file.fileName(), label};
#endif
}

QString _repair_digit_groups(const QString& text)
{
    // A run of digit groups joined by commas, where one blank may follow a
    // comma, ending in two decimals. Nothing glued to either end: a figure
    // that is part of a longer one is not a figure of its own.
    static const QRegularExpression candidate =
        _compile(u"(?<![\\d.,])\\d{1,3}(?:, ?\\d{2,3})+\\.\\d{2}(?!\\d)(?![.,]\\d)");
    static const QRegularExpression indian = _compile(u"^\\d{1,2}(?:,\\d{2})*,\\d{3}\\.\\d{2}$");
    static const QRegularExpression international = _compile(u"^\\d{1,3}(?:,\\d{3})+\\.\\d{2}$");
    QString out;
    qsizetype copied = 0;
    for (auto it = candidate.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString figure = m.captured(0);
        if (!figure.contains(QLatin1String(", ")))
            continue;
        QString joined = figure;
        joined.remove(QLatin1Char(' '));
        // Only a figure that is well grouped once joined was one figure: two
        // amounts side by side never join into a valid grouping this way.
        if (!indian.match(joined).hasMatch() && !international.match(joined).hasMatch())
            continue;
        out += QStringView(text).mid(copied, m.capturedStart() - copied);
        out += joined;
        copied = m.capturedEnd();
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

int _ocr_token_count(const QString& text)
{
    static const QRegularExpression token = _compile(
        QStringLiteral("%1|(?:%2)").arg(SEPARATED_DATE_TOKEN.toString(), DECIMAL_AMOUNT_PATTERN.pattern()));
    int count = 0;
    for (auto it = token.globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count;
}

int _plain_amount_count(const QString& text)
{
    static const QRegularExpression amount = _compile(u"\\d[\\d,]*\\.\\d{2}");
    int count = 0;
    for (auto it = amount.globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count;
}

OcrScore _score_ocr_text(const QString& text)
{
    static const QRegularExpression date = _compile(QStringLiteral("%1|%2|%3").arg(
        SEPARATED_DATE_TOKEN.toString(), SBI_DATE_TOKEN.toString(), TEXT_MONTH_DATE_TOKEN.toString()));
    int dates = 0;
    for (auto it = date.globalMatch(text); it.hasNext(); it.next())
        ++dates;
    const int amounts = _plain_amount_count(text);
    return {dates + amounts, amounts, int(code_points(text))};
}

bool _ocr_text_is_usable(const QString& text)
{
    const QString stripped = text.trimmed();
    return !stripped.isEmpty() && (_ocr_token_count(stripped) >= 3 || code_points(stripped) >= 120);
}

qsizetype _best_ocr_variant(const QStringList& texts)
{
    qsizetype best = 0;
    OcrScore best_score; // (-1, -1, -1): the first text is always taken
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const OcrScore score = _score_ocr_text(texts[i]);
        if (score > best_score) {
            best_score = score;
            best = i;
        }
    }
    return best;
}

QList<QImage> _dark_scan_variants(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const QImage thumb = grey.scaled(qMax(1, grey.width() / 8), qMax(1, grey.height() / 8), Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation);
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

const QString ADAPTIVE_THRESHOLD_PASS =
    QStringLiteral("--psm 6 -c preserve_interword_spaces=1 -c thresholding_method=2");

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
                                                     qMax(1, int(level.height() * factor)), Qt::IgnoreAspectRatio,
                                                     Qt::SmoothTransformation)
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

QString _tesseract_missing_message()
{
#ifdef Q_OS_WIN
    // setup_ocr.ps1 ships beside the program on Windows.
    return QStringLiteral("This PDF is scanned/image-based and needs Tesseract OCR. Run setup_ocr.ps1, "
                          "or install Tesseract OCR, then restart the application.");
#else
    return QStringLiteral("This PDF is scanned/image-based and needs Tesseract OCR. Install Tesseract OCR "
                          "(the packages tesseract-ocr and tesseract-ocr-eng), then restart the application.");
#endif
}

QString _find_tesseract()
{
    const QString program_folder =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    auto windows_folder = [](const char* variable, const char* fallback) {
        const QString value = qEnvironmentVariable(variable).trimmed();
        return value.isEmpty() ? QString::fromLatin1(fallback) : value;
    };
    // A bundled engine beside the program wins over an installed one. The
    // executable and the program's own modules share one folder here.
    const QStringList candidates{
        QDir(program_folder).filePath(QStringLiteral("Tesseract-OCR/tesseract.exe")),
        QStandardPaths::findExecutable(QStringLiteral("tesseract")),
        QDir(windows_folder("PROGRAMFILES", "C:\\Program Files")).filePath(QStringLiteral("Tesseract-OCR/tesseract.exe")),
        QDir(windows_folder("PROGRAMFILES(X86)", "C:\\Program Files (x86)"))
            .filePath(QStringLiteral("Tesseract-OCR/tesseract.exe")),
    };
    for (const QString& candidate : candidates) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isFile())
            return QFileInfo(candidate).absoluteFilePath();
    }
    return {};
}

void _use_tesseract(const QString& executable)
{
    const QString resolved = QFileInfo(executable).canonicalFilePath();
    const QString tessdata = QFileInfo(resolved.isEmpty() ? executable : resolved).dir().filePath(QStringLiteral("tessdata"));
    const QMutexLocker lock(&engine_mutex());
    if (QFileInfo(tessdata).isDir() && qEnvironmentVariable("TESSDATA_PREFIX") != tessdata)
        qputenv("TESSDATA_PREFIX", QFile::encodeName(tessdata));
    engine_path() = executable;
}

QString _run_tesseract(const QImage& image, const QString& options)
{
    const OcrRun run = run_tesseract_process(current_engine(), image, options);
    if (!run.error.isEmpty())
        throw UserError(run.error);
    return run.text;
}

QStringList _run_tesseract_batch(const QList<QImage>& images, const QString& options)
{
    const QString executable = current_engine();
    TesseractPool pool;
    std::vector<QFuture<OcrRun>> runs;
    for (const QImage& image : images)
        runs.push_back(pool.submit(executable, image, options));
    QStringList texts;
    for (QFuture<OcrRun>& run : runs)
        texts.append(take(run));
    return texts;
}

PdfText extract_pdf_text(const QString& pdf_path, bool use_ocr, const std::optional<QString>& password,
                         bool force_ocr, const StatusCallback& status_callback)
{
    return _extract_pdf_text(pdf_path, use_ocr, password, force_ocr, status_callback, {});
}

PdfText _extract_pdf_text(const QString& pdf_path, bool use_ocr, const std::optional<QString>& password,
                          bool force_ocr, const StatusCallback& status_callback, const OcrOptions& options)
{
    const UnlockResult unlocked = _unlock_pdf_for_extraction(pdf_path, password);
    const TemporaryPdfCopy copy(unlocked.temporary_path);
    const QString& path = unlocked.extraction_path;
    const QString suffix = _unlock_suffix(unlocked);
    auto labelled = [&](const QString& text, const QString& label) { return PdfText{text, label + suffix}; };

    TextLayer layer = primary_text_layer(path);
    if (layer.text.trimmed().isEmpty() && QFileInfo(path).size() < SECONDARY_EXTRACTOR_LIMIT)
        layer = secondary_text_layer(path);
    const QString stripped = layer.text.trimmed();
    if (!use_ocr || (code_points(stripped) >= TEXT_LAYER_SUFFICIENT && !force_ocr))
        return labelled(layer.text, QStringLiteral("PDF text"));

    auto try_ocr_space = [&](const QString& label) -> std::optional<PdfText> {
        report(status_callback, OCR_SPACE_STATUS);
        const QString text = _extract_ocr_space_text_from_path(path);
        if (_ocr_text_is_usable(text))
            return labelled(text, label);
        return std::nullopt;
    };
    const QString skipped_label = QStringLiteral("OCR.space API after offline OCR skipped");
    const int max_ocr_pages = _max_tesseract_ocr_pages();
    const QString too_many_pages = QStringLiteral("OCR skipped: more than %1 pages").arg(max_ocr_pages);
    const QString not_accepting = QStringLiteral("Scanned Dark PDF Not Accepting");

    if (layer.page_count > max_ocr_pages) {
        if (auto result = try_ocr_space(skipped_label))
            return *result;
        if (stripped.isEmpty())
            return labelled({}, not_accepting);
        if (force_ocr)
            return labelled({}, too_many_pages);
        return labelled(layer.text, QStringLiteral("PDF text"));
    }

    // The renderer and the Tesseract interface are always part of this build,
    // so the "offline OCR unavailable" route never applies.
    const QString engine = _find_tesseract();
    if (engine.isEmpty()) {
        if (auto result = try_ocr_space(QStringLiteral("OCR.space API after Tesseract unavailable")))
            return *result;
        throw UserError(_tesseract_missing_message());
    }
    _use_tesseract(engine);

    const auto document = open_with_poppler(path);
    // A file with no page holds no statement: say so rather than read nothing.
    if (document && document->numPages() == 0 && layer.page_count == 0)
        throw UserError(QStringLiteral("This PDF has no pages."));
    const int ocr_pages = document && document->numPages() > 0 ? document->numPages() : layer.page_count;
    if (ocr_pages > max_ocr_pages) {
        if (auto result = try_ocr_space(skipped_label))
            return *result;
        return labelled({}, stripped.isEmpty() ? not_accepting : too_many_pages);
    }
    if (!document && ocr_pages > 0)
        throw UserError(QStringLiteral("This PDF could not be rendered for OCR."));

    const double default_dpi = 72.0 * (ocr_pages > 20 ? 2.5 : 3.0);
    const QString text =
        document ? ocr_document(*document, _one_image_densities(path, document->numPages()), default_dpi, options,
                                status_callback)
                 : QString();
    if (!_ocr_text_is_usable(text)) {
        if (auto result = try_ocr_space(QStringLiteral("OCR.space API after offline OCR weak")))
            return *result;
    }
    return labelled(text, QStringLiteral("OCR"));
}

} // namespace bank_parser
