// The service keys, the About box and the download of the latest release.
#include "app/bank_to_tally_app.h"
#include "statement_import/statement_import.h"

#include "ai_bank_statement/ai_bank_statement.h"
#include "app/app_constants.h"
#include "app/purchase_invoice_form.h"
#include "app/row_editor.h"
#include "bank_parser/excel_statement.h"
#include "document_text/key_store.h"
#include "internal.h"
#include "tally_export/tally_export.h"
#include "transaction_model.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThreadPool>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "window_internal.h"

namespace app {

// ---- Keys, About and the release download ------------------------------------------------

void BankToTallyApp::configure_key(const QString& title, const QString& text, const QString& file_name,
                                   const QString& saved, const QString& removed)
{
    // Masked: the key is never shown on screen, and it is never logged.
    const std::optional<QString> entry = m_prompts->ask_text(this, title, text, true);
    // No value means the question was cancelled and the stored key stays as it is. An empty answer
    // is different: it goes on and removes the key.
    if (!entry)
        return;
    // Trimmed because a pasted key often brings blanks or a line break along; an answer of blanks
    // alone becomes empty and so counts as a removal.
    const QString key = entry->trimmed();
    // The store entry is named after the key file, without its extension.
    const QString store_name = QFileInfo(file_name).completeBaseName();
    // The file name is the single source of both places: "openai_api_key.txt" gives the store
    // entry "openai_api_key" and the file path in this folder. Renaming the file therefore also
    // changes the entry that is looked up.
    const QString folder = PERSISTENT_DATA_DIR();
    const QString path = QDir(folder).filePath(file_name);
    try {
        // mkpath also succeeds when the folder is already there. A failure is thrown, so that it
        // ends in the same message as a failure of save_key or remove_key.
        if (!QDir().mkpath(folder))
            throw std::runtime_error(QStringLiteral("Could not create %1").arg(folder).toStdString());
        if (key.isEmpty())
            document_text::remove_key(store_name, path);
        else
            document_text::save_key(store_name, key, path);
    } catch (const std::exception& error) {
        m_prompts->message(this, UserPrompts::Kind::Error, title,
                           QStringLiteral("The key was not saved.\n\n") +
                               QString::fromStdString(error.what()));
        // Leaves before the status line is set, so neither the saved nor the removed text appears
        // after an error.
        return;
    }
    set_status(key.isEmpty() ? removed : saved);
}

void BankToTallyApp::configure_ai_key()
{
    // Everything but the texts is shared with the OCR.space key; the file name is what keeps the
    // two keys in separate store entries.
    configure_key(
        QStringLiteral("AI Extraction Key"),
        QStringLiteral("Paste OpenAI API key for AI review.\nIt will be stored locally on this PC only."),
        QStringLiteral("openai_api_key.txt"), QStringLiteral("AI review enabled on this PC."),
        QStringLiteral("AI review key removed."));
}

void BankToTallyApp::configure_ocr_space_key()
{
    configure_key(QStringLiteral("OCR.space Key"),
                  QStringLiteral("Paste OCR.space API key for scanned PDFs.\n"
                                 "Offline OCR is tried first; OCR.space is used only as fallback."),
                  QStringLiteral("ocr_space_api_key.txt"),
                  QStringLiteral("OCR.space fallback enabled on this PC."),
                  QStringLiteral("OCR.space fallback key removed."));
}

// Builds the box, shows it and returns at once instead of waiting for an answer. The caller gets a
// pointer to a dialog that deletes itself when closed, so it must not be kept beyond that.
QDialog* BankToTallyApp::show_about_us()
{
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("about_us"));
    dialog->setWindowTitle(QStringLiteral("About Us"));
    // show() does not block as exec() would, so modality has to be set by hand to keep the main
    // window from taking input meanwhile.
    dialog->setModal(true);
    _set_window_icon(dialog);
    dialog->setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(APP_BG));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(0);
    QPixmap logo(ABOUT_LOGO_FILE());
    // A missing or unreadable logo gives a null pixmap. The box then opens without the picture,
    // and no child named about_logo exists.
    if (!logo.isNull()) {
        // Only shrinks, with the proportions kept: a logo of 600 x 200 is limited by its width and
        // becomes 300 x 100, while one of 200 x 100 stays as it is.
        if (logo.width() > 300 || logo.height() > 160)
            logo = logo.scaled(300, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        auto* picture = new QLabel(dialog);
        picture->setObjectName(QStringLiteral("about_logo"));
        picture->setPixmap(logo);
        layout->addWidget(picture, 0, Qt::AlignHCenter);
        layout->addSpacing(12);
    }
    auto* name = new QLabel(QStringLiteral("Corvane"), dialog);
    name->setFont(QFont(QStringLiteral("Segoe UI"), 14, QFont::Bold));
    layout->addWidget(name, 0, Qt::AlignHCenter);
    layout->addSpacing(6);
    auto* version = new QLabel(QStringLiteral("Version %1").arg(APP_VERSION), dialog);
    version->setObjectName(QStringLiteral("about_version"));
    version->setFont(QFont(QStringLiteral("Segoe UI"), 11));
    layout->addWidget(version, 0, Qt::AlignHCenter);
    layout->addSpacing(6);
    auto* contact = new QLabel(ABOUT_CONTACT_LINE(), dialog);
    contact->setFont(QFont(QStringLiteral("Segoe UI"), 11));
    layout->addWidget(contact, 0, Qt::AlignHCenter);
    layout->addSpacing(14);
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    // Ties the dialog's size to what its contents need, so the user cannot resize it and the
    // centring below works with a settled size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    dialog->show();
    // Placed once laid out and shown, when its final size is known.
    const int left = std::max(x(), x() + (width() - dialog->width()) / 2);
    // Centred on the main window, but not above its top edge; left is limited the same way. With
    // the window at x = 100 and 1320 wide, a dialog 320 wide lands at 100 + 500 = 600; a dialog
    // wider than the window starts at 100.
    const int top = std::max(y(), y() + (height() - dialog->height()) / 2);
    dialog->move(left, top);
    return dialog;
}

