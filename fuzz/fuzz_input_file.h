// The fuzzed bytes as a file, for readers that take a path. One file per
// process and suffix, rewritten for each input; kept in /dev/shm when there is
// one so that millions of inputs do not wear the disk.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>

#include <cstdint>
#include <cstdlib>

inline QString fuzz_input_file(const uint8_t* data, size_t size, const QString& suffix)
{
    static QHash<QString, QString> paths;
    QString& path = paths[suffix];
    if (path.isEmpty()) {
        const QString dir =
            QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        path = QStringLiteral("%1/corvane-fuzz-%2%3")
                   .arg(dir)
                   .arg(QCoreApplication::applicationPid())
                   .arg(suffix);
        std::atexit([] {
            for (const QString& file : std::as_const(paths))
                QFile::remove(file);
        });
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size))
        std::abort(); // a full disk is not a finding; stop loudly rather than fuzz nothing
    return path;
}
