// The Tesseract pool: one engine process per page image, as many at once as
// there are cores. Private to document_text's OCR sources; it stays out of
// internal.h so that the libraries above need not see Qt Concurrent.
#pragma once

#include <QFuture>
#include <QImage>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace document_text {

struct OcrRun
{
    QString text;
    QString error; // empty when the run succeeded
};

// One Tesseract process over `image`; its failure is in the result, not thrown.
OcrRun _run_tesseract_process(const QString& executable, const QImage& image, const QString& options);

// A pool of its own per extraction: concurrent imports must not queue behind
// each other's pages, and a failed page must not leave queued runs behind.
class TesseractPool
{
  public:
    TesseractPool() { m_pool.setMaxThreadCount(qMax(1, QThread::idealThreadCount())); }
    ~TesseractPool()
    {
        m_pool.clear();
        m_pool.waitForDone();
    }
    TesseractPool(const TesseractPool&) = delete;
    TesseractPool& operator=(const TesseractPool&) = delete;

    int capacity() const { return m_pool.maxThreadCount(); }

    QFuture<OcrRun> submit(const QString& executable, const QImage& image, const QString& options)
    {
        return QtConcurrent::run(&m_pool, [executable, image, options] {
            return _run_tesseract_process(executable, image, options);
        });
    }

  private:
    QThreadPool m_pool;
};

// The text of a finished run; throws UserError when the run failed.
QString _take(QFuture<OcrRun>& future);

} // namespace document_text
