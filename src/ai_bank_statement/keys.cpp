// Where the OpenAI key comes from: the environment, the operating system's
// credential store, then the key files older releases and the key dialog wrote.
#include "internal.h"

#include "document_text/key_store.h"

#include <QDir>

namespace ai_bank_statement {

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

QString openai_api_key()
{
    const QString from_environment = qEnvironmentVariable("OPENAI_API_KEY").trimmed();
    if (!from_environment.isEmpty())
        return from_environment;
    const QString stored = document_text::read_stored_key(QStringLiteral("openai_api_key"));
    if (!stored.isEmpty())
        return stored;
    for (const QString& path : _openai_key_files()) {
        const QString key = document_text::read_key_file(path);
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

OpenAiSettings openai_settings()
{
    return {openai_api_key(), openai_model(), _openai_base_url()};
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
