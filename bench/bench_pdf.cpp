// Statement PDF benchmarks, run on demand:
//   bench_pdf text   a 100-page text statement through parse_pdf, against
//                    `pdftotext -layout` on the same file; peak memory of parse_pdf
//   bench_pdf ocr    a dark three-page scan (seven variants per page) through
//                    extract_pdf_text, against the same Tesseract runs made one
//                    after another
//   bench_pdf scan   a light office scan of a 40-row, two-page statement:
//                    readings chosen by their running balances (stopping at
//                    the first that chains) against every variant read and
//                    the most dates and amounts kept; Tesseract runs and time
//                    per page of each, side by side
#include "bank_parser/internal.h"
#include "document_text/internal.h"
#include "pdf_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <poppler-qt6.h>
#include <sys/resource.h>

namespace {

double seconds_of(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

double best_of(int runs, const std::function<void()>& work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, seconds_of(work));
    return best;
}

// Child mode: one parse_pdf, then its peak resident size.
int parse_once(const QString& path)
{
    const bank_parser::PdfStatement result = bank_parser::parse_pdf(path);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%zu %ld %s\n", result.rows.size(), usage.ru_maxrss, qPrintable(result.method()));
    return 0;
}

int bench_text(const QString& self)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("statement100.pdf"));
    const pdf_fixtures::Statement statement = pdf_fixtures::generic_statement(100, 8);
    if (!pdf_fixtures::write_text_pdf(file, statement.pages))
        return 1;
    if (const QString keep = qEnvironmentVariable("CORVANE_BENCH_KEEP"); !keep.isEmpty())
        QFile::copy(file, QDir(keep).filePath(QStringLiteral("statement100.pdf")));
    const double ours = best_of(3, [&] {
        QProcess child;
        child.start(self, {QStringLiteral("--parse-once"), file});
        child.waitForFinished(-1);
    });
    QProcess child;
    child.start(self, {QStringLiteral("--parse-once"), file});
    child.waitForFinished(-1);
    const QStringList report =
        QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    const double reference = best_of(3, [&] {
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"),
                        {QStringLiteral("-layout"), file, dir.filePath(QStringLiteral("out.txt"))});
        pdftotext.waitForFinished(-1);
    });
    std::printf("100-page text statement: %s rows (expected %zu), method %s\n", qPrintable(report.value(0)),
                statement.rows.size(), qPrintable(report.mid(2).join(QLatin1Char(' '))));
    std::printf("  parse_pdf (whole process) %.3f s, pdftotext -layout %.3f s, ratio %.2f (limit 2.00)\n",
                ours, reference, ours / reference);
    std::printf("  peak memory of parse_pdf process: %.1f MB (limit 300)\n",
                report.value(1).toDouble() / 1024.0);
    if (report.value(0).toLongLong() != qint64(statement.rows.size())) {
        std::fprintf(stderr, "FAILED: parse_pdf read %s of %zu rows\n", qPrintable(report.value(0)),
                     statement.rows.size());
        return 1;
    }
    return 0;
}

int bench_ocr()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dark3.pdf"));
    const pdf_fixtures::Statement statement = pdf_fixtures::generic_statement(3, 8);
    QList<QImage> pages;
    for (const QImage& page : pdf_fixtures::page_images(statement.pages, 216))
        pages.append(pdf_fixtures::darkened(page, unsigned(pages.size() + 1)));
    if (!pdf_fixtures::write_image_pdf(file, pages, 216))
        return 1;

    // The same runs, one after another: render each page, make its variants,
    // recognise them in order.
    const QString tesseract = document_text::_find_tesseract();
    int runs = 0;
    auto one_after_another = [&] {
        runs = 0;
        const auto document = Poppler::Document::load(file);
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        for (int i = 0; i < document->numPages(); ++i) {
            const QImage image = document->page(i)->renderToImage(216, 216);
            for (const QImage& variant : document_text::_dark_scan_variants(image)) {
                document_text::_run_tesseract(tesseract, variant,
                                              QStringLiteral("--psm 6 -c preserve_interword_spaces=1"));
                ++runs;
            }
        }
    };
    // The window's reading of the scan (every variant, no judge), counting
    // its Tesseract runs: the cascade may try passes the loop above does not.
    document_text::PdfText result;
    int our_runs = 0;
    document_text::OcrOptions options;
    options.tesseract_runs = &our_runs;
    auto extraction = [&] {
        our_runs = 0;
        result = document_text::_extract_pdf_text(file, true, std::nullopt, false, {}, options);
    };
    // Best of two each, alternating: the machine is shared and its load moves.
    double sequential = 1e300;
    double parallel = 1e300;
    for (int round = 0; round < 2; ++round) {
        sequential = std::min(sequential, seconds_of(one_after_another));
        parallel = std::min(parallel, seconds_of(extraction));
    }
    const auto rows = bank_parser::parse_statement_text(result.text);
    std::printf("dark three-page scan: %d Tesseract runs one after another, %d in the extraction, method %s, "
                "%zu rows (expected %zu)\n",
                runs, our_runs, qPrintable(result.method()), rows.size(), statement.rows.size());
    // Time per run, so that a cascade that tries more passes than the loop is
    // compared on the same work.
    const double ratio = (parallel / std::max(our_runs, 1)) / (sequential / std::max(runs, 1));
    std::printf(
        "  extract_pdf_text %.2f s, sequential runs %.2f s, whole-time ratio %.2f, per-run ratio %.2f "
        "(limit 0.65), %d cores\n",
        parallel, sequential, parallel / sequential, ratio, QThread::idealThreadCount());
    if (rows.size() != statement.rows.size()) {
        std::fprintf(stderr, "FAILED: the scan read %zu of %zu rows\n", rows.size(), statement.rows.size());
        return 1;
    }
    return 0;
}

