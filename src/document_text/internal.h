// Private helpers of the document text library: unlocking, OCR and the
// OCR.space client. Its sources and the tests include this header.
#pragma once

#include "core/field_readers.h"
#include "document_text/pdf_document.h"
#include "document_text/pdf_reading.h"

#include <QImage>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPDF;
namespace Poppler {
class Document;
}

namespace document_text {

// The row record, the errors and the field readers this library builds on.
using namespace core;

// The offline OCR page limit when HARROWELL_MAX_OCR_PAGES gives none (it is
// absent, empty or not a whole number): a PDF with more pages never goes to
// offline OCR.
extern const int MAX_TESSERACT_OCR_PAGES;
// HARROWELL_MAX_OCR_PAGES as it is now, else MAX_TESSERACT_OCR_PAGES; a value
// that is no page count (not a whole number, or below 0) is warned about,
// naming it.
int _max_ocr_pages_from_environment();

// Poppler's complaints counted, not written out (pdf_reader_warning_count):
// called before a Poppler document is opened through the Qt wrapper.
void _count_pdf_reader_warnings();
// One complaint of Poppler's core, from a reader that gave the core its own
// error callback.
void _note_pdf_reader_warning();

// Where to read a PDF from after unlocking it. `temporary_path` names the
// decrypted copy (empty when the file was not encrypted); whoever receives it
// deletes it, usually through TemporaryPdfCopy.
struct UnlockResult
{
    QString extraction_path;
    QString temporary_path;
};
UnlockResult _unlock_pdf_for_extraction(const QString& pdf_path,
                                        const std::optional<QString>& password = std::nullopt);

// Deletes a decrypted copy on every way out of the scope that owns it.
class TemporaryPdfCopy
{
  public:
    explicit TemporaryPdfCopy(QString path) : m_path(std::move(path)) {}
    ~TemporaryPdfCopy();
    TemporaryPdfCopy(const TemporaryPdfCopy&) = delete;
    TemporaryPdfCopy& operator=(const TemporaryPdfCopy&) = delete;
    void release() { m_path.clear(); }

