// A PDF opened once for every step that reads it.
#pragma once

#include "core/reading.h"

#include <QString>
#include <memory>
#include <optional>

namespace document_text {

class TemporaryPdfCopy;

// A statement or invoice PDF unlocked once (silently, or with the user's
// password) into a copy that lives as long as this object. The text layer,
// the ruled tables, offline OCR, OCR.space, the scanned-table reading, the
// page count and the page images all read it, so a locked file reads exactly
// as the same file open, and is decrypted once.
class PdfDocument
{
  public:
    // Throws PdfPasswordRequired when the file needs a password and none was
    // given (the silent ones failed), UserError for a wrong password or a
    // file that is not a readable PDF.
    static std::shared_ptr<const PdfDocument> open(const QString& path,
                                                   const std::optional<QString>& password = std::nullopt);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // The file as the user named it.
    const QString& path() const { return m_path; }
    // Where its content is read: the unlocked copy, or the file itself.
    const QString& readable_path() const { return m_readable_path; }
    core::Unlocked unlocked() const { return m_unlocked; }
    // The password that was given to open it (none when none was needed or given).
    const std::optional<QString>& password() const { return m_password; }

  private:
    PdfDocument() = default;
    QString m_path;
    QString m_readable_path;
    std::unique_ptr<TemporaryPdfCopy> m_copy;
    core::Unlocked m_unlocked = core::Unlocked::No;
    std::optional<QString> m_password;
};

using SharedPdf = std::shared_ptr<const PdfDocument>;

} // namespace document_text