// Runs in the GUI thread: it settles where the file goes, then hands the transfer to a worker.
// Questions are asked here because the worker reaches the window only through calls it posts.
void BankToTallyApp::download_latest_release()
{
    // An empty address means that no release server is configured, so the user is told so before
    // being asked for a file name.
    if (LATEST_RELEASE_URL().isEmpty()) {
        m_prompts->message(this, UserPrompts::Kind::Information, QStringLiteral("Download Latest Release"),
                           RELEASES_PUBLISHED_TEXT);
        return;
    }
    // The system may name no download folder, or one that does not exist; the dialog then starts
    // in the program's data folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = APP_DATA_DIR();
    const QString target = m_prompts->save_file(
        this, QStringLiteral("Save latest release"), QDir(folder).filePath(LATEST_RELEASE_FILENAME),
        {QStringLiteral("Windows setup ZIP (*.zip)"), QStringLiteral("All files (*.*)")});
    if (target.isEmpty())
        return;
    // A name typed without an extension gets one: "setup" becomes "setup.zip", while "setup.bin"
    // is kept as typed.
    const QString path = QFileInfo(target).suffix().isEmpty() ? target + QStringLiteral(".zip") : target;
    set_status(
        QStringLiteral("Downloading latest release from %1...").arg(QUrl(LATEST_RELEASE_URL()).host()));
    // The path is captured by value, since this function has returned by the time the worker may
    // use it.
    run_worker([path](const std::shared_ptr<GuiLink>& link, BankToTallyApp* window) {
        _download_latest_release_worker(link, window, path);
    });
}

