// Where the OpenAI key comes from: the environment, the operating system's
// credential store, then the key files older releases and the key dialog wrote.
#include "ai_bank_statement/internal.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace ai_bank_statement {

namespace {

const char* const kKeychainService = "Corvane PDF to Tally";

// A key file that is missing, unreadable or not valid UTF-8 counts as absent.
QString read_key_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString text = decoder(file.readAll());
    if (decoder.hasError())
        return QString();
    return text.trimmed();
}

} // namespace

QString _program_data_root()
{
    const QString program_data = qEnvironmentVariable("PROGRAMDATA");
    if (!program_data.isEmpty())
        return program_data;
    return QDir(QDir::homePath()).filePath(QStringLiteral("AppData/Local"));
}

QStringList _openai_key_files()
{
    const QDir root(_program_data_root());
    return {root.filePath(QStringLiteral("Harrowell Infotech PDF to Tally/openai_api_key.txt")),
            root.filePath(QStringLiteral("Corvane PDF to Tally/openai_api_key.txt"))};
}

QString _read_keychain_key(const QString& key_name)
{
    // The credential store answers through an event loop; without an
    // application object (a bare library call) there is none to run.
    if (!QCoreApplication::instance() || qEnvironmentVariableIsSet("CORVANE_NO_KEYCHAIN"))
        return QString();
    QKeychain::ReadPasswordJob job(QString::fromLatin1(kKeychainService));
    job.setAutoDelete(false);
    job.setKey(key_name);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    // A store that never answers must not hold up an import.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    if (job.error() != QKeychain::NoError)
        return QString();
    return job.textData().trimmed();
}

QString openai_api_key()
{
    const QString from_environment = qEnvironmentVariable("OPENAI_API_KEY").trimmed();
    if (!from_environment.isEmpty())
        return from_environment;
    const QString stored = _read_keychain_key(QStringLiteral("openai_api_key"));
    if (!stored.isEmpty())
        return stored;
    for (const QString& path : _openai_key_files()) {
        const QString key = read_key_file(path);
        if (!key.isEmpty())
            return key;
    }
    return QString();
}

QString openai_model()
{
    if (qEnvironmentVariableIsSet("OPENAI_MODEL"))
        return qEnvironmentVariable("OPENAI_MODEL");
    return QStringLiteral("gpt-5.5");
}

QString _openai_base_url()
{
    const QString configured = qEnvironmentVariable("OPENAI_BASE_URL").trimmed();
    QString base = configured.isEmpty() ? QStringLiteral("https://api.openai.com") : configured;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

} // namespace ai_bank_statement
