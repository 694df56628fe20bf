// Text extraction from PDFs: text layers, unlocking, the page limit, the page
// image variants and the Tesseract cascade. Tesseract runs for real, on small
// pages only.
#include "document_text/internal.h"
#include "pdf_fixtures.h"

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace document_text;

class TestPdfText : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanup();

    void ocrTextIsUsable_data();
    void ocrTextIsUsable();
    void scoreOcrText();
    void bestOcrVariant_data();
    void bestOcrVariant();
    void darkScanVariants();
    void skewFound_data();
    void skewFound();
    void unevenLightEvenedOut();
    void findTesseract();

    void textLayerThreshold_data();
    void textLayerThreshold();
    void imageOnlyWithoutOcr();
    void forcedOcr();
    void pageLimit();
    void pageLimitOfTheSettings_data();
    void pageLimitOfTheSettings();
    void unlocking_data();
    void unlocking();
    void unlockedCopyIsPrivate();
    void staleEncryptionEntry();
    void damagedFiles_data();
    void damagedFiles();
    void missingTesseract();

  private:
    QString path(const QString& name) const { return m_files.filePath(name); }
    QString text_pdf(const QString& name, const QList<QStringList>& pages);

    QTemporaryDir m_files;
    QTemporaryDir m_temp; // TMPDIR of every extraction: must be empty after each
};

