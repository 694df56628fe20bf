// The key prompts, the About window and "Download Latest Release" of the
// main window, offscreen; the release server is a local HTTP server.
#include "ai_bank_statement/ai_bank_statement.h"
#include "app/app_constants.h"
#include "app_test_env.h"
#include "document_text/key_store.h"
#include "support/local_http_server.h"

#include <QDialog>
#include <QImage>
#include <QLabel>

using app::UserPrompts;

namespace {

// Each pass runs the event loop for up to 100 ms and ends early when the signal arrives, so the
// condition is checked again after each emission. Signals caught before the call count too,
// because the spy keeps them. The limit can be overrun by about one slice of 100 ms.
bool wait_for(QSignalSpy& finished, int count, int timeout_ms = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (finished.size() < count && timer.elapsed() < timeout_ms)
        finished.wait(100);
    return finished.size() >= count;
}

// A credential store kept in memory; `answers` false plays a PC without one.
class FakeCredentialStore : public document_text::CredentialStore
{
  public:
    QMap<QString, QString> entries;
    bool answers = true;
    // A name that was never stored and a store that does not answer both give a null string, so a
    // caller cannot tell the two apart by reading.
    QString read(const QString& name) override { return answers ? entries.value(name) : QString(); }
    bool write(const QString& name, const QString& secret) override
    {
        if (answers)
            entries.insert(name, secret);
        return answers;
    }
    // True only when an entry was really taken out. Removing an unknown name gives false, just as
    // a store that does not answer does.
    bool remove(const QString& name) override { return answers && entries.remove(name) > 0; }
};

// Puts a fake store in place for one test and takes it out again.
struct StoreInPlace
{
    // The program gets a bare pointer to this member. The destructor body runs before members are
    // destroyed, so the pointer is reset while the store still exists, even when a failed check
    // returns early from the test.
    FakeCredentialStore store;
    StoreInPlace() { document_text::_set_credential_store(&store); }
    ~StoreInPlace() { document_text::_set_credential_store(nullptr); }
};

QString key_path(const char* name)
{
    return QDir(app::PERSISTENT_DATA_DIR()).filePath(QString::fromLatin1(name));
}

// A missing file and an empty one both read as empty bytes, so tests that care whether a file is
// there ask QFile::exists instead.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestAppExtras : public QObject
{
    Q_OBJECT

  private:
    AppTestEnv m_env;

  private slots:
    // Qt Test calls this before each test and again before each data row. The download tests set
    // the release URL and leave it set, and the key tests write into the persistent folder, so
    // both are cleared here to keep one row from seeing the state of another.
    void init()
    {
        m_env.reset();
        qunsetenv("CORVANE_RELEASE_URL");
        QDir(app::PERSISTENT_DATA_DIR()).removeRecursively();
    }

    // Both key tests use these rows. `ai` selects which prompt is opened, and the other columns
    // hold what that prompt must show, which file it writes and what the status line says
    // afterwards.
    void keys_data()
    {
        QTest::addColumn<bool>("ai");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("removed");
        QTest::newRow("AI") << true << "AI Extraction Key"
                            << "openai_api_key.txt"
                            << "AI review enabled on this PC."
                            << "AI review key removed.";
        QTest::newRow("OCR.space") << false << "OCR.space Key"
                                   << "ocr_space_api_key.txt"
                                   << "OCR.space fallback enabled on this PC."
                                   << "OCR.space fallback key removed.";
    }
    void keys()
    {
        QFETCH(bool, ai);
        QFETCH(QString, title);
        QFETCH(QString, file);
        QFETCH(QString, saved);
        QFETCH(QString, removed);
        TestWindow window;
        const QString path = key_path(file.toLatin1().constData());
        auto configure = [&]() { ai ? window->configure_ai_key() : window->configure_ocr_space_key(); };

        // The blanks and the tab around the key must be gone in the saved file: "  sk-test-123 \t"
        // is stored as "sk-test-123".
        window.prompts->text_answers = {QStringLiteral("  sk-test-123 \t")};
        configure();
        QCOMPARE(window.prompts->asked.value(0).title, title);
        QVERIFY(window.prompts->asked.value(0).masked);
        QCOMPARE(read_file(path), QByteArray("sk-test-123"));
        // Qt may report the current user's own access in the User bits as well as the Owner bits.
        // Those are masked out, so that what remains must be exactly read and write for the owner,
        // with nothing for group or others.
        QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(window->status(), saved);
        // The status line is visible on screen, so no part of the key may turn up in it.
        QVERIFY(!window->status().contains(QStringLiteral("sk-test")));
        if (ai)
            QCOMPARE(ai_bank_statement::openai_api_key(), QStringLiteral("sk-test-123"));

        // Cancel changes nothing; blanks only remove the key.
        configure();
        // No answer was queued for the call above, which plays a cancelled prompt. The blank
        // answer that follows is a real answer and has the opposite effect: the file goes away.
        QVERIFY(QFile::exists(path));
        window.prompts->text_answers = {QStringLiteral("   ")};
        configure();
        QVERIFY(!QFile::exists(path));
        QCOMPARE(window->status(), removed);
        QVERIFY(window.prompts->messages.isEmpty());
    }

    // Qt Test finds a test's rows by the suffix _data, so the shared table needs this forwarding
    // slot under the second name.
    void keys_go_to_the_credential_store_data() { keys_data(); }
    void keys_go_to_the_credential_store()
    {
        QFETCH(bool, ai);
        QFETCH(QString, file);
        QFETCH(QString, saved);
        QFETCH(QString, removed);
        // Declared before the window so that it is destroyed after it: the window never outlives
        // the store it may still use.
        StoreInPlace in_place;
        TestWindow window;
        const QString path = key_path(file.toLatin1().constData());
        // The store's entry is named like the file without ".txt": "openai_api_key.txt" becomes
        // "openai_api_key".
        const QString name = file.chopped(4);
        auto configure = [&]() { ai ? window->configure_ai_key() : window->configure_ocr_space_key(); };
        // A key file from before the store was used: saving moves the key
        // into the store and leaves no copy in the clear.
        QVERIFY(QDir().mkpath(app::PERSISTENT_DATA_DIR()));
        QFile old(path);
        // The seven bytes are the length of "old-key". The file is closed before the prompt runs,
        // so the old key is fully on disk and no handle stands in the way of deleting it.
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old-key") == 7);
        old.close();

        window.prompts->text_answers = {QStringLiteral(" sk-store-9 ")};
        configure();
        QCOMPARE(in_place.store.entries.value(name), QStringLiteral("sk-store-9"));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(window->status(), saved);
        QCOMPARE(document_text::read_stored_key(name), QStringLiteral("sk-store-9"));
        if (ai)
            QCOMPARE(ai_bank_statement::openai_api_key(), QStringLiteral("sk-store-9"));

        // An empty answer is not a cancelled prompt: it asks for the key to be removed, here from
        // the store.
        window.prompts->text_answers = {QString()};
        configure();
        QVERIFY(!in_place.store.entries.contains(name));
        QCOMPARE(window->status(), removed);
        QVERIFY(window.prompts->messages.isEmpty());

        // A PC without a store: the owner-only key file, as before.
        in_place.store.answers = false;
        // With `answers` false the fake refuses the write and keeps no entry, so the key can only
        // be found in the file. Reading the key back must then fall through to that file as well.
        window.prompts->text_answers = {QStringLiteral("sk-file-1")};
        configure();
        QCOMPARE(read_file(path), QByteArray("sk-file-1"));
        QVERIFY(in_place.store.entries.isEmpty());
        if (ai)
            QCOMPARE(ai_bank_statement::openai_api_key(), QStringLiteral("sk-file-1"));
    }

    void key_the_store_keeps_is_reported()
    {
        // A store that refuses to delete: the user is told, not told "removed".
        class StickyStore : public FakeCredentialStore
        {
          public:
            // Reading and writing still work as in the base class; only deletion fails, so the key
            // stays readable after the user asked to remove it.
            bool remove(const QString&) override { return false; }
        } sticky;
        sticky.entries.insert(QStringLiteral("openai_api_key"), QStringLiteral("sk-stuck"));
        document_text::_set_credential_store(&sticky);
        TestWindow window;
        // A known text is set first, so the last check can show that the failed removal left the
        // status line alone.
        window->set_status(QStringLiteral("Ready."));
        window.prompts->text_answers = {QStringLiteral(" ")};
        window->configure_ai_key();
        // `sticky` is a local object and a failing QCOMPARE returns from the function at once. The
        // pointer is therefore reset before the first check, or later tests could be left with a
        // dangling store.
        document_text::_set_credential_store(nullptr);
        QCOMPARE(window.prompts->messages.size(), 1);
        QCOMPARE(window.prompts->messages[0].title, QStringLiteral("AI Extraction Key"));
        QVERIFY(window.prompts->messages[0].text.contains(QStringLiteral("credential store")));
        QCOMPARE(window->status(), QStringLiteral("Ready."));
    }

    // The wide picture is halved on both sides, 600x200 to 300x100, which keeps its 3:1 shape. The
    // small one keeps its 100x50 pixels instead of being stretched to fill the space.
    void about_logo_is_never_enlarged_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("wide") << QSize(600, 200) << QSize(300, 100);
        QTest::newRow("small") << QSize(100, 50) << QSize(100, 50);
    }
    void about_logo_is_never_enlarged()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, shown);
        const QString logo = QDir(m_env.app_dir()).filePath(QStringLiteral("about_logo.jpeg"));
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(logo, "JPEG"));
        TestWindow window;
        window->resize(1000, 700);
        QDialog* about = window->show_about_us();
        // The dialog has its picture by now. The file is removed before any further check can
        // return early, so the test for the shipped logo does not find this one.
        QFile::remove(logo);
        QCOMPARE(about->windowTitle(), QStringLiteral("About Us"));
        QVERIFY(about->isModal());
        QCOMPARE(about->findChild<QLabel*>(QStringLiteral("about_logo"))->pixmap().size(), shown);
        QStringList texts;
        for (const QLabel* label : about->findChildren<QLabel*>())
            texts.append(label->text());
        QVERIFY(texts.contains(QStringLiteral("Corvane")));
        QVERIFY(texts.contains(app::ABOUT_CONTACT_LINE()));
        // The dialog is centred on the window from left to right: half of the width left over is
        // added to the window's own x. The vertical position is not checked.
        QCOMPARE(about->x(), window->x() + (window->width() - about->width()) / 2);
        about->close();
    }

    // Installed programs sit in read-only folders: on Linux the user's files
    // go to the XDG data home; Windows keeps the program's folder.
    void application_folder_follows_the_platform()
    {
        // The override has to be absent while the folder is worked out, or the platform rule is
        // never reached. It is put back right after the call and before any check, because the
        // other tests depend on it.
        const QByteArray saved = qgetenv("CORVANE_APP_DIR");
        qunsetenv("CORVANE_APP_DIR");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_env.file(QStringLiteral("xdg"))));
        const QString folder = app::APP_DATA_DIR();
        qputenv("CORVANE_APP_DIR", saved);
        qunsetenv("XDG_DATA_HOME");