// Fetches the release into a temporary file beside the target and renames it once complete, so a
// partial download does not carry the chosen name. The first failure is kept in error; every later
// step checks that it is empty, and the end of the function reports either it or the success. The
// window pointer is used only inside posted calls.
void BankToTallyApp::_download_latest_release_worker(const std::shared_ptr<GuiLink>& link,
                                                     BankToTallyApp* window, const QString& target)
{
    constexpr qint64 kChunk = 262144;
    const QString temporary = target + QStringLiteral(".download");
    // The changing number makes each address new to a cache on the way, so an old copy of the
    // release is not handed out. The two no-cache headers below ask for the same.
    const QString address =
        LATEST_RELEASE_URL() + QStringLiteral("?v=%1").arg(QDateTime::currentSecsSinceEpoch());
    const QUrl url(address);
    QString error;
    // Only over HTTPS (with the certificate checked); plain HTTP only to this
    // computer, where tests run their own server.
    const bool loopback =
        url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost");
    if (url.scheme() != QLatin1String("https") && !(url.scheme() == QLatin1String("http") && loopback))
        error = QStringLiteral("The release server must be reached over HTTPS.");
    if (error.isEmpty()) {
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error = QStringLiteral("%1: %2").arg(temporary, file.errorString());
        } else {
            // Created here so that the manager and its reply belong to the worker's thread, where
            // the event loop below delivers their signals.
            QNetworkAccessManager manager;
            QNetworkRequest request(url);
            request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Corvane PDF to Tally"));
            request.setRawHeader("Cache-Control", "no-cache");
            request.setRawHeader("Pragma", "no-cache");
            // In milliseconds: the transfer is aborted after two minutes without any bytes moving,
            // which ends the loop through finished.
            request.setTransferTimeout(120000);
            QNetworkReply* reply = manager.get(request);
            // -1 stands for an unknown size. The file is still saved then, but no progress is
            // posted.
            qint64 total = -1;
            qint64 done = 0;
            QEventLoop loop;
            // Moves received bytes to the file in whole chunks, and with all set also the rest. Of
            // 600000 bytes, two chunks of 262144 are written while data arrives and the last 75712
            // by the call after the loop.
            auto take = [&](bool all) {
                while (error.isEmpty() &&
                       (reply->bytesAvailable() >= kChunk || (all && reply->bytesAvailable() > 0))) {
                    const QByteArray chunk = reply->read(kChunk);
                    // A short write, such as on a full disk, is a failure. Aborting the reply
                    // emits finished, which lets the event loop end instead of fetching data that
                    // has nowhere to go.
                    if (file.write(chunk) != chunk.size()) {
                        error = QStringLiteral("%1: %2").arg(temporary, file.errorString());
                        reply->abort();
                        return;
                    }
                    done += chunk.size();
                    // Also keeps a size of 0 out of the division below.
                    if (total > 0) {
                        // With 262144 of 1048576 bytes done this gives 25 and the text "256/1024
                        // KB". The limit of 100 covers a body longer than the server declared.
                        const int percent = int(std::min<qint64>(100, done * 100 / total));
                        const QString text =
                            QStringLiteral("Download: %1/%2 KB").arg(done / 1024).arg(total / 1024);
                        link->post([window, percent, text]() { window->set_progress(percent, text); });
                    }
                }
            };
            // The headers may be announced more than once, for example after a redirect, so the
            // size is worked out afresh each time.
            QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&]() {
                const QByteArray length = reply->rawHeader("Content-Length").trimmed();
                bool digits = !length.isEmpty();
                for (char c : length)
                    digits = digits && c >= '0' && c <= '9';
                // Digits alone are accepted, so a sign or other text means unknown. A number too
                // large for 64 bits converts to 0, which also shows no progress.
                total = digits ? length.toLongLong() : -1;
            });
            QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&]() { take(false); });
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            // Blocks this worker, not the window, until the reply has finished or was aborted.
            loop.exec();
            // A failed write has already set error, and its text must win over the "cancelled"
            // error that abort() leaves in the reply.
            if (error.isEmpty() && reply->error() != QNetworkReply::NoError) {
                // A status above 0 means that the server answered, so its number is shown; without
                // one, as when the host is not found, the network's own text has to do.
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                error = status > 0 ? QStringLiteral("HTTP %1: %2").arg(status).arg(reply->errorString())
                                   : reply->errorString();
            }
            if (error.isEmpty())
                take(true);
            delete reply;
            // QFile buffers its writes, so a full disk may show only here; without this check a
            // truncated file would be renamed as complete.
            if (error.isEmpty() && !file.flush())
                error = QStringLiteral("%1: %2").arg(temporary, file.errorString());
            // Closed before the rename, since Windows refuses to rename a file that is still open.
            file.close();
        }
    }
    if (error.isEmpty()) {
        // QFile::rename does not overwrite, so a file already at the target has to go first.
        QFile::remove(target);
        if (!QFile::rename(temporary, target))
            error = QStringLiteral("Could not move %1 to %2").arg(temporary, target);
    }
    if (!error.isEmpty()) {
        // Clears away the partial file; where none was created, the call does nothing.
        QFile::remove(temporary);
        link->post([window, address, error]() {
            window->m_status_line->set_progress_text(QStringLiteral("Download failed"));
            window->set_status(QStringLiteral("Latest release download failed."));
            window->prompts().message(
                window, UserPrompts::Kind::Error, QStringLiteral("Download failed"),
                QStringLiteral("Could not download latest release from:\n%1\n\n%2").arg(address, error));
        });
        return;
    }
    // The message box is opened by the posted call in the GUI thread, as widgets may not be used
    // from a worker.
    link->post([window, target]() {
        window->set_progress(100, QStringLiteral("Download complete"));
        window->set_status(QStringLiteral("Downloaded latest release: %1").arg(target));
        window->prompts().message(window, UserPrompts::Kind::Information, QStringLiteral("Download complete"),
                                  QStringLiteral("Latest release saved:\n%1").arg(target));
    });
}

} // namespace app
