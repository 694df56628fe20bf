#include "cli/cli.h"
#include "corvane/version.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>

namespace {

// An argument that is not UTF-8 (a file name from an older system, say)
// would turn into replacement characters and name another file. Its bytes
// are kept instead: ASCII as it is, every other byte as the lone surrogate
// U+DC00 + byte, which no real name holds and which the messages show as
// \xHH.
QString argument_text(const char* argument)
{
    const QByteArray bytes(argument);
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (!decoder.hasError())
        return text;
    text.clear();
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        text += value < 0x80 ? QChar(value) : QChar(char16_t(0xDC00 + value));
    }
    return text;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    QFile out;
    QFile err;
    if (!out.open(stdout, QIODevice::WriteOnly) || !err.open(stderr, QIODevice::WriteOnly))
        return 2;
    QStringList arguments;
#ifdef Q_OS_WIN
    arguments = app.arguments().mid(1); // read from the wide command line
#else
    for (int i = 1; i < argc; ++i)
        arguments.append(argument_text(argv[i]));
#endif
    return cli::run(arguments, out, err);
}
