// Cell-by-cell reading of scanned statement tables, the last fallback for
// scanned files whose page OCR did not parse into reliable rows.
#include "document_text/internal.h"

namespace bank_parser {

// Grid detection and per-cell recognition are not built yet: no text means
// "cannot help", and the driver reports the file as unreadable.
QString _extract_scanned_table_text(const QString& pdf_path, const std::optional<QString>& password)
{
    Q_UNUSED(pdf_path);
    Q_UNUSED(password);
    return {};
}

} // namespace bank_parser
