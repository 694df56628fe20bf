#include "core/reading.h"

namespace core {

namespace {

QString text_label(const Reading& reading)
{
    switch (reading.text) {
    case TextRoute::TextLayer:
        return QStringLiteral("PDF text");
    case TextRoute::OfflineOcr:
        return QStringLiteral("OCR");
    case TextRoute::OcrSpace:
        switch (reading.ocr_space_cause) {
        case OcrSpaceCause::Direct:
            return QStringLiteral("OCR.space API");
        case OcrSpaceCause::OfflineSkipped:
            return QStringLiteral("OCR.space API after offline OCR skipped");
        case OcrSpaceCause::TesseractUnavailable:
            return QStringLiteral("OCR.space API after Tesseract unavailable");
        case OcrSpaceCause::OfflineWeak:
            return QStringLiteral("OCR.space API after offline OCR weak");
        }
        break;
    case TextRoute::OverOcrPageLimit:
        return reading.has_text_layer
                   ? QStringLiteral("OCR skipped: more than %1 pages").arg(reading.ocr_page_limit)
                   : QStringLiteral("Scanned Dark PDF Not Accepting");
    case TextRoute::StatementText:
        return QStringLiteral("Statement text");
    case TextRoute::Sheet:
        return QStringLiteral("Excel statement");
    case TextRoute::ExportCsv:
        return QStringLiteral("CSV export");
    case TextRoute::AiVision:
        return QStringLiteral("AI vision structured extraction");
    }
    return {};
}

} // namespace

QString Reading::label() const
{
    QString label;
    if (rows_from == RowsFrom::PdfTable) {
        label = table;
    } else if (rows_from == RowsFrom::ScannedTable) {
        label = QStringLiteral("OCR table fallback");
    } else {
        label = text_label(*this);
        if (unlocked == Unlocked::Silently)
            label += QStringLiteral(" (auto-unlocked)");
        else if (unlocked == Unlocked::WithPassword)
            label += QStringLiteral(" (password-unlocked)");
        switch (step) {
        case ReadingStep::AsRead:
            break;
        case ReadingStep::Fallback:
            label += QStringLiteral(" fallback");
            break;
        case ReadingStep::Unreadable:
            label += QStringLiteral(" unreadable");
            break;
        case ReadingStep::Unreliable:
            label += QStringLiteral(" unreliable");
            break;
        }
    }
    if (left_for_review)
        label += QStringLiteral(" review");
    return label;
}

} // namespace core
