// The text of a PDF: its text layer when that holds enough, otherwise
// offline OCR (Tesseract) of its pages, with OCR.space as the fallback when
// a scan has too many pages, no engine is installed or the reading is weak.
#include "internal.h"

#include <poppler-qt6.h>

#include <QFileInfo>

namespace document_text {

namespace {

constexpr qsizetype TEXT_LAYER_SUFFICIENT = 80;
constexpr qint64 SECONDARY_EXTRACTOR_LIMIT = 20971520;
const QString OCR_SPACE_STATUS = QStringLiteral("Offline OCR finished. OCR.space API using.");

} // namespace

void _report(const StatusCallback& callback, const QString& message)
{
    if (!callback)
        return;
    try {
        callback(message);
    } catch (...) {
    }
}

OcrSettings ocr_settings_from_environment()
{
    OcrSettings settings;
    settings.ocr_space = _ocr_space_settings_from_environment();
    settings.max_ocr_pages = _max_ocr_pages_from_environment();
    settings.tesseract = _find_tesseract();
    return settings;
}

PdfText extract_pdf_text(const OcrSettings& settings, const QString& pdf_path, bool use_ocr,
                         const std::optional<QString>& password, bool force_ocr,
                         const StatusCallback& status_callback)
{
    return _extract_pdf_text(settings, pdf_path, use_ocr, password, force_ocr, status_callback, {});
}

PdfText extract_pdf_text(const QString& pdf_path, bool use_ocr, const std::optional<QString>& password,
                         bool force_ocr, const StatusCallback& status_callback)
{
    return _extract_pdf_text(pdf_path, use_ocr, password, force_ocr, status_callback, {});
}

PdfText _extract_pdf_text(const QString& pdf_path, bool use_ocr, const std::optional<QString>& password,
                          bool force_ocr, const StatusCallback& status_callback, const OcrOptions& options)
{
    // Without OCR no setting is used, so none is read (nor the key store asked).
    return _extract_pdf_text(use_ocr ? ocr_settings_from_environment() : OcrSettings(), pdf_path, use_ocr,
                             password, force_ocr, status_callback, options);
}

PdfText extract_pdf_text(const OcrSettings& settings, const PdfDocument& document, bool use_ocr,
                         bool force_ocr, const StatusCallback& status_callback)
{
    return _extract_pdf_text(settings, document, use_ocr, force_ocr, status_callback, {});
}

PdfText _extract_pdf_text(const OcrSettings& settings, const QString& pdf_path, bool use_ocr,
                          const std::optional<QString>& password, bool force_ocr,
                          const StatusCallback& status_callback, const OcrOptions& options)
{
    return _extract_pdf_text(settings, *PdfDocument::open(pdf_path, password), use_ocr, force_ocr,
                             status_callback, options);
}

PdfText _extract_pdf_text(const OcrSettings& settings, const PdfDocument& pdf, bool use_ocr, bool force_ocr,
                          const StatusCallback& status_callback, const OcrOptions& options)
{
    const QString& path = pdf.readable_path();
    auto read_as = [&](const QString& text, core::TextRoute route,
                       core::OcrSpaceCause cause = core::OcrSpaceCause::Direct) {
        PdfText read{text, {}};
        read.reading.text = route;
        read.reading.ocr_space_cause = cause;
        read.reading.unlocked = pdf.unlocked();
        return read;
    };

    TextLayer layer = _primary_text_layer(path);
    if (layer.text.trimmed().isEmpty() && QFileInfo(path).size() < SECONDARY_EXTRACTOR_LIMIT)
        layer = _secondary_text_layer(path);
    const QString stripped = layer.text.trimmed();
    if (!use_ocr || (_code_points(stripped) >= TEXT_LAYER_SUFFICIENT && !force_ocr))
        return read_as(layer.text, core::TextRoute::TextLayer);

    auto try_ocr_space = [&](core::OcrSpaceCause cause) -> std::optional<PdfText> {
        _report(status_callback, OCR_SPACE_STATUS);
        const QString text = _extract_ocr_space_text_from_path(settings.ocr_space, path);
        if (_ocr_text_is_usable(text))
            return read_as(text, core::TextRoute::OcrSpace, cause);
        return std::nullopt;
    };
    const int max_ocr_pages = _max_tesseract_ocr_pages(settings);
    // Nothing read: the scan has more pages than offline OCR reads unasked.
    auto over_page_limit = [&]() {
        PdfText read = read_as({}, core::TextRoute::OverOcrPageLimit);
        read.reading.has_text_layer = !stripped.isEmpty();
        read.reading.ocr_page_limit = max_ocr_pages;
        return read;
    };

    if (layer.page_count > max_ocr_pages) {
        if (auto result = try_ocr_space(core::OcrSpaceCause::OfflineSkipped))
            return *result;
        if (stripped.isEmpty() || force_ocr)
            return over_page_limit();
        return read_as(layer.text, core::TextRoute::TextLayer);
    }

    // The renderer and the Tesseract interface are always part of this build,
    // so the "offline OCR unavailable" route never applies.
    if (settings.tesseract.isEmpty()) {
        if (auto result = try_ocr_space(core::OcrSpaceCause::TesseractUnavailable))
            return *result;
        throw UserError(_tesseract_missing_message());
    }

    const auto document = _open_with_poppler(path);
    // A file with no page holds no statement: say so rather than read nothing.
    if (document && document->numPages() == 0 && layer.page_count == 0)
        throw UserError(QStringLiteral("This PDF has no pages."));
    const int ocr_pages = document && document->numPages() > 0 ? document->numPages() : layer.page_count;
    if (ocr_pages > max_ocr_pages) {
        if (auto result = try_ocr_space(core::OcrSpaceCause::OfflineSkipped))
            return *result;
        return over_page_limit();
    }
    if (!document && ocr_pages > 0)
        throw UserError(QStringLiteral("This PDF could not be rendered for OCR."));

    const double default_dpi = 72.0 * (ocr_pages > 20 ? 2.5 : 3.0);
    const QString text = document ? _ocr_document(settings.tesseract, *document,
                                                  _one_image_densities(path, document->numPages()),
                                                  default_dpi, options, status_callback)
                                  : QString();
    if (!_ocr_text_is_usable(text)) {
        if (auto result = try_ocr_space(core::OcrSpaceCause::OfflineWeak))
            return *result;
    }
    return read_as(text, core::TextRoute::OfflineOcr);
}

} // namespace document_text