// Rows read exactly as drawn, in order: date, sides and balance.
size_t rows_right(const core::Transactions& rows, const core::Transactions& expected)
{
    size_t right = 0;
    for (size_t i = 0; i < rows.size() && i < expected.size(); ++i) {
        if (rows[i].date == expected[i].date && rows[i].debit == expected[i].debit &&
            rows[i].credit == expected[i].credit && rows[i].balance == expected[i].balance)
            ++right;
    }
    return right;
}

int bench_scan()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("light40.pdf"));
    const pdf_fixtures::Statement statement = pdf_fixtures::generic_statement(2, 20);
    QList<QImage> pages;
    for (const QImage& page : pdf_fixtures::page_images(statement.pages, 200))
        pages.append(pdf_fixtures::office_scan(page, 11 + unsigned(pages.size())));
    if (!pdf_fixtures::write_image_pdf(file, pages, 200))
        return 1;
    // tools/bench.sh times OCRmyPDF on the same scan.
    if (const QString keep = qEnvironmentVariable("CORVANE_BENCH_KEEP"); !keep.isEmpty())
        QFile::copy(file, QDir(keep).filePath(QStringLiteral("light40.pdf")));
    const int page_count = int(pages.size());

    struct Cascade
    {
        const char* name;
        bool by_balance;
        int runs = 0;
        double seconds = 1e300;
        size_t rows_right = 0;
    };
    Cascade cascades[] = {{"balance choice, early stop", true}, {"all variants, most tokens", false}};
    auto read = [&](Cascade& cascade) {
        int runs = 0;
        document_text::OcrOptions options;
        options.tesseract_runs = &runs;
        if (cascade.by_balance)
            options.judge = bank_parser::_statement_page_judge(QStringLiteral("light40.pdf"));
        document_text::PdfText text;
        cascade.seconds = std::min(cascade.seconds, seconds_of([&] {
                                       text = document_text::_extract_pdf_text(file, true, std::nullopt,
                                                                               false, {}, options);
                                   }));
        cascade.runs = runs;
        const core::Transactions rows =
            bank_parser::_prepare_transactions(bank_parser::parse_statement_text(text.text));
        cascade.rows_right = rows_right(rows, statement.rows);
    };
    // Alternating rounds, best time of each: the machine is shared and its load moves.
    for (int round = 0; round < 2; ++round) {
        for (Cascade& cascade : cascades)
            read(cascade);
    }
    std::printf("light office scan, 40 rows on %d pages, %d cores:\n", page_count,
                QThread::idealThreadCount());
    for (const Cascade& cascade : cascades)
        std::printf("  %-28s %2d Tesseract runs (%.2f per page, limit 1.50 for the balance choice), "
                    "%.2f s per page, %zu of %zu rows right\n",
                    cascade.name, cascade.runs, double(cascade.runs) / page_count,
                    cascade.seconds / page_count, cascade.rows_right, statement.rows.size());
    std::printf("  time ratio %.2f (limit 0.30)\n", cascades[0].seconds / cascades[1].seconds);
    if (cascades[0].rows_right != statement.rows.size()) {
        std::fprintf(stderr, "FAILED: the balance choice read %zu of %zu rows right\n",
                     cascades[0].rows_right, statement.rows.size());
        return 1;
    }
    return 0;
}

// Two pages photographed with a phone (1.8 degrees, light falling off, JPEG
// 55, 150 dpi), read as the window reads them.
int bench_photo()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("photo24.pdf"));
    const pdf_fixtures::Statement statement = pdf_fixtures::generic_statement(2, 12);
    QList<QImage> pages;
    for (const QImage& page : pdf_fixtures::page_images(statement.pages, 150))
        pages.append(pdf_fixtures::phone_photo(page, 5 + unsigned(pages.size())));
    if (!pdf_fixtures::write_image_pdf(file, pages, 150))
        return 1;
    if (const QString keep = qEnvironmentVariable("CORVANE_BENCH_KEEP"); !keep.isEmpty())
        QFile::copy(file, QDir(keep).filePath(QStringLiteral("photo24.pdf")));
    int runs = 0;
    document_text::OcrOptions options;
    options.tesseract_runs = &runs;
    options.judge = bank_parser::_statement_page_judge(QStringLiteral("photo24.pdf"));
    document_text::PdfText text;
    const double seconds = seconds_of(
        [&] { text = document_text::_extract_pdf_text(file, true, std::nullopt, false, {}, options); });
    const core::Transactions rows =
        bank_parser::_prepare_transactions(bank_parser::parse_statement_text(text.text));
    const size_t right = rows_right(rows, statement.rows);
    std::printf("phone photo, %zu rows on %lld pages: %d Tesseract runs (%.2f per page), %.2f s per page, "
                "%zu of %zu rows right\n",
                statement.rows.size(), static_cast<long long>(pages.size()), runs,
                double(runs) / pages.size(), seconds / pages.size(), right, statement.rows.size());
    if (right != statement.rows.size()) {
        std::fprintf(stderr, "FAILED: the photo read %zu of %zu rows right\n", right, statement.rows.size());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && QByteArray(argv[1]) == "--parse-once") {
        QCoreApplication app(argc, argv);
        return parse_once(QString::fromLocal8Bit(argv[2]));
    }
    QGuiApplication app(argc, argv);
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    int status = 0;
    if (what.isEmpty() || what == QLatin1String("text"))
        status |= bench_text(QCoreApplication::applicationFilePath());
    if (what.isEmpty() || what == QLatin1String("ocr"))
        status |= bench_ocr();
    if (what.isEmpty() || what == QLatin1String("scan"))
        status |= bench_scan();
    if (what.isEmpty() || what == QLatin1String("photo"))
        status |= bench_photo();
    return status;
}
