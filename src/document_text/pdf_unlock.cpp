// Unlocking a PDF with qpdf: whether it is encrypted, the silent passwords
// and the user's, and the decrypted copy the readers work from. qpdf also
// opens files for the text layer's repair and the page image densities.
#include "internal.h"

#include "core/input_file.h"

#include <poppler-qt6.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace document_text {

[[noreturn]] void _throw_not_readable(const char* detail)
{
    throw UserError(
        QStringLiteral("This file could not be read as a PDF (%1).").arg(QString::fromUtf8(detail)));
}

std::unique_ptr<QPDF> _open_with_qpdf(const QString& path, const char* password)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processFile(QFile::encodeName(path).constData(), password);
    return pdf;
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

UnlockResult _unlock_pdf_for_extraction(const QString& pdf_path, const std::optional<QString>& password)
{
    // qpdf would spin on a device and block on a pipe.
    check_input_file(pdf_path, PDF_INPUT_LIMIT);
    if (const QFileInfo info(pdf_path); info.isFile() && info.size() == 0)
        throw UserError(QStringLiteral("This file could not be read as a PDF (the file is empty)."));
    // A file whose trailer keeps a stale /Encrypt entry over content that is
    // not encrypted opens in every viewer: when qpdf refuses it but Poppler
    // reads it without a password, it is read as it stands, and no password
    // is asked for.
    auto opens_without_password = [&pdf_path] { return _open_with_poppler(pdf_path) != nullptr; };
    bool encrypted = false;
    try {
        encrypted = _open_with_qpdf(pdf_path, nullptr)->isEncrypted();
    } catch (const QPDFExc& error) {
        if (error.getErrorCode() != qpdf_e_password) {
            if (opens_without_password())
                return {pdf_path, {}};
            _throw_not_readable(error.what());
        }
        encrypted = true;
    } catch (const std::exception& error) {
        if (opens_without_password())
            return {pdf_path, {}};
        _throw_not_readable(error.what());
    }
    if (!encrypted)
        return {pdf_path, {}};

    const QStringList candidates =
        password ? QStringList{*password} : QStringList{QString(), QStringLiteral(" ")};
    std::unique_ptr<QPDF> opened;
    for (const QString& candidate : candidates) {
        try {
            opened = _open_with_qpdf(pdf_path, candidate.toUtf8().constData());
            break;
        } catch (const std::exception&) {
            // A failed attempt only means this password is not the one.
        }
    }
    if (!opened) {
        if (opens_without_password())
            return {pdf_path, {}};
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
        _throw_not_readable(error.what());
    }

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
        const ssize_t n =
            ::write(descriptor, decrypted.constData() + written, size_t(decrypted.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw UserError(QStringLiteral("The unlocked copy of this PDF could not be written: %1")
                                .arg(QString::fromLocal8Bit(std::strerror(errno))));
        written += n;
    }
    memory_guard.release();
    return {descriptor_path, descriptor_path};
#else
    // The copy holds the statement in the clear: owner-only, and deleted by
    // the caller on every way out.
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("harrowell_unlocked_XXXXXX.pdf")));
    file.setAutoRemove(false);
    if (!file.open())
        throw UserError(
            QStringLiteral("The unlocked copy of this PDF could not be written: %1").arg(file.errorString()));
    TemporaryPdfCopy guard(file.fileName());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(decrypted) != decrypted.size() || !file.flush())
        throw UserError(
            QStringLiteral("The unlocked copy of this PDF could not be written: %1").arg(file.errorString()));
    file.close();
    guard.release();
    return {file.fileName(), file.fileName()};
#endif
}

std::shared_ptr<const PdfDocument> PdfDocument::open(const QString& path,
                                                     const std::optional<QString>& password)
{
    UnlockResult unlocked = _unlock_pdf_for_extraction(path, password);
    std::shared_ptr<PdfDocument> document(new PdfDocument);
    document->m_copy = std::make_unique<TemporaryPdfCopy>(unlocked.temporary_path);
    document->m_path = path;
    document->m_readable_path = unlocked.extraction_path;
    document->m_password = password;
    if (!unlocked.temporary_path.isEmpty())
        document->m_unlocked = password ? core::Unlocked::WithPassword : core::Unlocked::Silently;
    return document;
}

PdfDocument::~PdfDocument() = default;

} // namespace document_text
