// Workbooks are written with libxlsxwriter, which produces files that Excel
// and LibreOffice open without repair prompts.
#include "sheets/xlsx_writer.h"

#include "core/transaction.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <memory>
#include <xlsxwriter.h>

namespace sheets {

namespace {

// The most characters a cell can hold.
constexpr qsizetype CELL_TEXT_LIMIT = 32767;

// Text over the limit is shortened without an error. The limit is compared with the QString size,
// so it counts UTF-16 units and not the bytes of the UTF-8 result, which may be more.
QByteArray cell_text(const QString& text)
{
    if (text.size() <= CELL_TEXT_LIMIT)
        return text.toUtf8();
    qsizetype cut = CELL_TEXT_LIMIT;
    // A high surrogate at index 32766 has its other half at 32767, just past the cut, so the cut
    // moves back to 32766 and the whole pair is dropped.
    if (text.at(cut - 1).isHighSurrogate())
        --cut; // never split a character in two
    return text.left(cut).toUtf8();
}

// Frees a workbook whose writing was abandoned, without writing the file.
struct WorkbookFree
{
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};

} // namespace

// Builds the workbook in libxlsxwriter's structures and writes the file only at workbook_close, so
// an exception thrown before then leaves whatever stands at `path` untouched.
void write_xlsx_workbook(const QString& path, const WorkbookSheet& sheet)
{
    const auto error = [&path](const QString& reason) {
        return core::UserError(QStringLiteral("Cannot save the workbook %1: %2").arg(path, reason));
    };
    const QByteArray file_name = QFile::encodeName(path);
    std::unique_ptr<lxw_workbook, WorkbookFree> workbook(workbook_new(file_name.constData()));
    if (!workbook)
        throw error(QStringLiteral("out of memory"));

    const QByteArray sheet_name = sheet.name.toUtf8();
    // Checked ahead of workbook_add_worksheet, which returns only null on failure; this call gives
    // an error code that can be put into words for the user.
    const lxw_error name_error = workbook_validate_sheet_name(workbook.get(), sheet_name.constData());
    if (name_error != LXW_NO_ERROR)
        throw error(QString::fromUtf8(lxw_strerror(name_error)));
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook.get(), sheet_name.constData());
    if (!worksheet)
        throw error(QStringLiteral("the sheet could not be added"));
    // Formats belong to the workbook and are freed with it.
    lxw_format* bold = workbook_add_format(workbook.get());
    format_set_bold(bold);
    lxw_format* day = workbook_add_format(workbook.get());
    format_set_num_format(day, "dd-mm-yyyy");

    // Becomes the width of the widest row, headers included: with 3 headers and a row of 5 cells
    // it ends at 5, and the filter reaches column index 4.
    size_t columns = static_cast<size_t>(sheet.headers.size());
    for (qsizetype c = 0; c < sheet.headers.size(); ++c)
        worksheet_write_string(worksheet, 0, static_cast<lxw_col_t>(c),
                               cell_text(sheet.headers.at(c)).constData(), bold);
    // Row 0 holds the headers, so data starts at 1. After the loop this is the last row used, or
    // still 0 when there are no rows.
    lxw_row_t row_number = 0;
    for (const auto& row : sheet.rows) {
        ++row_number;
        columns = std::max(columns, row.size());
        for (size_t c = 0; c < row.size(); ++c) {
            const auto column = static_cast<lxw_col_t>(c);
            lxw_error result = LXW_NO_ERROR;
            if (const QString* text = std::get_if<QString>(&row[c])) {
                if (!text->isEmpty())
                    result = worksheet_write_string(worksheet, row_number, column,
                                                    cell_text(*text).constData(), nullptr);
            } else if (const QDate* date = std::get_if<QDate>(&row[c])) {
                // Excel's calendar runs from 1900 to 9999; a date outside it, or an invalid one,
                // leaves its cell blank and the export goes on.
                if (date->isValid() && date->year() >= 1900 && date->year() <= 9999) {
                    lxw_datetime when = {date->year(), date->month(), date->day(), 0, 0, 0.0};
                    result = worksheet_write_datetime(worksheet, row_number, column, &when, day);
                }
            } else if (const double value = std::get<double>(row[c]); std::isfinite(value)) {
                result = worksheet_write_number(worksheet, row_number, column, value, nullptr);
            }
            if (result != LXW_NO_ERROR)
                throw error(QString::fromUtf8(lxw_strerror(result)));
        }
    }

    worksheet_freeze_panes(worksheet, 1, 0);
    // With no columns, `columns - 1` would wrap round to a huge unsigned value.
    if (columns > 0)
        worksheet_autofilter(worksheet, 0, 0, row_number, static_cast<lxw_col_t>(columns - 1));
    for (size_t c = 0; c < sheet.column_widths.size(); ++c)
        worksheet_set_column(worksheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                             sheet.column_widths[c], nullptr);

    // workbook_close frees the workbook even when it fails, so ownership is released first;
    // otherwise WorkbookFree would free it a second time.
    const lxw_error result = workbook_close(workbook.release());
    if (result != LXW_NO_ERROR)
        throw error(QString::fromUtf8(lxw_strerror(result)));
}

} // namespace sheets
