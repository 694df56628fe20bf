// The statement PDF driver: table readers for banks whose PDFs carry ruled
// tables, then the text layer, then forced OCR, OCR.space and scanned-table
// reading, taking the first rows that pass the balance and reliability tests.
#include "internal.h"

#include <QFileInfo>

#include <cmath>
#include <memory>
#include <optional>

namespace bank_parser {

namespace {

// A bank whose statement PDFs carry ruled tables that keep withdrawals and
// deposits apart better than the text layer does.
struct PdfTableReader
{
    const char* label;
    bool (*applies)(const QString& text, const QString& file_name);
    Transactions (*read)(const std::vector<PageTables>& pages, const QString& source);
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
        {"Bank of Baroda PDF table", names_bank_of_baroda, _read_bob_pdf_tables, false, 0.02},
        {"Dhanlaxmi PDF table", names_dhanlaxmi, _read_dhanlaxmi_pdf_tables, false, 0.02},
        {"PNB PDF table", names_pnb, _read_pnb_pdf_tables, true, 0.05},
        {"ICICI PDF table", names_icici, _read_icici_pdf_tables, true, 0.05},
    };
    return readers;
}

struct Parsed
{
    Transactions rows;
    QString layout;
};

// Text read by OCR may carry one amount per row that the engine could not
// read; text-layer rows are taken as printed.
enum class TextOrigin { TextLayer, Ocr };

Parsed parse_prepared(const QString& text, const QString& source, TextOrigin origin = TextOrigin::TextLayer)
{
    Parsed parsed;
    parsed.rows = _prepare_transactions(parse_statement_text(text, source, &parsed.layout));
    if (origin == TextOrigin::Ocr)
        _infer_amounts_from_balance(parsed.rows);
    if (parsed.rows.empty())
        parsed.layout.clear();
    return parsed;
}

TextOrigin origin_of(const core::Reading& reading)
{
    return reading.by_ocr() ? TextOrigin::Ocr : TextOrigin::TextLayer;
}

// The amount of a row whatever its side: debit, credit or the amount not yet given a side.
double magnitude(const Transaction& row)
{
    return std::fabs(row.debit) + std::fabs(row.credit) +
           (row.debit == 0.0 && row.credit == 0.0 ? row.amount_hint : 0.0);
}

// Rows in the order they happened: indices into `rows`.
std::vector<size_t> in_time_order(const Transactions& rows)
{
    std::vector<size_t> order(rows.size());
    const bool newest_first = _is_newest_first(rows);
    for (size_t i = 0; i < rows.size(); ++i)
        order[i] = newest_first ? rows.size() - 1 - i : i;
    return order;
}

void set_side(Transaction& row, double movement)
{
    const double amount = _round2(std::fabs(movement));
    row.debit = movement < 0 ? amount : 0.0;
    row.credit = movement < 0 ? 0.0 : amount;
    row.amount_hint = 0.0;
}

} // namespace

bool _balance_chains(const Transaction& before, const Transaction& row)
{
    if (before.balance == 0.0 || row.balance == 0.0)
        return false;
    const double movement = row.balance - before.balance;
    // A side only the row's words chose (a page read alone has no row before
    // its first) is no evidence against the movement: its size is.
    if ((row.debit != 0.0 || row.credit != 0.0) && !row.source.endsWith(SIDE_UNPROVEN_MARK))
        return std::fabs(row.credit - row.debit - movement) <= 0.05;
    const double amount = magnitude(row);
    return amount != 0.0 && std::fabs(std::fabs(movement) - amount) <= 0.05;
}

OcrPageReading _judge_page_rows(const Transactions& rows, const Transactions& previous_page_rows)
{
    OcrPageReading reading;
    reading.rows = int(rows.size());
    if (rows.empty())
        return reading;
    const std::vector<size_t> order = in_time_order(rows);
    for (size_t k = 0; k < order.size(); ++k) {
        const Transaction& row = rows[order[k]];
        const Transaction* before = k > 0 ? &rows[order[k - 1]] : nullptr;
        bool checked = before != nullptr;
        bool chained = before && _balance_chains(*before, row);
        if (!before && !previous_page_rows.empty() && !_is_newest_first(rows) &&
            !_is_newest_first(previous_page_rows)) {
            // Across the page break: the row before this page's oldest ends the previous page.
            checked = true;
            chained = _balance_chains(previous_page_rows.back(), row);
        }
        if (!checked)
            chained = row.balance != 0.0; // the first row read: nothing to check it against
        if (chained)
            ++reading.chained;
        else if (checked && row.balance != 0.0)
            ++reading.mismatches;
    }
    return reading;
}

