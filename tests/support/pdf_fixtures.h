// Statement PDFs made by the tests: text-layer pages drawn with QPdfWriter,
// the same pages as images wrapped in an image-only PDF, encrypted copies.
#pragma once

#include "core/transaction.h"

#include <QImage>
#include <QString>
#include <QStringList>

namespace pdf_fixtures {

// A statement of the generic line layout: one list of printed lines per page
// and the rows a reader should find (dates, amounts and balances).
struct Statement
{
    QList<QStringList> pages;
    core::Transactions rows;
};
Statement generic_statement(int page_count, int rows_per_page);

// Page size in points used by the drawings: an A4-wide strip, short enough
// to keep OCR quick.
QSizeF page_size(int line_count);

// Draws `pages` as real text. Returns false when the file cannot be written.
// A line's cells are separated by tabs: two text columns, then two amount
// columns (right-aligned).
bool write_text_pdf(const QString& path, const QList<QStringList>& pages);
// A column of a drawn table: its left edge, or its right edge when its cells
// are right-aligned (amounts), in points from the page's left side.
struct TableColumn
{
    double x = 0.0;
    bool right_aligned = false;
};
// The same with the table's own columns.
bool write_table_pdf(const QString& path, const QList<QStringList>& pages, const QList<TableColumn>& columns);
// The same pages drawn into images at `dpi`, white background.
QList<QImage> page_images(const QList<QStringList>& pages, int dpi);
// A scanned look: a dark grey background with noise.
QImage darkened(const QImage& page, unsigned seed = 7);
// A very ordinary office scan of a white page: light grey paper with light
// noise, turned by `skew_degrees`, slightly blurred and JPEG-compressed.
QImage office_scan(const QImage& page, unsigned seed = 11, double skew_degrees = 0.4);
// A statement photographed with a phone: turned by `skew_degrees`, light
// falling off from one side to the other (the far side at `falloff` of the
// near side's brightness), slightly blurred, noisy and JPEG-compressed.
QImage phone_photo(const QImage& page, unsigned seed = 5, double skew_degrees = 1.8, double falloff = 0.45);
// Covers the amount printed on line `line_index` (0 = the first line drawn)
// of a page drawn at `dpi` with a dark smudge no reader can see through.
QImage smudged_amount(const QImage& page, int dpi, int line_index);
// An image-only PDF: each image fills one page, no text layer.
bool write_image_pdf(const QString& path, const QList<QImage>& images, int dpi);
// A PDF of one page of `width_points` x `height_points` with no content,
// written byte by byte (for pages no renderer should be asked to draw).
bool write_blank_pdf(const QString& path, int width_points, int height_points);
// A PDF of one page whose content stream is `content` as given (for pages
// that are damaged on purpose), written byte by byte.
bool write_pdf_with_content(const QString& path, const QByteArray& content);
// `qpdf --encrypt` with AES-256; an empty user password opens silently.
bool encrypt_pdf(const QString& input, const QString& output, const QString& user_password);

} // namespace pdf_fixtures