void TestPdfText::initTestCase()
{
    QVERIFY(m_files.isValid());
    QVERIFY(m_temp.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    QCOMPARE(QDir::tempPath(), QDir(m_temp.path()).canonicalPath());
    // No OCR.space key from anywhere: the service is never asked.
    for (const char* name :
         {"OCR_SPACE_API_KEY", "HARROWELL_OCR_SPACE_API_KEY", "PROGRAMDATA", "LOCALAPPDATA"})
        qunsetenv(name);
    QVERIFY(_ocr_space_api_key().isEmpty());
}

void TestPdfText::cleanup()
{
    QCOMPARE(QDir(m_temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

QString TestPdfText::text_pdf(const QString& name, const QList<QStringList>& pages)
{
    const QString file = path(name);
    if (!QFile::exists(file))
        pdf_fixtures::write_text_pdf(file, pages);
    return file;
}

void TestPdfText::ocrTextIsUsable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("usable");
    QTest::newRow("120 characters") << QString(120, QLatin1Char('x')) << true;
    QTest::newRow("119 characters, no tokens") << QString(119, QLatin1Char('x')) << false;
    QTest::newRow("white space padded 119")
        << QStringLiteral("  %1  ").arg(QString(119, QLatin1Char('x'))) << false;
    QTest::newRow("date and two amounts") << QStringLiteral("05-01-2025 NEFT 1,000.00 26,000.00") << true;
    QTest::newRow("date and one amount") << QStringLiteral("05-01-2025 NEFT 1,000.00") << false;
    QTest::newRow("blank") << QStringLiteral(" \n ") << false;
}

void TestPdfText::ocrTextIsUsable()
{
    QFETCH(QString, text);
    QFETCH(bool, usable);
    QCOMPARE(_ocr_text_is_usable(text), usable);
}

void TestPdfText::scoreOcrText()
{
    const OcrScore score = _score_ocr_text(QStringLiteral("05-01-2025 12 Jan 2025 x 1,000.00 26,000.00"));
    QCOMPARE(score.dates_and_amounts, 4);
    QCOMPARE(score.amounts, 2);
    QCOMPARE(score.characters, 43);
    QVERIFY(_score_ocr_text(QStringLiteral("1.00 2.00")) > _score_ocr_text(QStringLiteral("05-01-2025 x")));
}

void TestPdfText::bestOcrVariant_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("best");
    QTest::newRow("ties keep the earliest")
        << QStringList{QStringLiteral("1.00 abc"), QStringLiteral("2.00 xyz")} << 0;
    QTest::newRow("strictly better wins")
        << QStringList{QStringLiteral("1.00"), QStringLiteral("1.00 2.00"), QStringLiteral("3.00 4.00")} << 1;
    QTest::newRow("longer text breaks a token tie")
        << QStringList{QStringLiteral("1.00"), QStringLiteral("1.00 more")} << 1;
    QTest::newRow("all empty") << QStringList{QString(), QString()} << 0;
}

void TestPdfText::bestOcrVariant()
{
    QFETCH(QStringList, texts);
    QFETCH(int, best);
    QCOMPARE(int(_best_ocr_variant(texts)), best);
}

void TestPdfText::skewFound_data()
{
    QTest::addColumn<double>("degrees");
    QTest::newRow("level") << 0.0;
    QTest::newRow("phone photo, falling to the right") << 1.8;
    QTest::newRow("fed askew, rising") << -4.0;
}

void TestPdfText::skewFound()
{
    QFETCH(double, degrees);
    const auto statement = pdf_fixtures::generic_statement(1, 12);
    const QImage page =
        pdf_fixtures::office_scan(pdf_fixtures::page_images(statement.pages, 150).first(), 3, degrees);
    QVERIFY2(std::fabs(_text_skew_degrees(page) - degrees) <= 0.15,
             qPrintable(QString::number(_text_skew_degrees(page))));
    // Turned level, the page reads as level.
    QVERIFY(std::fabs(_text_skew_degrees(_deskewed(page))) <= 0.15);
    if (degrees == 0.0)
        QCOMPARE(_deskewed(page), page);
}

void TestPdfText::unevenLightEvenedOut()
{
    // The far side of a phone photo is half as bright; evened out, its paper
    // is as light as the near side's and its ink still dark.
    const auto statement = pdf_fixtures::generic_statement(1, 12);
    const QImage photo =
        pdf_fixtures::phone_photo(pdf_fixtures::page_images(statement.pages, 150).first(), 5, 0.0);
    const QImage even = _normalise_background(photo);
    auto paper = [](const QImage& image, int x0) {
        // The brightest tenth of a band's pixels: its paper.
        std::vector<int> values;
        for (int y = 0; y < image.height(); ++y)
            for (int x = x0; x < x0 + image.width() / 10; ++x)
                values.push_back(qGray(image.pixel(x, y)));
        std::sort(values.begin(), values.end());
        return values[values.size() * 9 / 10];
    };
    QVERIFY(paper(photo, photo.width() * 8 / 10) < paper(photo, 0) * 0.7);
    QVERIFY(std::abs(paper(even, even.width() * 8 / 10) - paper(even, 0)) <= 20);
}

void TestPdfText::darkScanVariants()
{
    const auto statement = pdf_fixtures::generic_statement(1, 8);
    const QImage clean = pdf_fixtures::page_images(statement.pages, 100).first();
    // White paper with bold dark print (thumbnail mean at least 205, deviation
    // at least 45) is a clean scan; a white page with a little small text is not.
    QImage striped(800, 800, QImage::Format_RGB32);
    striped.fill(Qt::white);
    for (int y = 0; y < striped.height(); ++y) {
        if (y % 160 < 20) {
            for (int x = 0; x < striped.width(); ++x)
                striped.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    QCOMPARE(_dark_scan_variants(striped).size(), 1);
    QCOMPARE(_dark_scan_variants(striped).first(), striped);

    const QImage dark = pdf_fixtures::darkened(clean);
    const QList<QImage> variants = _dark_scan_variants(dark);
    QCOMPARE(variants.size(), 7);
    QCOMPARE(variants[0], dark);
    for (const QImage& variant : variants)
        QCOMPARE(variant.size(), dark.size());
    QCOMPARE(variants[1].format(), QImage::Format_Grayscale8);
    QCOMPARE(variants[6].format(), QImage::Format_Mono);
    // Lightening raises every grey level below white.
    const QImage grey = dark.convertToFormat(QImage::Format_Grayscale8);
    QVERIFY(qGray(variants[1].pixel(3, 3)) >= qGray(grey.pixel(3, 3)));
    // The auto-contrasted versions use the whole range.
    int darkest = 255;
    int lightest = 0;
    for (int x = 0; x < dark.width(); ++x) {
        darkest = qMin(darkest, qGray(variants[3].pixel(x, dark.height() / 3)));
        lightest = qMax(lightest, qGray(variants[3].pixel(x, dark.height() / 3)));
    }
    QCOMPARE(lightest, 255);
    QVERIFY(darkest < 30);
}

void TestPdfText::findTesseract()
{
    const QByteArray saved_path = qgetenv("PATH");
    const QTemporaryDir empty;
    const QTemporaryDir program_files;
    QVERIFY(QDir(program_files.path()).mkpath(QStringLiteral("Tesseract-OCR")));
    const QString installed = program_files.filePath(QStringLiteral("Tesseract-OCR/tesseract.exe"));

    qputenv("PATH", QFile::encodeName(empty.path()));
    qputenv("PROGRAMFILES", QFile::encodeName(program_files.path()));
    QCOMPARE(_find_tesseract(), QString());
    QVERIFY(QFile(installed).open(QIODevice::WriteOnly));
    QCOMPARE(_find_tesseract(), installed);
    qunsetenv("PROGRAMFILES");
    qputenv("PROGRAMFILES(X86)", QFile::encodeName(program_files.path()));
    QCOMPARE(_find_tesseract(), installed);
    qunsetenv("PROGRAMFILES(X86)");
    // The search path comes before the Windows install folders.
    qputenv("PATH", saved_path);
    qputenv("PROGRAMFILES", QFile::encodeName(program_files.path()));
    QVERIFY(_find_tesseract().endsWith(QLatin1String("/tesseract")));
    qunsetenv("PROGRAMFILES");
}

void TestPdfText::textLayerThreshold_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("method");
    QTest::newRow("80 characters") << 80 << QStringLiteral("PDF text");
    QTest::newRow("79 characters") << 79 << QStringLiteral("OCR");
}

void TestPdfText::textLayerThreshold()
{
    QFETCH(int, length);
    QFETCH(QString, method);
    QString line;
    while (line.size() < length)
        line += QStringLiteral("Statement of account ");
    line = line.left(length).trimmed();
    while (line.size() < length)
        line += QLatin1Char('x');
    const QString file = text_pdf(QStringLiteral("layer%1.pdf").arg(length), {{line}});
    const PdfText result = extract_pdf_text(file);
    QCOMPARE(result.method(), method);
    if (method == QLatin1String("PDF text"))
        QCOMPARE(result.text.trimmed(), line);
    else
        QVERIFY(result.text.contains(QLatin1String("Statement")));
}

void TestPdfText::imageOnlyWithoutOcr()
{
    const auto statement = pdf_fixtures::generic_statement(1, 3);
    const QString file = path(QStringLiteral("scan_no_ocr.pdf"));
    QVERIFY(pdf_fixtures::write_image_pdf(file, pdf_fixtures::page_images(statement.pages, 100), 100));
    const PdfText result = extract_pdf_text(file, false);
    QCOMPARE(result.text.trimmed(), QString());
    QCOMPARE(result.method(), QStringLiteral("PDF text"));
}

void TestPdfText::forcedOcr()
{
    const auto statement = pdf_fixtures::generic_statement(1, 2);
    const QString file = text_pdf(QStringLiteral("forced.pdf"), statement.pages);
    QCOMPARE(extract_pdf_text(file).method(), QStringLiteral("PDF text"));
    const PdfText result = extract_pdf_text(file, true, std::nullopt, true);
    QCOMPARE(result.method(), QStringLiteral("OCR"));
    QVERIFY2(result.text.contains(QLatin1String("02-01-2025")), qPrintable(result.text));
    QVERIFY2(result.text.contains(QLatin1String("25,100.00")), qPrintable(result.text));
}

void TestPdfText::pageLimit()
{
    QCOMPARE(MAX_TESSERACT_OCR_PAGES, 3);
    const QStringList blank_page{QString()};
    const QString scanned = path(QStringLiteral("scan4.pdf"));
    QVERIFY(pdf_fixtures::write_image_pdf(
        scanned, pdf_fixtures::page_images({blank_page, blank_page, blank_page, blank_page}, 50), 50));
    QStringList messages;
    const PdfText dark = extract_pdf_text(scanned, true, std::nullopt, false,
                                          [&](const QString& message) { messages.append(message); });
    QCOMPARE(dark.text, QString());
    QCOMPARE(dark.method(), QStringLiteral("Scanned Dark PDF Not Accepting"));
    QCOMPARE(messages, QStringList{QStringLiteral("Offline OCR finished. OCR.space API using.")});

    // 50 characters over four pages: too short to accept, too long to call empty.
    const QString short_text = QStringLiteral("Short text layer of a statement with four pages...");
    QCOMPARE(short_text.size(), 50);
    const QString thin =
        text_pdf(QStringLiteral("thin4.pdf"), {{short_text}, {QString()}, {QString()}, {QString()}});
    const PdfText kept = extract_pdf_text(thin);
    QCOMPARE(kept.text.trimmed(), short_text);
    QCOMPARE(kept.method(), QStringLiteral("PDF text"));
    const PdfText forced = extract_pdf_text(thin, true, std::nullopt, true);
    QCOMPARE(forced.text, QString());
    QCOMPARE(forced.method(), QStringLiteral("OCR skipped: more than 3 pages"));

    // A status callback that fails does not stop the read.
    const PdfText again = extract_pdf_text(scanned, true, std::nullopt, false,
                                           [](const QString&) { throw std::runtime_error("display gone"); });
    QCOMPARE(again.method(), QStringLiteral("Scanned Dark PDF Not Accepting"));
}

void TestPdfText::pageLimitOfTheSettings_data()
{
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("method");
    QTest::newRow("settings lower than the environment")
        << QByteArray("10") << 3 << QStringLiteral("Scanned Dark PDF Not Accepting");
    QTest::newRow("settings higher than the environment") << QByteArray("1") << 4 << QStringLiteral("OCR");
}

// The settings a program read once decide, whatever the environment says
// by the time a file is read.
void TestPdfText::pageLimitOfTheSettings()
{
    QFETCH(QByteArray, environment);
    QFETCH(int, limit);
    QFETCH(QString, method);
    const QStringList blank_page{QString()};
    const QString scanned = path(QStringLiteral("scan4_settings.pdf"));
    if (!QFile::exists(scanned))
        QVERIFY(pdf_fixtures::write_image_pdf(
            scanned, pdf_fixtures::page_images({blank_page, blank_page, blank_page, blank_page}, 50), 50));
    OcrSettings settings = ocr_settings_from_environment();
    QCOMPARE(settings.max_ocr_pages, MAX_TESSERACT_OCR_PAGES);
    QVERIFY(!settings.tesseract.isEmpty());
    settings.max_ocr_pages = limit;

    qputenv("HARROWELL_MAX_OCR_PAGES", environment);
    QCOMPARE(_max_tesseract_ocr_pages(), environment.toInt());
    QStringList messages;
    const PdfText result = extract_pdf_text(settings, scanned, true, std::nullopt, false,
                                            [&](const QString& message) { messages.append(message); });
    qunsetenv("HARROWELL_MAX_OCR_PAGES");
    QCOMPARE(result.method(), method);
    QCOMPARE(messages.contains(ocr_page_status(4, 4)), limit >= 4);
}

void TestPdfText::unlocking_data()
{
    QTest::addColumn<QString>("user_password");
    QTest::addColumn<QVariant>("given"); // null: no password given
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("error");
    const QString required = QStringLiteral("This PDF is protected with an opening password.");
    const QString incorrect =
        QStringLiteral("Incorrect PDF password. Please check the password and try again.");
    QTest::newRow("right password") << "s3cret" << QVariant(QStringLiteral("s3cret"))
                                    << "PDF text (password-unlocked)" << QString();
    QTest::newRow("no password given") << "s3cret" << QVariant() << QString() << required;
    QTest::newRow("wrong password") << "s3cret" << QVariant(QStringLiteral("guess")) << QString()
                                    << incorrect;
    QTest::newRow("empty user password") << "" << QVariant() << "PDF text (auto-unlocked)" << QString();
    QTest::newRow("single blank user password")
        << " " << QVariant() << "PDF text (auto-unlocked)" << QString();
    QTest::newRow("empty password given")
        << "" << QVariant(QString(QLatin1String(""))) << "PDF text (password-unlocked)" << QString();
}

void TestPdfText::unlocking()
{
    QFETCH(QString, user_password);
    QFETCH(QVariant, given);
    QFETCH(QString, method);
    QFETCH(QString, error);
    const auto statement = pdf_fixtures::generic_statement(1, 4);
    const QString plain = text_pdf(QStringLiteral("plain.pdf"), statement.pages);
    const QString locked = path(QStringLiteral("locked_%1.pdf").arg(QString::number(qHash(user_password))));
    if (!QFile::exists(locked))
        QVERIFY(pdf_fixtures::encrypt_pdf(plain, locked, user_password));
    const std::optional<QString> password = given.isNull() ? std::nullopt : std::optional(given.toString());
    if (!error.isEmpty()) {
        try {
            extract_pdf_text(locked, true, password);
            QFAIL("no error raised");
        } catch (const PdfPasswordRequired& e) {
            QVERIFY(!password);
            QCOMPARE(e.message(), error);
        } catch (const UserError& e) {
            QVERIFY(password.has_value());
            QCOMPARE(e.message(), error);
        }
        return;
    }
    const PdfText result = extract_pdf_text(locked, true, password);
    QCOMPARE(result.method(), method);
    QVERIFY(result.text.contains(QLatin1String("05-01-2025")));
}

void TestPdfText::unlockedCopyIsPrivate()
{
    const QString plain = text_pdf(QStringLiteral("plain.pdf"), pdf_fixtures::generic_statement(1, 4).pages);
    const QString locked = path(QStringLiteral("locked_private.pdf"));
    QVERIFY(pdf_fixtures::encrypt_pdf(plain, locked, QStringLiteral("pw")));
    const UnlockResult unlocked = _unlock_pdf_for_extraction(locked, QStringLiteral("pw"));
    const TemporaryPdfCopy copy(unlocked.temporary_path);
    QCOMPARE(unlocked.extraction_path, unlocked.temporary_path);
    QVERIFY(_pdf_file_name(unlocked.temporary_path).startsWith(QLatin1String("harrowell_unlocked_")));
    QVERIFY(_pdf_file_name(unlocked.temporary_path).endsWith(QLatin1String(".pdf")));
#ifdef Q_OS_LINUX
    // The copy is never on disk: nothing in the temporary folder, and the
    // decrypted bytes are read through this process's own descriptor only.
    QCOMPARE(QDir(m_temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    QVERIFY(unlocked.temporary_path.startsWith(QLatin1String("/proc/self/fd/")));
    QFile decrypted(unlocked.temporary_path);
    QVERIFY(decrypted.open(QIODevice::ReadOnly));
    const QByteArray bytes = decrypted.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    QVERIFY(!bytes.contains("/Encrypt"));
#else
    const QFileInfo info(unlocked.temporary_path);
    QCOMPARE(info.absolutePath(), QDir::tempPath());
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(info.permissions() & others, QFileDevice::Permissions());
#endif

    const UnlockResult open = _unlock_pdf_for_extraction(plain);
    QCOMPARE(open.extraction_path, plain);
    QCOMPARE(open.temporary_path, QString());

    // Opened once for every step: the unlocked copy lives as long as the
    // document, every reading of it needs no password, and it goes with it.
    std::shared_ptr<const PdfDocument> document = PdfDocument::open(locked, QStringLiteral("pw"));
    QCOMPARE(document->unlocked(), core::Unlocked::WithPassword);
    QCOMPARE(document->path(), locked);
    const QString copy_path = document->readable_path();
    QVERIFY(QFile::exists(copy_path));
    const PdfText read = extract_pdf_text(OcrSettings(), *document, false);
    QCOMPARE(read.method(), QStringLiteral("PDF text (password-unlocked)"));
    QVERIFY(!read.text.trimmed().isEmpty());
    QCOMPARE(pdf_page_count(*document), 1);
    document.reset();
    QVERIFY(!QFile::exists(copy_path));
    QCOMPARE(PdfDocument::open(plain)->unlocked(), core::Unlocked::No);
}

// A trailer that keeps an /Encrypt entry over content that was never
// encrypted (an mPassBook export does this): viewers open it, and so must we,
// without asking for a password.
void TestPdfText::staleEncryptionEntry()
{
    const QString plain =
        text_pdf(QStringLiteral("stale_source.pdf"), pdf_fixtures::generic_statement(1, 4).pages);
    QFile in(plain);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    const qsizetype trailer = bytes.lastIndexOf("trailer");
    QVERIFY(trailer > 0);
    const qsizetype open = bytes.indexOf("<<", trailer);
    QVERIFY(open > trailer);
    bytes.insert(open + 2, " /Encrypt << /Filter /Standard /V 1 /R 2 /P -4 >> ");
    const QString stale = path(QStringLiteral("stale_encrypt.pdf"));
    QFile out(stale);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(bytes), bytes.size());
    out.close();

    const PdfText result = extract_pdf_text(stale, false, std::nullopt);
    QCOMPARE(result.method(), QStringLiteral("PDF text"));
    QVERIFY(result.text.contains(QLatin1String("05-01-2025")));
}

void TestPdfText::damagedFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message_part");
    QTest::newRow("zero bytes") << "empty"
                                << "could not be read as a PDF";
    QTest::newRow("not a PDF") << "text"
                               << "could not be read as a PDF";
    QTest::newRow("truncated") << "truncated"
                               << "";
    QTest::newRow("page too large to render") << "huge"
                                              << "Page 1 of this PDF is too large to render for OCR.";
}

void TestPdfText::damagedFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, message_part);
    const QString file = path(QStringLiteral("damaged_%1.pdf").arg(kind));
    QFile out(file);
    if (kind == QLatin1String("huge")) {
        QVERIFY(pdf_fixtures::write_blank_pdf(file, 14400, 14400));
    } else {
        QVERIFY(out.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("text")) {
            out.write("Date,Narration,Amount\n05-01-2025,NEFT,1000.00\n");
        } else if (kind == QLatin1String("truncated")) {
            const QString whole =
                text_pdf(QStringLiteral("plain.pdf"), pdf_fixtures::generic_statement(1, 4).pages);
            QFile source(whole);
            QVERIFY(source.open(QIODevice::ReadOnly));
            const QByteArray bytes = source.readAll();
            out.write(bytes.left(bytes.size() / 2));
        }
        out.close();
    }
    // Either a clear error or a result; never a crash or a hang.
    try {
        const PdfText result = extract_pdf_text(file);
        QVERIFY2(message_part.isEmpty(), qPrintable(result.method()));
    } catch (const UserError& e) {
        QVERIFY(!e.message().isEmpty());
        QVERIFY2(e.message().contains(message_part), qPrintable(e.message()));
    }
}

void TestPdfText::missingTesseract()
{
    const auto statement = pdf_fixtures::generic_statement(1, 2);
    const QString file = path(QStringLiteral("scan_missing_engine.pdf"));
    QVERIFY(pdf_fixtures::write_image_pdf(file, pdf_fixtures::page_images(statement.pages, 60), 60));
    const QByteArray saved_path = qgetenv("PATH");
    const QTemporaryDir empty;
    qputenv("PATH", QFile::encodeName(empty.path()));
    try {
        extract_pdf_text(file);
        qputenv("PATH", saved_path);
        QFAIL("no error raised");
    } catch (const UserError& e) {
        qputenv("PATH", saved_path);
        // The script that installs it ships on Windows; elsewhere the packages are named.
#ifdef Q_OS_WIN
        QCOMPARE(e.message(),
                 QStringLiteral("This PDF is scanned/image-based and needs Tesseract OCR. Run "
                                "setup_ocr.ps1, or install Tesseract OCR, then restart the application."));
#else
        QCOMPARE(e.message(),
                 QStringLiteral("This PDF is scanned/image-based and needs Tesseract OCR. Install "
                                "Tesseract OCR (the packages tesseract-ocr and tesseract-ocr-eng), then "
                                "restart the application."));
#endif
    }
}

QTEST_MAIN(TestPdfText)
#include "test_pdf_text.moc"