OcrPageJudge _statement_page_judge(const QString& source)
{
    struct Previous
    {
        QString text;
        Transactions rows;
    };
    auto previous = std::make_shared<Previous>();
    return [source, previous](const QString& page_text, const QString& previous_page_text) {
        if (previous_page_text != previous->text) {
            previous->text = previous_page_text;
            previous->rows = previous_page_text.isEmpty() ? Transactions()
                                                          : parse_statement_text(previous_page_text, source);
        }
        return _judge_page_rows(parse_statement_text(page_text, source), previous->rows);
    };
}

void _infer_amounts_from_balance(Transactions& rows)
{
    const std::vector<size_t> order = in_time_order(rows);
    std::vector<bool> inferred(rows.size(), false);
    for (size_t k = 2; k + 1 < order.size(); ++k) {
        const Transaction& earlier = rows[order[k - 2]];
        const Transaction& before = rows[order[k - 1]];
        Transaction& row = rows[order[k]];
        Transaction& after = rows[order[k + 1]];
        // The balance before the row must itself be confirmed by the row before it.
        if (inferred[order[k - 1]] || !_balance_chains(earlier, before) || _balance_chains(before, row))
            continue;
        if (row.balance != 0.0) {
            // A wrong amount between two balances that are right: the next row confirms this one's balance.
            if (!_balance_chains(row, after))
                continue;
            const double movement = _round2(row.balance - before.balance);
            if (std::fabs(movement) <= 0.05)
                continue;
            set_side(row, movement);
        } else {
            // An unreadable amount: the one figure read is the balance, when the next row confirms it.
            const double figure = magnitude(row);
            const double after_movement = _round2(after.balance - figure);
            if (figure == 0.0 || before.balance < 0.0 || after.balance == 0.0 ||
                std::fabs(after_movement) <= 0.05 ||
                std::fabs(std::fabs(after_movement) - magnitude(after)) > 0.05)
                continue;
            const double movement = _round2(figure - before.balance);
            if (std::fabs(movement) <= 0.05)
                continue;
            row.balance = figure;
            set_side(row, movement);
            set_side(after, after_movement);
        }
        // Its side is the movement's now, whatever the words suggested.
        if (row.source.endsWith(SIDE_UNPROVEN_MARK))
            row.source.chop(SIDE_UNPROVEN_MARK.size());
        row.source += AMOUNT_FROM_BALANCE_MARK;
        inferred[order[k]] = true;
    }
}

namespace {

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
    // Too few rows for the dates and amounts on the page means rows were lost;
    // but a short statement whose every row follows from its balance (a
    // one-page scan of four rows) is not suspect for holding few rows.
    const int floor = n > 0 && _judge_page_rows(rows, {}).complete() ? 1 : 5;
    if (amounts >= 20 && n < qMax(floor, static_cast<int>(amounts * 0.15)))
        return true;
    if (dates >= 10 && n < qMax(floor, static_cast<int>(dates * 0.35)))
        return true;
    return false;
}

PdfText statement_pdf_text(const OcrSettings& settings, const QString& pdf_path, bool use_ocr,
                           const std::optional<QString>& password, bool force_ocr,
                           const StatusCallback& status_callback)
{
    return _extract_pdf_text(settings, pdf_path, use_ocr, password, force_ocr, status_callback,
                             {_statement_page_judge(QFileInfo(pdf_path).fileName()), nullptr});
}

PdfText statement_pdf_text(const OcrSettings& settings, const PdfDocument& document, bool use_ocr,
                           bool force_ocr, const StatusCallback& status_callback)
{
    return _extract_pdf_text(settings, document, use_ocr, force_ocr, status_callback,
                             {_statement_page_judge(QFileInfo(document.path()).fileName()), nullptr});
}

PdfText statement_pdf_text(const QString& pdf_path, bool use_ocr, const std::optional<QString>& password,
                           bool force_ocr, const StatusCallback& status_callback)
{
    return statement_pdf_text(use_ocr ? ocr_settings_from_environment() : OcrSettings(), pdf_path, use_ocr,
                              password, force_ocr, status_callback);
}

PdfStatement parse_pdf(const QString& pdf_path, bool use_ocr, const std::optional<QString>& password,
                       const StatusCallback& status_callback)
{
    return parse_pdf(use_ocr ? ocr_settings_from_environment() : OcrSettings(), pdf_path, use_ocr, password,
                     status_callback);
}

PdfStatement parse_pdf(const OcrSettings& settings, const QString& pdf_path, bool use_ocr,
                       const std::optional<QString>& password, const StatusCallback& status_callback)
{
    return parse_pdf(settings, *PdfDocument::open(pdf_path, password), use_ocr, status_callback);
}

