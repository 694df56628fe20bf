// CSV as spreadsheet programs write it. Python's csv module is the reference
// for the corner cases (a quote inside an unquoted field is kept, text after a
// closing quote is appended), except that an unclosed quote is an error here:
// read leniently it would swallow every row after it without a word.
#include "sheets/csv_reader.h"

#include "core/transaction.h"

#include "core/input_file.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>

namespace sheets {

namespace {

[[noreturn]] void fail(const QString& message)
{
    throw core::UserError(message);
}

// How messages name the file: by its separator.
QString file_kind(char16_t separator)
{
    return separator == u'\t' ? QStringLiteral("tab-separated file") : QStringLiteral("CSV file");
}

class CsvParser
{
  public:
    CsvParser(const SheetLimits& limits, char16_t separator) : m_limits(limits), m_separator(separator) {}

    SheetRows parse(const QString& text)
    {
        enum class State { RecordStart, FieldStart, InField, InQuoted, QuoteInQuoted };
        State state = State::RecordStart;
        int line = 1;
        int quote_line = 0;
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size; ++i) {
            const QChar c = text.at(i);
            const bool line_end = c == u'\n' || c == u'\r';
            if (line_end && state != State::InQuoted) {
                if (state == State::RecordStart)
                    end_record(); // a blank line: a row without cells
                else
                    end_field_and_record();
                state = State::RecordStart;
                if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
                    ++i;
                ++line;
                continue;
            }
            switch (state) {
            case State::RecordStart:
            case State::FieldStart:
                if (c == u'"') {
                    state = State::InQuoted;
                    quote_line = line;
                } else if (c == m_separator) {
                    end_field();
                    state = State::FieldStart;
                } else {
                    m_field += c;
                    state = State::InField;
                }
                break;
            case State::InField:
                if (c == m_separator) {
                    end_field();
                    state = State::FieldStart;
                } else {
                    m_field += c;
                }
                break;
            case State::InQuoted:
                if (c == u'"') {
                    state = State::QuoteInQuoted;
                } else {
                    if (c == u'\n' || (c == u'\r' && !(i + 1 < size && text.at(i + 1) == u'\n')))
                        ++line;
                    m_field += c;
                }
                break;
            case State::QuoteInQuoted:
                if (c == u'"') {
                    m_field += c;
                    state = State::InQuoted;
                } else if (c == m_separator) {
                    end_field();
                    state = State::FieldStart;
                } else {
                    m_field += c;
                    state = State::InField;
                }
                break;
            }
        }
        if (state == State::InQuoted)
            fail(QStringLiteral("The %1 has a quoted field that is never closed (it opens on line %2).")
                     .arg(what(), QString::number(quote_line)));
        if (state != State::RecordStart)
            end_field_and_record();
        return std::move(m_rows);
    }

  private:
    void end_field()
    {
        if (static_cast<qsizetype>(m_record.size()) >= SHEET_MAX_COLUMNS)
            fail(QStringLiteral("The %1 has a line with more than %2 columns.")
                     .arg(what(), QString::number(SHEET_MAX_COLUMNS)));
        if (++m_cells > m_limits.max_cells)
            fail(QStringLiteral("The %1 is too large to read: more than %2 cells.")
                     .arg(what(), QString::number(m_limits.max_cells)));
        m_record.push_back(SheetCell::make_text(m_field));
        m_field.clear();
    }
    void end_record()
    {
        m_rows.push_back(std::move(m_record));
        m_record = SheetRow();
    }
    void end_field_and_record()
    {
        end_field();
        end_record();
    }

    QString what() const { return file_kind(m_separator); }

    const SheetLimits& m_limits;
    const char16_t m_separator;
    SheetRows m_rows;
    SheetRow m_record;
    QString m_field;
    qint64 m_cells = 0;
};

} // namespace

SheetRows parse_csv_data(QByteArrayView data, const SheetLimits& limits, char16_t separator)
{
    if (data.size() > limits.max_bytes)
        fail(QStringLiteral("The %1 is too large to read: more than %2 MB.")
                 .arg(file_kind(separator), QString::number(limits.max_bytes / (1024 * 1024))));
    // Spreadsheet programs save "Unicode text" as UTF-16 with a byte-order
    // mark; without a mark the text is UTF-8.
    QStringDecoder::Encoding encoding = QStringDecoder::Utf8;
    if (data.startsWith("\xEF\xBB\xBF")) {
        data = data.sliced(3);
    } else if (data.startsWith("\xFF\xFE")) {
        encoding = QStringDecoder::Utf16LE;
        data = data.sliced(2);
    } else if (data.startsWith("\xFE\xFF")) {
        encoding = QStringDecoder::Utf16BE;
        data = data.sliced(2);
    }
    // Only the first byte-order mark is skipped; a second one is text.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(data);
    if (decoder.hasError())
        fail(separator == u','
                 ? QStringLiteral(
                       "The CSV file is not UTF-8 text; save it as \"CSV UTF-8\" and import it again.")
                 : QStringLiteral("The %1 is not UTF-8 or UTF-16 text.").arg(file_kind(separator)));
    return CsvParser(limits, separator).parse(text);
}

SheetRows read_csv_rows(const QString& path, const SheetLimits& limits, char16_t separator)
{
    // A pipe would block the open, a device feed it without end.
    core::check_input_file(path, limits.max_bytes);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot open the file: %1").arg(file.errorString()));
    if (file.size() > limits.max_bytes)
        fail(QStringLiteral("The %1 is too large to read: more than %2 MB.")
                 .arg(file_kind(separator), QString::number(limits.max_bytes / (1024 * 1024))));
    // The bound is a ceiling, not a buffer size: read what the file holds
    // (one byte past the bound still tells an over-long pipe or growing file).
    const qint64 wanted = file.isSequential() ? limits.max_bytes : std::min(file.size(), limits.max_bytes);
    return parse_csv_data(file.read(wanted + 1), limits, separator);
}

} // namespace sheets
