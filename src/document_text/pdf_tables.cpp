// The geometry of PDF pages for the ruled-table finder: one pass of
// Poppler's text output device per page gives the positioned words, and the
// same pass hands every stroked and filled path to us, from which the
// straight rules and ruled boxes are kept.
#include "document_text/ruled_tables.h"
#include "internal.h"

#include "core/input_file.h"
#include "core/transaction.h"

#include <GfxState.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <TextOutputDev.h>
#include <goo/GooString.h>

#include <QFile>
#include <QThread>

#include <algorithm>
#include <exception>
#include <memory>
#include <thread>

namespace document_text {

namespace {

// Below this many pages per worker, starting a worker costs more than it saves.
constexpr int PAGES_PER_WORKER = 8;

void counted(ErrorCategory, Goffset, const char*)
{
    // Damaged files are expected here; the caller learns of them from the
    // result, and of the complaints from their count.
    _note_pdf_reader_warning();
}

// The text output device, which also receives every painted path.
class GeometryCapture : public TextOutputDev
{
  public:
    GeometryCapture() : TextOutputDev(static_cast<const char*>(nullptr), false, 0.0, false, false) {}

    void startPage(int page_number, GfxState* state, XRef* xref) override
    {
        m_geometry = {};
        TextOutputDev::startPage(page_number, state, xref);
    }

    void stroke(GfxState* state) override { take_path(state, false); }
    void fill(GfxState* state) override { take_path(state, true); }
    void eoFill(GfxState* state) override { take_path(state, true); }

    // The page's geometry, words included, once the page has been displayed.
    PageGeometry take_geometry()
    {
        const std::unique_ptr<TextWordList> words = makeWordList();
        const int count = words ? words->getLength() : 0;
        m_geometry.words.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            const TextWord* word = words->get(i);
            PageWord out;
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            word->getBBox(&x0, &y0, &x1, &y1);
            out.box = QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized();
            const int length = word->getLength();
            // Character edges run along x only for upright words.
            const bool upright = word->getRotation() == 0;
            for (int c = 0; c < length; ++c) {
                const char32_t code = *word->getChar(c);
                const QString unit = QString::fromUcs4(&code, 1);
                out.text += unit;
                if (upright) {
                    for (qsizetype u = 0; u < unit.size(); ++u)
                        out.char_edges.push_back(word->getEdge(c));
                }
            }
            if (upright && length > 0)
                out.char_edges.push_back(x1);
            if (!out.text.trimmed().isEmpty())
                m_geometry.words.push_back(std::move(out));
        }
        return std::move(m_geometry);
    }

  private:
    void take_path(GfxState* state, bool filled)
    {
        const GfxPath* path = state->getPath();
        if (!path)
            return;
        for (int s = 0; s < path->getNumSubpaths(); ++s) {
            if (m_geometry.rules.size() + m_geometry.boxes.size() > size_t(RULED_TABLE_MAX_RULES))
                return; // the finder will not look at this page anyway
            const GfxSubpath* sub = path->getSubpath(s);
            const int n = sub->getNumPoints();
            std::vector<QPointF> points;
            bool curved = false;
            points.reserve(size_t(n));
            for (int i = 0; i < n; ++i) {
                double x = 0, y = 0;
                state->transform(sub->getX(i), sub->getY(i), &x, &y);
                points.emplace_back(x, y);
                curved = curved || sub->getCurve(i);
            }
            if (filled)
                take_filled(points, curved);
            else
                take_stroked(sub, points);
        }
    }

    void take_stroked(const GfxSubpath* sub, const std::vector<QPointF>& points)
    {
        for (size_t i = 1; i < points.size(); ++i) {
            if (!sub->getCurve(int(i)) && !sub->getCurve(int(i - 1)))
                m_geometry.rules.emplace_back(points[i - 1], points[i]);
        }
    }

