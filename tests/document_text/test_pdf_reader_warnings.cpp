// The PDF reader's complaints about a damaged file are counted, not written
// out: a hostile file makes Poppler complain once per bad object, which
// streamed to standard error ran to tens of megabytes.
#include "document_text/pdf_text.h"
#include "support/pdf_fixtures.h"

#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

namespace {

// A page whose content stream is `count` operators no PDF reader knows, after
// a text drawn in a font the page does not have: one complaint each.
QByteArray damaged_content(int count)
{
    return "BT /F1 12 Tf 10 10 Td (Hi) Tj ET " + QByteArray("zz ").repeated(count);
}

QMutex messages_mutex;
QStringList messages;

void keep_message(QtMsgType, const QMessageLogContext&, const QString& message)
{
    const QMutexLocker lock(&messages_mutex);
    messages.append(message);
}

qint64 warnings_of_reading(const QString& path)
{
    const qint64 before = document_text::pdf_reader_warning_count();
    document_text::extract_pdf_text(document_text::OcrSettings(), path, false);
    return document_text::pdf_reader_warning_count() - before;
}

} // namespace

class TestPdfReaderWarnings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

  private slots:
    void countedNotWritten();
    void countedOnEveryThread();
    void summaryLine_data();
    void summaryLine();
};

void TestPdfReaderWarnings::countedNotWritten()
{
    const QString path = m_dir.filePath(QStringLiteral("damaged.pdf"));
    QVERIFY(pdf_fixtures::write_pdf_with_content(path, damaged_content(500)));
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keep_message);
    const qint64 counted = warnings_of_reading(path);
    qInstallMessageHandler(previous);
    QVERIFY2(counted >= 500, qPrintable(QString::number(counted)));
    QVERIFY2(messages.filter(QStringLiteral("Unknown operator")).isEmpty(), qPrintable(messages.join('\n')));
    QVERIFY2(messages.filter(QStringLiteral("Error")).isEmpty(), qPrintable(messages.join('\n')));
}

void TestPdfReaderWarnings::countedOnEveryThread()
{
    // Imports and OCR workers read files at once: no complaint is lost or
    // counted twice, whichever thread makes it.
    const QString path = m_dir.filePath(QStringLiteral("damaged_threads.pdf"));
    QVERIFY(pdf_fixtures::write_pdf_with_content(path, damaged_content(300)));
    const qint64 one = warnings_of_reading(path);
    QVERIFY(one >= 300);
    constexpr int readers = 6;
    const qint64 before = document_text::pdf_reader_warning_count();
    QList<QFuture<void>> reads;
    for (int i = 0; i < readers; ++i)
        reads.append(QtConcurrent::run(
            [path] { document_text::extract_pdf_text(document_text::OcrSettings(), path, false); }));
    for (QFuture<void>& read : reads)
        read.waitForFinished();
    QCOMPARE(document_text::pdf_reader_warning_count() - before, readers * one);
}

void TestPdfReaderWarnings::summaryLine_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("line");
    QTest::newRow("none") << qint64(0) << QString();
    QTest::newRow("one") << qint64(1) << "1 warning from the PDF reader was not shown";
    QTest::newRow("many") << qint64(1234567) << "1234567 warnings from the PDF reader were not shown";
}

void TestPdfReaderWarnings::summaryLine()
{
    QFETCH(qint64, count);
    QFETCH(QString, line);
    QCOMPARE(document_text::pdf_reader_warnings_text(count), line);
}

QTEST_MAIN(TestPdfReaderWarnings)
#include "test_pdf_reader_warnings.moc"