#ifdef Q_OS_WIN
        QCOMPARE(folder, QCoreApplication::applicationDirPath());
#else
        QCOMPARE(folder, m_env.file(QStringLiteral("xdg/corvane-pdf-to-tally")));
        // The test never makes this folder itself, so asking for the application folder must also
        // create it.
        QVERIFY(QFileInfo(folder).isDir());
#endif
        // The files shipped with the program are found beside it in a build.
        QCOMPARE(app::PACKAGE_DIR(), QCoreApplication::applicationDirPath());
    }

    // The build draws the logo beside the programs; a copy without it shows
    // the About box without a picture.
    void about_shows_the_shipped_logo()
    {
        TestWindow window;
        QDialog* about = window->show_about_us();
        const QLabel* logo = about->findChild<QLabel*>(QStringLiteral("about_logo"));
        // Which branch runs depends on the build. Without the file there must be no logo label at
        // all, not one with an empty picture.
        if (QFileInfo::exists(app::ABOUT_LOGO_FILE())) {
            QVERIFY(logo);
            QVERIFY(!logo->pixmap().isNull());
        } else {
            QVERIFY(!logo);
        }
        about->close();
    }

    // Without the header the client cannot learn the total size in advance, yet both rows must end
    // with the same file, texts and 100 percent.
    void download_data()
    {
        QTest::addColumn<bool>("length");
        QTest::newRow("with Content-Length") << true;
        QTest::newRow("without Content-Length") << false;
    }
    void download()
    {
        QFETCH(bool, length);
        // Every 97th byte is overwritten with its index modulo 251, for example index 291 gets 40.
        // Lost, repeated or swapped blocks then show up in the comparison, which a run of equal
        // bytes would hide.
        QByteArray archive(600000, 'z');
        for (int i = 0; i < archive.size(); i += 97)
            archive[i] = char(i % 251);
        // The handler holds `archive` and `length` by reference. Both are declared before the
        // server and so outlive it.
        LocalHttpServer server([&](const HttpRequest&) {
            HttpResponse response;
            response.content_type = "application/zip";
            response.body = archive;
            response.no_content_length = !length;
            return response;
        });
        qputenv("CORVANE_RELEASE_URL", server.base_url().toUtf8());
        TestWindow window;
        const QString target = m_env.file(QStringLiteral("setup.zip"));
        // The temporary QFile creates the file and closes it at the end of the statement, so no
        // open handle is left when the download writes to the same path.
        QVERIFY(QFile(target).open(QIODevice::WriteOnly)); // an earlier file is replaced
        window.prompts->save_answers = {target};
        // The spy is set up before the download starts, so that the finishing signal cannot be
        // missed.
        QSignalSpy finished(&*window, &app::BankToTallyApp::worker_finished);
        window->download_latest_release();
        QCOMPARE(window.prompts->save_titles.value(0), QStringLiteral("Save latest release"));
        QCOMPARE(QFileInfo(window.prompts->save_names.value(0)).fileName(),
                 QStringLiteral("CorvanePdfToTally_Setup_Small.zip"));
        // Checked before the event loop runs again: the call returns while the download is still
        // under way, and the status already names the host.
        QCOMPARE(window->status(), QStringLiteral("Downloading latest release from 127.0.0.1..."));
        QVERIFY(wait_for(finished, 1));
        QCOMPARE(read_file(target), archive);
        QVERIFY(!QFile::exists(target + QStringLiteral(".download")));
        QCOMPARE(window->progress_text(), QStringLiteral("Download complete"));
        QCOMPARE(window->progress_value(), 100);
        QCOMPARE(window->status(), QStringLiteral("Downloaded latest release: ") + target);
        QCOMPARE(window.prompts->messages.value(0).title, QStringLiteral("Download complete"));
        QCOMPARE(window.prompts->messages.value(0).text, QStringLiteral("Latest release saved:\n") + target);
        const HttpRequest& request = server.requests().value(0);
        // The query value differs between requests and the headers ask caches not to answer from
        // an old copy, so a new release under the same file name is fetched.
        QVERIFY(request.path.startsWith("/CorvanePdfToTally_Setup_Small.zip?v="));
        QCOMPARE(request.header("User-Agent"), QByteArray("Corvane PDF to Tally"));
        QCOMPARE(request.header("Cache-Control"), QByteArray("no-cache"));
        QCOMPARE(request.header("Pragma"), QByteArray("no-cache"));
    }

    void download_http_error_leaves_nothing()
    {
        // The error reply has a body of its own. It must end up neither in the target file nor in
        // the ".download" file beside it.
        LocalHttpServer server([](const HttpRequest&) {
            HttpResponse response;
            response.status = 404;
            response.reason = "Not Found";
            response.body = "missing";
            return response;
        });
        qputenv("CORVANE_RELEASE_URL", server.base_url().toUtf8());
        TestWindow window;
        const QString target = m_env.file(QStringLiteral("failed.zip"));
        window.prompts->save_answers = {target};
        QSignalSpy finished(&*window, &app::BankToTallyApp::worker_finished);
        window->download_latest_release();
        QVERIFY(wait_for(finished, 1));
        QVERIFY(!QFile::exists(target));
        QVERIFY(!QFile::exists(target + QStringLiteral(".download")));
        // value(0) gives a default entry when no box was shown, so a missing message fails the
        // comparison instead of reading past the end.
        const ShownMessage box = window.prompts->messages.value(0);
        QCOMPARE(box.kind, UserPrompts::Kind::Error);
        QCOMPARE(box.title, QStringLiteral("Download failed"));
        // The port and the query value change from run to run and are matched as digits. After the
        // blank line some error text must follow, but its wording is left open.
        const QRegularExpression text(QStringLiteral(
            "^Could not download latest release "
            "from:\\nhttp://127\\.0\\.0\\.1:\\d+/CorvanePdfToTally_Setup_Small\\.zip\\?v=\\d+\\n\\n.+"));
        QVERIFY2(text.match(box.text).hasMatch(), qPrintable(box.text));
        QCOMPARE(window->progress_text(), QStringLiteral("Download failed"));
        QCOMPARE(window->status(), QStringLiteral("Latest release download failed."));
    }

    // A copy built without a release server says where releases come from
    // instead of failing on a host that does not exist.
    void without_a_server_the_button_says_where_releases_are()
    {
        qunsetenv("CORVANE_RELEASE_URL");
        // The address is asked for after the variable is unset, so a text here comes from the
        // build itself. QSKIP leaves the function, and the rest runs only in a build without a
        // server.
        if (!app::LATEST_RELEASE_URL().isEmpty())
            QSKIP("this build names a release server (CORVANE_RELEASE_SERVER)");
        TestWindow window;
        const QString before = window->status();
        window->download_latest_release();
        // The explanation must come before any question about where to save.
        QVERIFY(window.prompts->save_titles.isEmpty());
        const ShownMessage box = window.prompts->messages.value(0);
        QCOMPARE(box.kind, UserPrompts::Kind::Information);
        QCOMPARE(box.title, QStringLiteral("Download Latest Release"));
        QCOMPARE(box.text, app::RELEASES_PUBLISHED_TEXT);
        // Said in the user's words: no setting of the program's environment.
        QVERIFY(!box.text.contains(QStringLiteral("CORVANE_")));
        QVERIFY(!box.text.contains(QStringLiteral("environment")));
        QCOMPARE(window->status(), before);
    }

    void cancelled_download_does_nothing()
    {
        // init() has cleared the release URL, so the path taken depends on the build: either the
        // save prompt finds no queued answer, or the box about releases appears. The status stays
        // as it was in both cases.
        TestWindow window;
        const QString before = window->status();
        window->download_latest_release();
        QCOMPARE(window->status(), before);
    }
};

// Supplies main() with a Qt application object for the widgets. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAppExtras)
#include "test_app_extras.moc"
