#include "core/whole_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace core {

WholeFileSave::WholeFileSave(const QString& path) : m_path(path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        // QSaveFile writes to a link's target; a new file beside the link is
        // renamed over the link itself instead.
        m_beside_link = std::make_unique<QTemporaryFile>(info.absoluteFilePath() + QStringLiteral(".XXXXXX"));
        if (!m_beside_link->open())
            fail(m_beside_link->errorString());
        return;
    }
    m_file = std::make_unique<QSaveFile>(path);
    if (!m_file->open(QIODevice::WriteOnly))
        fail(m_file->errorString());
}

WholeFileSave::~WholeFileSave()
{
    if (m_file && m_file->isOpen())
        m_file->cancelWriting();
}

bool WholeFileSave::fail(const QString& why)
{
    if (m_error.isEmpty())
        m_error = why.isEmpty() ? QStringLiteral("the file could not be written") : why;
    if (m_file && m_file->isOpen())
        m_file->cancelWriting();
    return false;
}

bool WholeFileSave::write(const QByteArray& bytes)
{
    if (!m_error.isEmpty())
        return false;
    QFileDevice* device = m_file ? static_cast<QFileDevice*>(m_file.get()) : m_beside_link.get();
    if (device->write(bytes) != bytes.size())
        return fail(device->errorString());
    return true;
}

bool WholeFileSave::commit(QString* error)
{
    if (m_error.isEmpty())
        m_file ? put_in_place() : rename_over_link();
    if (m_error.isEmpty())
        return true;
    if (error)
        *error = QStringLiteral("%1; the previous copy is kept").arg(m_error);
    return false;
}

void WholeFileSave::put_in_place()
{
    // A write that only reached the buffer fails here on a full disk.
    if (!m_file->flush())
        fail(m_file->errorString());
    else if (!m_file->commit())
        fail(m_file->errorString());
}

void WholeFileSave::rename_over_link()
{
    if (!m_beside_link->flush()) {
        fail(m_beside_link->errorString());
        return;
    }
    m_beside_link->close();
    std::error_code code;
    std::filesystem::rename(m_beside_link->fileName().toStdWString(), m_path.toStdWString(), code);
    if (code)
        fail(QString::fromStdString(code.message()));
    else
        m_beside_link->setAutoRemove(false);
}

bool save_whole_file(const QString& path, const QByteArray& bytes, QString* error)
{
    WholeFileSave file(path);
    file.write(bytes);
    return file.commit(error);
}

std::optional<QByteArray> read_whole_file(const QString& path, qint64 max_bytes, QString* error)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    const auto failed = [&](const QString& why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!file.open(QIODevice::ReadOnly))
        return failed(file.errorString());
    // Asked of the open file, not the name, so that what is measured is what is read.
    if (file.size() > max_bytes)
        return failed(QStringLiteral("larger than the %1 MB a file of this kind may have")
                          .arg(static_cast<double>(max_bytes) / (1024 * 1024), 0, 'f', 0));
    QByteArray bytes = file.read(max_bytes + 1);
    if (bytes.size() > max_bytes)
        return failed(QStringLiteral("larger than the %1 MB a file of this kind may have")
                          .arg(static_cast<double>(max_bytes) / (1024 * 1024), 0, 'f', 0));
    if (file.error() != QFileDevice::NoError)
        return failed(file.errorString());
    return bytes;
}

QString move_damaged_file_aside(const QString& path, QString* error)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = QStringLiteral("%1.damaged-%2").arg(path, stamp);
    // A second damaged copy in the same second keeps the first.
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = QStringLiteral("%1.damaged-%2-%3").arg(path, stamp).arg(n);
    if (!QFile::rename(path, aside)) {
        if (error)
            *error = QFile(path).errorString();
        return {};
    }
    return aside;
}

} // namespace core
