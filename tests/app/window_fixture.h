// What the window tests share: waiting for the workers a window starts, and
// writing the files it is given to import.
#pragma once

#include "app_test_env.h"

#include <QElapsedTimer>
#include <QFile>

// Waits until every worker started so far has posted its last call.
inline bool wait_for_workers(const TestWindow&, QSignalSpy& finished, int count, int timeout_ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (finished.size() < count && timer.elapsed() < timeout_ms)
        finished.wait(200);
    return finished.size() >= count;
}

inline bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
