#include "document_text/key_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTimer>
#include <qt6keychain/keychain.h>
#include <stdexcept>

namespace document_text {

namespace {

const char* const kService = "Corvane PDF to Tally";

// A store that never answers must not hold up an import or the window.
constexpr int kStoreTimeoutMs = 5000;

bool store_usable()
{
    return QCoreApplication::instance() && !qEnvironmentVariableIsSet("CORVANE_NO_KEYCHAIN");
}

// Runs a QtKeychain job to its end in a local event loop; true on success.
bool run_job(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&finished]() { finished = true; });
    QTimer::singleShot(kStoreTimeoutMs, &loop, &QEventLoop::quit);
    job.start();
    if (!finished)
        loop.exec();
    return finished && job.error() == QKeychain::NoError;
}

class QtKeychainStore final : public CredentialStore
{
  public:
    QString read(const QString& name) override
    {
        if (!store_usable())
            return {};
        QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
        job.setKey(name);
        return run_job(job) ? job.textData() : QString();
    }
    bool write(const QString& name, const QString& secret) override
    {
        if (!store_usable())
            return false;
        QKeychain::WritePasswordJob job(QString::fromLatin1(kService));
        job.setKey(name);
        job.setTextData(secret);
        return run_job(job);
    }
    bool remove(const QString& name) override
    {
        if (!store_usable())
            return true;
        QKeychain::DeletePasswordJob job(QString::fromLatin1(kService));
        job.setKey(name);
        return run_job(job);
    }
};

CredentialStore* g_store_override = nullptr;

void delete_key_file(const QString& key_file)
{
    if (QFileInfo::exists(key_file) && !QFile::remove(key_file))
        throw std::runtime_error(QStringLiteral("Could not delete %1").arg(key_file).toStdString());
}

} // namespace

CredentialStore& credential_store()
{
    static QtKeychainStore real;
    return g_store_override ? *g_store_override : real;
}

void _set_credential_store(CredentialStore* store)
{
    g_store_override = store;
}

QString read_key_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        return {};
    return text.trimmed();
}

QString read_stored_key(const QString& name)
{
    return credential_store().read(name).trimmed();
}

KeyPlace save_key(const QString& name, const QString& key, const QString& key_file)
{
    if (credential_store().write(name, key)) {
        delete_key_file(key_file);
        return KeyPlace::CredentialStore;
    }
    const QString folder = QFileInfo(key_file).absolutePath();
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("Could not create %1").arg(folder).toStdString());
    // A fresh file created readable by its owner only, before the key goes in.
    QFile::remove(key_file);
    QFile file(key_file);
    const QByteArray bytes = key.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        const QString error = QStringLiteral("%1: %2").arg(key_file, file.errorString());
        file.close();
        QFile::remove(key_file);
        throw std::runtime_error(error.toStdString());
    }
    return KeyPlace::KeyFile;
}

void remove_key(const QString& name, const QString& key_file)
{
    // "No such entry" and "no store on this PC" are failures of the job but
    // leave nothing stored: what counts is whether the key can still be read.
    credential_store().remove(name);
    delete_key_file(key_file);
    if (!credential_store().read(name).isEmpty())
        throw std::runtime_error(
            QStringLiteral("The key could not be removed from the system credential store.").toStdString());
}

} // namespace document_text