PdfStatement parse_pdf(const OcrSettings& settings, const PdfDocument& document, bool use_ocr,
                       const StatusCallback& status_callback)
{
    using core::Reading;
    using core::ReadingStep;
    const QString source = QFileInfo(document.path()).fileName();
    const PdfText extracted = statement_pdf_text(settings, document, use_ocr, false, status_callback);
    const QString& text = extracted.text;
    const Reading& reading = extracted.reading;
    const auto taken = [](const Parsed& parsed, Reading how, ReadingStep step) {
        how.step = step;
        return PdfStatement{parsed.rows, std::move(how), parsed.layout};
    };
    const auto nothing = [](Reading how, ReadingStep step) {
        how.step = step;
        return PdfStatement{{}, std::move(how), {}};
    };

    // The ruled tables are read once, when a bank's table reader applies.
    std::optional<std::vector<PageTables>> tables;
    for (const PdfTableReader& reader : table_readers()) {
        if (!reader.read || !reader.applies(text, source))
            continue;
        Transactions rows;
        try {
            if (!tables)
                tables = _read_pdf_tables(document);
            rows = reader.read(*tables, source);
        } catch (...) {
            continue; // a table reader that fails leaves the file to the next reader
        }
        if (reader.settle_sides_first)
            _finalize_running_balance_sides(rows);
        rows = _prepare_transactions(rows);
        const int allowance =
            qMax(1, static_cast<int>(static_cast<double>(rows.size()) * reader.mismatch_share));
        if (!rows.empty() && static_cast<int>(balance_mismatches(rows).size()) <= allowance) {
            Reading how;
            how.rows_from = core::RowsFrom::PdfTable;
            how.table = QString::fromLatin1(reader.label);
            how.unlocked = document.unlocked();
            return {rows, how, {}};
        }
    }

    const Parsed parsed = parse_prepared(text, source, origin_of(reading));
    // The last resort for scanned files: their table read cell by cell.
    const auto read_scanned_table = [&]() -> std::optional<PdfStatement> {
        const QString table_text = _extract_scanned_table_text(settings, document);
        if (table_text.isEmpty())
            return std::nullopt;
        const Parsed table_parsed = parse_prepared(table_text, source);
        if (!good(table_text, table_parsed))
            return std::nullopt;
        Reading how;
        how.text = core::TextRoute::OfflineOcr;
        how.rows_from = core::RowsFrom::ScannedTable;
        how.unlocked = document.unlocked();
        return PdfStatement{table_parsed.rows, how, table_parsed.layout};
    };
    const bool text_rows_unreliable = !parsed.rows.empty() && !balance_mismatches(parsed.rows).empty() &&
                                      _ocr_rows_look_unreliable(text, parsed.rows);

    if (use_ocr && reading.text == core::TextRoute::TextLayer &&
        (parsed.rows.empty() || text_rows_unreliable)) {
        const PdfText ocr = statement_pdf_text(settings, document, true, true, status_callback);
        const Parsed ocr_parsed = parse_prepared(ocr.text, source, origin_of(ocr.reading));
        if (good(ocr.text, ocr_parsed))
            return taken(ocr_parsed, ocr.reading, ReadingStep::Fallback);
        if (ocr.reading.text != core::TextRoute::OcrSpace) {
            const PdfText api = _extract_ocr_space_pdf_text(settings.ocr_space, document, status_callback);
            const Parsed api_parsed = parse_prepared(api.text, source, origin_of(api.reading));
            if (good(api.text, api_parsed))
                return taken(api_parsed, api.reading, ReadingStep::Fallback);
            if (api_parsed.rows.empty() && _ocr_text_is_usable(api.text))
                return nothing(api.reading, ReadingStep::Unreadable);
        }
        if (!ocr_parsed.rows.empty())
            return nothing(ocr.reading, ReadingStep::Unreadable);
        if (parsed.rows.empty() && ocr.reading.stopped_by_ocr_page_limit())
            return nothing(ocr.reading, ReadingStep::AsRead);
        if (text_rows_unreliable)
            return nothing(reading, ReadingStep::Unreliable);
    } else if (reading.by_ocr() && _ocr_rows_look_unreliable(text, parsed.rows)) {
        if (reading.text != core::TextRoute::OcrSpace) {
            const PdfText api = _extract_ocr_space_pdf_text(settings.ocr_space, document, status_callback);
            const Parsed api_parsed = parse_prepared(api.text, source, origin_of(api.reading));
            if (good(api.text, api_parsed))
                return taken(api_parsed, api.reading, ReadingStep::Fallback);
        }
        if (auto table = read_scanned_table())
            return *table;
        return nothing(reading, ReadingStep::Unreadable);
    } else if (parsed.rows.empty() && reading.by_ocr()) {
        // Page OCR that found no row at all, not even unreliable ones: heavy
        // rules or a tight grid can scramble a whole page while its cells
        // still read cleanly one by one. Nothing was found, so the reading
        // stays as it was when the cells do not help either.
        if (auto table = read_scanned_table())
            return *table;
    }
    return taken(parsed, reading, ReadingStep::AsRead);
}

} // namespace bank_parser
