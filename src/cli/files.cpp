// The files corvane-cli reads as text and the files it writes.
#include "cli_internal.h"

#include "core/input_file.h"
#include "core/whole_file.h"
#include "statement_import/statement_file.h"

#include <QFile>
#include <QFileInfo>

namespace cli {

std::optional<QString> read_text_file(const QString& path, const QString& what, QString& error)
{
    try {
        core::check_input_file(path, core::TEXT_INPUT_LIMIT);
    } catch (const core::UserError& problem) {
        error = problem.message();
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open %1: %2").arg(shown(path), file.errorString());
        return std::nullopt;
    }
    // Invalid UTF-8 turns into replacement characters; it never stops the read.
    // The bound holds even if the file grows while it is read.
    const QByteArray bytes = file.read(core::TEXT_INPUT_LIMIT + 1);
    if (bytes.size() > core::TEXT_INPUT_LIMIT) {
        error = QStringLiteral("The file is too large to read as %1: more than %2 MB.")
                    .arg(what)
                    .arg(core::TEXT_INPUT_LIMIT / (1024 * 1024));
        return std::nullopt;
    }
    // One line of many megabytes is no statement or invoice: refusing it here
    // keeps the parsers' copies of the text from growing to gigabytes.
    qsizetype line = 1;
    qsizetype line_start = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf('\n', line_start);
        const qsizetype length = (end < 0 ? bytes.size() : end) - line_start;
        if (length > core::TEXT_LINE_LIMIT) {
            error = QStringLiteral("Line %1 is longer than %2 MB: the file is not readable as %3.")
                        .arg(line)
                        .arg(core::TEXT_LINE_LIMIT / (1024 * 1024))
                        .arg(what);
            return std::nullopt;
        }
        if (end < 0)
            break;
        line_start = end + 1;
        ++line;
    }
    return QString::fromUtf8(bytes);
}

std::optional<document_text::OcrSettings> ocr_settings_for(const QStringList& files)
{
    for (const QString& path : files) {
        try {
            if (statement_import::statement_file_kind(path).kind == statement_import::StatementKind::Pdf)
                return document_text::ocr_settings_from_environment();
        } catch (const core::UserError&) {
            // The file's own reading reports what is wrong with it.
        }
    }
    return std::nullopt;
}

bool write_file(const QString& path, const QByteArray& bytes, QIODevice& err)
{
    QString problem;
    if (!core::save_whole_file(path, bytes, &problem)) {
        write(err, QStringLiteral("Cannot write %1: %2\n").arg(path, problem));
        return false;
    }
    return true;
}

int write_document(const QString& output, const QByteArray& document, const QString& what, QIODevice& out,
                   QIODevice& err)
{
    if (output.isEmpty() || output == QLatin1String("-")) {
        out.write(document);
        return 0;
    }
    if (!write_file(output, document, err))
        return 1;
    write(err, QStringLiteral("Saved %1: %2\n").arg(what, output));
    return 0;
}

} // namespace cli