  private:
    QString m_path;
};

// The name of the file at `path` as it is shown or uploaded. A decrypted copy
// held only in memory (Linux) has no name of its own and is called
// "harrowell_unlocked_<n>.pdf".
QString _pdf_file_name(const QString& path);

// The file opened by qpdf (`password` may be null), warnings kept quiet.
// Throws what qpdf throws.
std::unique_ptr<QPDF> _open_with_qpdf(const QString& path, const char* password);
// Throws the UserError of a file that is no readable PDF, naming `detail`.
[[noreturn]] void _throw_not_readable(const char* detail);

// The file opened by Poppler for reading and rendering; null when Poppler
// cannot load it or it is still locked.
std::unique_ptr<Poppler::Document> _open_with_poppler(const QString& path);

// Poppler's reading in the physical layout; empty when Poppler cannot open the file.
TextLayer _primary_text_layer(const QString& path);
// The file repaired by qpdf and read by Poppler in raw order, for files
// Poppler gives up on. Throws UserError when qpdf cannot read it either.
TextLayer _secondary_text_layer(const QString& path);

// Characters as the user counts them: a surrogate pair is one.
qsizetype _code_points(QStringView text);

// Calls `callback` and ignores its failures: progress display must never stop a read.
void _report(const StatusCallback& callback, const QString& message);

// Text-quality measures of OCR output.
int _ocr_token_count(const QString& text);
// Matches of the plain two-decimal shape (digit, digits or commas, point, two digits).
int _plain_amount_count(const QString& text);

// OCR text with digit groups that the engine split after a grouping comma
// joined again ("1,04, 303.87" -> "1,04,303.87"): a single blank after a comma
// inside a figure goes when the joined figure has Indian or international
// grouping. Two figures side by side, or a comma before a column gap, stay.
QString _repair_digit_groups(const QString& text);

// The OCR text of every page of `document` read by the Tesseract program
// `tesseract`, rendered at `densities` (one per page; 0 for `default_dpi`),
// pages joined by line breaks; progress as ocr_page_status() texts. Throws
// UserError when a page cannot be rendered or Tesseract fails.
QString _ocr_document(const QString& tesseract, const Poppler::Document& document,
                      const std::vector<double>& densities, double default_dpi, const OcrOptions& options,
                      const StatusCallback& status_callback);

// The pixel density of each of the first `page_count` pages that is one
// embedded image of the page's shape (0 for other pages), from the image's
// size in pixels and the page's declared size. A phone scanner may declare 72 or 96 pixels per inch:
// such a page is rendered at its image's density, not at a multiple of the
// declared size, which would only blow up the pixels the image has.
std::vector<double> _one_image_densities(const QString& path, int page_count);

// The page images to try OCR on: the page alone when it is a clean light scan,
// otherwise seven enhanced versions.
QList<QImage> _dark_scan_variants(const QImage& image);
// Uneven light (a phone photo, a lamp to one side): each pixel divided by the
// paper's own brightness around it, so the far side's text is as dark on as
// white a ground as the near side's. Greyscale out.
QImage _normalise_background(const QImage& image);
// The tilt of the text lines in degrees (positive: the lines fall to the
// right), from the horizontal projection of the ink; 0 when none is found.
double _text_skew_degrees(const QImage& image);
// The page turned level when its lines tilt by more than a few tenths of a degree.
QImage _deskewed(const QImage& image);
// Tesseract's own local (Sauvola) thresholding, for pages whose light varies.
extern const QString ADAPTIVE_THRESHOLD_PASS;
// Index of the text kept from OCR runs over the variants of one page: a later
// text replaces the kept one only when it scores strictly higher.
qsizetype _best_ocr_variant(const QStringList& texts);

// Full path of the Tesseract executable, or empty text: one bundled beside
// the program, else on the search path, else in PROGRAMFILES or
// PROGRAMFILES(X86).
QString _find_tesseract();
// What to do when no Tesseract is found, for this platform.
QString _tesseract_missing_message();
// One run of the Tesseract program `executable` over `image` with `options`
// ("--psm 6 -c ..."), with OpenMP limited to one thread and TESSDATA_PREFIX
// pointed at a tessdata folder beside the program when it has one. Throws
// UserError when the engine fails.
QString _run_tesseract(const QString& executable, const QImage& image, const QString& options);
// Runs one Tesseract job per image, up to one process per core; results in input order.
QStringList _run_tesseract_batch(const QString& executable, const QList<QImage>& images,
                                 const QString& options);

// ---- OCR.space client ---------------------------------------------------------------
// The parts of ocr_settings_from_environment() that concern the service,
// each read from the environment (and the key's stores) as it is now.
OcrSpaceSettings _ocr_space_settings_from_environment();
QString _ocr_space_api_key();
int _ocr_space_timeout_seconds();
QString _ocr_space_endpoint();
// The key used when no environment variable or key file gives one; a
// deployment setting, empty unless the build configured one.
QString _ocr_space_default_key();
struct MultipartBody
{
    QByteArray content_type;
    QByteArray body;
};
// The form as bytes, exactly as the upload sends it (the request streams the
// same parts from the file through QHttpMultiPart). An empty `boundary` gets
// a fresh one. Throws std::runtime_error when the file cannot be read.
MultipartBody _ocr_space_multipart_body(const QList<std::pair<QString, QString>>& fields,
                                        const QString& file_path, const QByteArray& boundary = QByteArray());
// The service's text of the file at `path`; empty when there is no key or
// the exchange fails.
QString _extract_ocr_space_text_from_path(const OcrSpaceSettings& settings, const QString& path);
// The same with the settings read from the environment for this one call.
QString _extract_ocr_space_text_from_path(const QString& path);

// ---- Scanned table reconstruction ---------------------------------------------------
// The nine boundaries of the eight table columns, in pixels from the left.
QList<int> _detect_table_columns(const QImage& image);
// (top, bottom) of each table row found between two ruled lines, top to bottom.
QList<std::pair<int, int>> _detect_table_rows(const QImage& image);
// Whitens what is left of a grid rule along the edges of a cut-out cell: runs
// of pixel lines from an edge inwards that are inked almost end to end. A
// heavy or slightly skewed rule is wider than the cell inset, and its rest
// would be read as a stray "7", "|" or "-" beside the cell's figures.
void _clear_cell_rules(QImage& cell);
// One position per group of increasing positions no more than `gap` apart:
// the middle one (the upper middle for an even group).
QList<int> _cluster_positions(const QList<int>& values, int gap = 10);

} // namespace document_text
