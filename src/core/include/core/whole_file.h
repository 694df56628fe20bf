// The program's own files (autosaves, choices, rules, settings, the
// simulator's books), read whole and saved whole: a save replaces the last
// good copy only once the new one is on disk in full, and a file that
// cannot be read is kept aside for the user rather than lost.
#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

class QTemporaryFile;

namespace core {

// A file written in parts and put in place only when every part was written.
// On a full disk QSaveFile::commit() still replaces the old file with what
// it managed to write (down to nothing), so each write and the final flush
// are checked here and the old file stays when any of them failed. A
// symbolic link at the path is replaced by the file, never followed: the
// link's target may be anything, anywhere.
class WholeFileSave
{
  public:
    explicit WholeFileSave(const QString& path);
    ~WholeFileSave();
    WholeFileSave(const WholeFileSave&) = delete;
    WholeFileSave& operator=(const WholeFileSave&) = delete;

    // False once any write failed; later writes do nothing.
    bool write(const QByteArray& bytes);
    // Puts the file in place; false with the user's message in `error` when
    // the file could not be written whole (the previous file is kept).
    bool commit(QString* error);

  private:
    bool fail(const QString& why);
    void put_in_place();
    void rename_over_link();

    QString m_path;
    QString m_error;
    std::unique_ptr<QSaveFile> m_file;
    std::unique_ptr<QTemporaryFile> m_beside_link;
};

// `bytes` saved whole as `path`, in a folder that exists (a folder the user
// did not choose is never made); false with the user's message in `error`
// when the previous file was kept instead.
bool save_whole_file(const QString& path, const QByteArray& bytes, QString* error);

// A file of ours read whole: nothing and no error when there is no file;
// refused with a message naming `max_bytes` when it is larger, before any
// of it is read.
std::optional<QByteArray> read_whole_file(const QString& path, qint64 max_bytes, QString* error);

// Moves a file that cannot be read to "<path>.damaged-<yyyyMMdd-HHmmss>"
// beside it, so that nothing saved later replaces what it held; the new
// path, or empty with `error` when it could not be moved.
QString move_damaged_file_aside(const QString& path, QString* error = nullptr);

} // namespace core
