// The files corvane-cli reads as text and the files it writes.
#include "cli_internal.h"

#include "core/field_readers.h"
#include "core/input_file.h"
#include "core/whole_file.h"
#include "sheets/csv_reader.h"
#include "statement_import/statement_file.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace cli {

namespace {

// The export writes ISO dates, but a spreadsheet program that opens and
// saves the file writes them as the user's locale shows them (30/03/2026):
// such a date is read as any statement's date is. What no reader makes a
// date of is kept as written, for the audit to name.
QString export_date(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (core::read_iso_date(trimmed))
        return text;
    const QString read = core::_parse_date(trimmed);
    return core::read_iso_date(read) ? read : text;
}

} // namespace

std::optional<core::Transactions> read_export_csv(const QString& path)
{
    static const QStringList expected = {"Date",   "Narration", "Reference", "Debit",
                                         "Credit", "Balance",   "Source"};
    static const QStringList with_ledger = expected + QStringList{QStringLiteral("Ledger")};
    sheets::SheetRows records;
    try {
        records = sheets::read_csv_rows(path);
    } catch (const core::UserError& error) {
        throw core::UserError(QStringLiteral("%1: %2").arg(shown(path), error.message()));
    }
    if (records.empty())
        return std::nullopt;
    QStringList header;
    for (const sheets::SheetCell& cell : records.front())
        header.append(cell.text.trimmed());
    if (header != expected && header != with_ledger)
        return std::nullopt;
    const qsizetype fields = header.size();
    core::Transactions rows;
    for (size_t line = 1; line < records.size(); ++line) {
        const sheets::SheetRow& record = records[line];
        if (record.empty() || (record.size() == 1 && record.front().text.trimmed().isEmpty()))
            continue;
        if (record.size() != size_t(fields))
            throw core::UserError(QStringLiteral("%1: record %2 has %3 fields, not %4")
                                      .arg(shown(path))
                                      .arg(line + 1)
                                      .arg(record.size())
                                      .arg(fields));
        const auto amount = [&](int column) {
            const QString value = record[size_t(column)].text.trimmed();
            if (value.isEmpty())
                return 0.0;
            bool ok = false;
            const double parsed = value.toDouble(&ok);
            if (!ok || !std::isfinite(parsed))
                throw core::UserError(QStringLiteral("%1: record %2: %3 '%4' is not a number")
                                          .arg(shown(path))
                                          .arg(line + 1)
                                          .arg(expected[column], value));
            return parsed;
        };
        core::Transaction row;
        row.date = export_date(record[0].text);
        row.narration = record[1].text;
        row.reference = record[2].text;
        row.debit = amount(3);
        row.credit = amount(4);
        row.balance = amount(5);
        row.source = record[6].text;
        if (fields > 7 && !record[7].text.trimmed().isEmpty()) {
            // A ledger in a reviewed export is the user's: no rule or
            // suggestion replaces it.
            row.ledger = record[7].text.trimmed();
            row.ledger_from = core::LedgerFrom::User;
        }
        rows.push_back(row);
    }
    return rows;
}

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
