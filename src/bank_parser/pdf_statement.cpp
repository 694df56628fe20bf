// The statement PDF driver: table readers for banks whose PDFs carry ruled
// tables, then the text layer, then forced OCR, OCR.space and scanned-table
// reading, taking the first rows that pass the balance and reliability tests.
#include "bank_parser/internal.h"

#include <QFileInfo>

namespace bank_parser {

namespace {

bool begins(const QString& text, QLatin1StringView prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

bool mentions(const QString& text, QLatin1StringView part)
{
    return text.contains(part, Qt::CaseInsensitive);
}

// A bank whose statement PDFs carry ruled tables that keep withdrawals and
// deposits apart better than the text layer does.
struct PdfTableReader
{
    const char* label;
    bool (*applies)(const QString& text, const QString& file_name);
    Transactions (*read)(const QString& path, const QString& source);
    bool settle_sides_first;
    double mismatch_share; // mismatches allowed per row, at least one
};

bool names_bank_of_baroda(const QString& text, const QString& file_name)
{
    static const QRegularExpression in_text = _compile(u"BANK OF BARODA|\\bBARB0[A-Z0-9]+\\b");
    static const QRegularExpression in_name = _compile(u"\\bBOB\\d*\\b|BANK[_ \\-]*OF[_ \\-]*BARODA");
    return in_text.match(text).hasMatch() || in_name.match(file_name).hasMatch();
}

bool names_dhanlaxmi(const QString& text, const QString&)
{
    static const QRegularExpression in_text = _compile(u"\\b(?:DHANLAXMI|DHANALAXMI|DLXB)\\b");
    return in_text.match(text).hasMatch();
}

bool names_pnb(const QString& text, const QString& file_name)
{
    static const QRegularExpression in_text = _compile(u"\\bPNB\\b|\\bPUNB\\d{7}\\b|Punjab National Bank");
    static const QRegularExpression in_name = _compile(u"\\bPNB\\b");
    return in_text.match(text).hasMatch() || in_name.match(file_name).hasMatch();
}

bool names_icici(const QString& text, const QString& file_name)
{
    static const QRegularExpression word = _compile(u"\\bICICI\\b");
    return word.match(text).hasMatch() || word.match(file_name).hasMatch();
}

const std::vector<PdfTableReader>& table_readers()
{
    static const std::vector<PdfTableReader> readers{
        {"Bank of Baroda PDF table", names_bank_of_baroda, _parse_bob_pdf_tables, false, 0.02},
        {"Dhanlaxmi PDF table", names_dhanlaxmi, _parse_dhanlaxmi_pdf_tables, false, 0.02},
        {"PNB PDF table", names_pnb, _parse_pnb_pdf_tables, true, 0.05},
        {"ICICI PDF table", names_icici, _parse_icici_pdf_tables, true, 0.05},
    };
    return readers;
}

struct Parsed
{
    Transactions rows;
    QString layout;
};

Parsed parse_prepared(const QString& text, const QString& source)
{
    Parsed parsed;
    parsed.rows = _prepare_transactions(parse_statement_text(text, source, &parsed.layout));
    if (parsed.rows.empty())
        parsed.layout.clear();
    return parsed;
}

bool good(const QString& text, const Parsed& parsed)
{
    return !parsed.rows.empty() && !_ocr_rows_look_unreliable(text, parsed.rows);
}

} // namespace

bool _ocr_rows_look_unreliable(const QString& text, const Transactions& rows)
{
    const OcrScore score = _score_ocr_text(text);
    const int amounts = score.amounts;
    const int dates = score.dates_and_amounts - score.amounts;
    const int n = static_cast<int>(rows.size());
    if (n > 0) {
        const int m = static_cast<int>(balance_mismatches(rows).size());
        if (n < 12 ? m >= qMax(2, n / 2) : double(m) / n > 0.35)
            return true;
    }
    if (amounts >= 20 && n < qMax(5, static_cast<int>(amounts * 0.15)))
        return true;
    if (dates >= 10 && n < qMax(5, static_cast<int>(dates * 0.35)))
        return true;
    return false;
}

PdfStatement parse_pdf(const QString& pdf_path, bool use_ocr, const std::optional<QString>& password,
                       const StatusCallback& status_callback)
{
    const QString source = QFileInfo(pdf_path).fileName();
    const PdfText extracted = extract_pdf_text(pdf_path, use_ocr, password, false, status_callback);
    const QString& text = extracted.text;
    const QString& method = extracted.method;

    for (const PdfTableReader& reader : table_readers()) {
        if (!reader.read || !reader.applies(text, source))
            continue;
        Transactions rows;
        try {
            rows = reader.read(pdf_path, source);
        } catch (...) {
            continue; // a table reader that fails leaves the file to the next reader
        }
        if (reader.settle_sides_first)
            _finalize_running_balance_sides(rows);
        rows = _prepare_transactions(rows);
        const int allowance = qMax(1, static_cast<int>(static_cast<double>(rows.size()) * reader.mismatch_share));
        if (!rows.empty() && static_cast<int>(balance_mismatches(rows).size()) <= allowance)
            return {rows, QString::fromLatin1(reader.label), {}};
    }

    const Parsed parsed = parse_prepared(text, source);
    const bool text_rows_unreliable =
        !parsed.rows.empty() && !balance_mismatches(parsed.rows).empty() && _ocr_rows_look_unreliable(text, parsed.rows);

    if (use_ocr && begins(method, QLatin1StringView("PDF text")) && (parsed.rows.empty() || text_rows_unreliable)) {
        const PdfText ocr = extract_pdf_text(pdf_path, true, password, true, status_callback);
        const Parsed ocr_parsed = parse_prepared(ocr.text, source);
        if (good(ocr.text, ocr_parsed))
            return {ocr_parsed.rows, ocr.method + QStringLiteral(" fallback"), ocr_parsed.layout};
        if (!begins(ocr.method, QLatin1StringView("OCR.space"))) {
            const PdfText api = _extract_ocr_space_pdf_text(pdf_path, password, status_callback);
            const Parsed api_parsed = parse_prepared(api.text, source);
            if (good(api.text, api_parsed))
                return {api_parsed.rows, api.method + QStringLiteral(" fallback"), api_parsed.layout};
            if (api_parsed.rows.empty() && _ocr_text_is_usable(api.text))
                return {{}, api.method + QStringLiteral(" unreadable"), {}};
        }
        if (!ocr_parsed.rows.empty())
            return {{}, ocr.method + QStringLiteral(" unreadable"), {}};
        if (parsed.rows.empty() && (mentions(ocr.method, QLatin1StringView("Scanned Dark PDF Not Accepting")) ||
                                    begins(ocr.method, QLatin1StringView("OCR skipped"))))
            return {{}, ocr.method, {}};
        if (text_rows_unreliable)
            return {{}, method + QStringLiteral(" unreliable"), {}};
    } else if (begins(method, QLatin1StringView("OCR")) && _ocr_rows_look_unreliable(text, parsed.rows)) {
        if (!begins(method, QLatin1StringView("OCR.space"))) {
            const PdfText api = _extract_ocr_space_pdf_text(pdf_path, password, status_callback);
            const Parsed api_parsed = parse_prepared(api.text, source);
            if (good(api.text, api_parsed))
                return {api_parsed.rows, api.method + QStringLiteral(" fallback"), api_parsed.layout};
        }
        const QString table_text = _extract_scanned_table_text(pdf_path, password);
        if (!table_text.isEmpty()) {
            const Parsed table_parsed = parse_prepared(table_text, source);
            if (good(table_text, table_parsed))
                return {table_parsed.rows, QStringLiteral("OCR table fallback"), table_parsed.layout};
        }
        return {{}, method + QStringLiteral(" unreadable"), {}};
    }
    return {parsed.rows, method, parsed.layout};
}

} // namespace bank_parser