    // A filled axis-aligned rectangle: a thin one is a rule along its long
    // side, a larger one a ruled box (cell backgrounds drawn as fills).
    void take_filled(const std::vector<QPointF>& points, bool curved)
    {
        if (curved || points.size() < 4 || points.size() > 5)
            return;
        double left = points[0].x(), right = left, top = points[0].y(), bottom = top;
        for (const QPointF& p : points) {
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        constexpr double EPSILON = 0.01;
        for (const QPointF& p : points) {
            const bool on_x = std::fabs(p.x() - left) < EPSILON || std::fabs(p.x() - right) < EPSILON;
            const bool on_y = std::fabs(p.y() - top) < EPSILON || std::fabs(p.y() - bottom) < EPSILON;
            if (!on_x || !on_y)
                return;
        }
        const double width = right - left;
        const double height = bottom - top;
        if (height <= RULE_MAX_THICKNESS && width > height) {
            const double y = (top + bottom) / 2;
            m_geometry.rules.emplace_back(QPointF(left, y), QPointF(right, y));
        } else if (width <= RULE_MAX_THICKNESS && height > width) {
            const double x = (left + right) / 2;
            m_geometry.rules.emplace_back(QPointF(x, top), QPointF(x, bottom));
        } else if (width > RULE_MAX_THICKNESS && height > RULE_MAX_THICKNESS) {
            m_geometry.boxes.emplace_back(QPointF(left, top), QPointF(right, bottom));
        }
    }

    PageGeometry m_geometry;
};

// Pages [first, last], counted from 1, into their places in `pages`.
void read_pages(PDFDoc& document, int first, int last, std::vector<PageTables>& pages)
{
    GeometryCapture device;
    for (int number = first; number <= last; ++number) {
        if (!document.getPage(number))
            continue;
        document.displayPage(&device, number, 72.0, 72.0, 0, false, true, false);
        pages[size_t(number - 1)] = _find_ruled_tables(device.take_geometry());
    }
}

std::unique_ptr<PDFDoc> open_document(const std::string& file_name)
{
    auto document = std::make_unique<PDFDoc>(std::make_unique<GooString>(file_name));
    if (!document->isOk())
        return nullptr;
    return document;
}

} // namespace

std::vector<PageTables> _read_pdf_tables(const QString& pdf_path, const std::optional<QString>& password)
{
    core::check_input_file(pdf_path, core::PDF_INPUT_LIMIT);
    // A locked statement is read from its decrypted copy, unlocked as its
    // text layer is (the user's password, or the silent ones).
    return _read_pdf_tables(*PdfDocument::open(pdf_path, password));
}

std::vector<PageTables> _read_pdf_tables(const PdfDocument& pdf)
{
    const GlobalParamsIniter poppler_globals(counted);
    const std::string file_name = QFile::encodeName(pdf.readable_path()).toStdString();
    std::unique_ptr<PDFDoc> document = open_document(file_name);
    if (!document)
        throw core::UserError(QStringLiteral("This file could not be read as a PDF for its tables."));
    const int count = document->getNumPages();
    std::vector<PageTables> pages(size_t(std::max(0, count)));
    // A long statement is read by several workers, each over a run of pages
    // with a document of its own (a Poppler document is not to be shared
    // between threads); every page keeps its place in the result.
    const int workers = std::clamp(count / PAGES_PER_WORKER, 1, std::max(1, QThread::idealThreadCount()));
    const int share = (count + workers - 1) / workers;
    std::vector<std::thread> threads;
    std::vector<std::exception_ptr> failures(static_cast<size_t>(workers));
    for (int w = 1; w < workers; ++w) {
        threads.emplace_back([&, w] {
            try {
                std::unique_ptr<PDFDoc> own = open_document(file_name);
                if (own)
                    read_pages(*own, w * share + 1, std::min(count, (w + 1) * share), pages);
            } catch (...) {
                failures[size_t(w)] = std::current_exception();
            }
        });
    }
    try {
        read_pages(*document, 1, std::min(count, share), pages);
    } catch (...) {
        failures[0] = std::current_exception();
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
    return pages;
}

} // namespace document_text
