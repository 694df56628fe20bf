// Running Tesseract: finding the engine, one process per page image fed
// through a pipe, and the pool those processes run on.
#include "tesseract_pool.h"
#include "internal.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace document_text {

namespace {

// A Tesseract run that takes longer than this is stuck, not slow.
constexpr int TESSERACT_RUN_TIMEOUT_MS = 10 * 60 * 1000;

// The tessdata folder beside the program (a bundled engine brings its own
// language data), or empty text.
QString tessdata_beside(const QString& executable)
{
    const QString resolved = QFileInfo(executable).canonicalFilePath();
    const QString tessdata =
        QFileInfo(resolved.isEmpty() ? executable : resolved).dir().filePath(QStringLiteral("tessdata"));
    return QFileInfo(tessdata).isDir() ? tessdata : QString();
}

QByteArray encode_for_tesseract(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Speed over size: the bytes only travel through a pipe. Quality 100 is no compression.
    image.save(&buffer, "PNG", 100);
    return bytes;
}

} // namespace

OcrRun _run_tesseract_process(const QString& executable, const QImage& image, const QString& options)
{
    if (executable.isEmpty())
        return {{}, QStringLiteral("Tesseract OCR was not found.")};
    const QByteArray input = encode_for_tesseract(image);
    if (input.isEmpty())
        return {{}, QStringLiteral("A page image could not be prepared for OCR.")};
    QProcess process;
#ifdef Q_OS_LINUX
    // The engine must not outlive an interrupted or killed program: it dies
    // with the thread that started it (which waits for it below), and one
    // started just as the program died ends at once.
    const pid_t parent = getpid();
    process.setChildProcessModifier([parent] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
    });
#endif
    // The engine inherits this program's environment, with two changes of
    // its own; the program's environment itself is never changed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With OpenMP on, one page takes about ten times as long on small machines.
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    if (const QString tessdata = tessdata_beside(executable); !tessdata.isEmpty())
        environment.insert(QStringLiteral("TESSDATA_PREFIX"), tessdata);
    process.setProcessEnvironment(environment);
    QStringList arguments{QStringLiteral("stdin"), QStringLiteral("stdout")};
    arguments += options.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    process.start(executable, arguments);
    if (!process.waitForStarted(-1))
        return {{}, QStringLiteral("Tesseract OCR could not be started: %1").arg(process.errorString())};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(TESSERACT_RUN_TIMEOUT_MS)) {
        process.kill();
        process.waitForFinished(-1);
        return {{}, QStringLiteral("Tesseract OCR did not finish reading a page.")};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString detail =
            QString::fromLocal8Bit(process.readAllStandardError()).trimmed().section(QLatin1Char('\n'), -1);
        return {{},
                QStringLiteral("Tesseract OCR failed on a page image%1")
                    .arg(detail.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + detail)};
    }
    return {QString::fromUtf8(process.readAllStandardOutput()), {}};
}

QString _take(QFuture<OcrRun>& future)
{
    const OcrRun run = future.result();
    if (!run.error.isEmpty())
        throw UserError(run.error);
    return run.text;
}

QString _tesseract_missing_message()
{
#ifdef Q_OS_WIN
    // setup_ocr.ps1 ships beside the program on Windows.
    return QStringLiteral("This PDF is scanned/image-based and needs Tesseract OCR. Run setup_ocr.ps1, "
                          "or install Tesseract OCR, then restart the application.");
#else
    return QStringLiteral(
        "This PDF is scanned/image-based and needs Tesseract OCR. Install Tesseract OCR "
        "(the packages tesseract-ocr and tesseract-ocr-eng), then restart the application.");
#endif
}

QString _find_tesseract()
{
    const QString program_folder =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    auto windows_folder = [](const char* variable, const char* fallback) {
        const QString value = qEnvironmentVariable(variable).trimmed();
        return value.isEmpty() ? QString::fromLatin1(fallback) : value;
    };
    // A bundled engine beside the program wins over an installed one. The
    // executable and the program's own modules share one folder here.
    const QStringList candidates{
        QDir(program_folder).filePath(QStringLiteral("Tesseract-OCR/tesseract.exe")),
        QStandardPaths::findExecutable(QStringLiteral("tesseract")),
        QDir(windows_folder("PROGRAMFILES", "C:\\Program Files"))
            .filePath(QStringLiteral("Tesseract-OCR/tesseract.exe")),
        QDir(windows_folder("PROGRAMFILES(X86)", "C:\\Program Files (x86)"))
            .filePath(QStringLiteral("Tesseract-OCR/tesseract.exe")),
    };
    for (const QString& candidate : candidates) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isFile())
            return QFileInfo(candidate).absoluteFilePath();
    }
    return {};
}

QString _run_tesseract(const QString& executable, const QImage& image, const QString& options)
{
    const OcrRun run = _run_tesseract_process(executable, image, options);
    if (!run.error.isEmpty())
        throw UserError(run.error);
    return run.text;
}

QStringList _run_tesseract_batch(const QString& executable, const QList<QImage>& images,
                                 const QString& options)
{
    TesseractPool pool;
    std::vector<QFuture<OcrRun>> runs;
    for (const QImage& image : images)
        runs.push_back(pool.submit(executable, image, options));
    QStringList texts;
    for (QFuture<OcrRun>& run : runs)
        texts.append(_take(run));
    return texts;
}

} // namespace document_text
