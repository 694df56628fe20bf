#include "core/input_file.h"

#include "core/transaction.h"

#include <QFileInfo>

namespace core {

void check_input_file(const QString& path, qint64 max_bytes)
{
    const QFileInfo info(path);
    if (!info.exists())
        return;
    // QFileInfo counts only regular files (or links to them) as files.
    if (!info.isFile()) {
        throw UserError(info.isDir() ? QStringLiteral("This is a folder, not a statement file.")
                                     : QStringLiteral("This is not a regular file (a device, pipe or socket "
                                                      "cannot be read as a statement)."));
    }
    if (info.size() > max_bytes) {
        throw UserError(QStringLiteral("The file is too large to read as a statement: more than %1 MB.")
                            .arg(max_bytes / (1024 * 1024)));
    }
}

} // namespace core
