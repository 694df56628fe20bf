#include "pdf_fixtures.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>

namespace pdf_fixtures {

namespace {

constexpr double kMargin = 24.0;     // points
constexpr double kLineHeight = 16.0; // points
constexpr int kFontPoints = 10;

QString amount_text(qint64 cents)
{
    QString whole = QString::number(cents / 100);
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    return QStringLiteral("%1.%2").arg(whole).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// Draws in points; the painter is scaled from device pixels to points first.
// Cells of a line are separated by tabs and drawn at fixed columns (amounts
// right-aligned), as a bank's statement prints them. A plain sans font: the
// dotted zero of monospace fonts is what OCR misreads most.
// Two text columns and two amount columns.
const QList<TableColumn>& default_columns()
{
    static const QList<TableColumn> columns{{kMargin, false}, {100.0, false}, {400.0, true}, {520.0, true}};
    return columns;
}

void draw_lines(QPainter& painter, const QStringList& lines, double dots_per_point,
                const QList<TableColumn>& columns = default_columns())
{
    painter.scale(dots_per_point, dots_per_point);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(kFontPoints);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(font, painter.device());
    double y = kMargin;
    for (const QString& line : lines) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        for (qsizetype i = 0; i < cells.size() && i < columns.size(); ++i) {
            const TableColumn& column = columns[i];
            const double width = column.right_aligned ? metrics.horizontalAdvance(cells[i]) : 0.0;
            painter.drawText(QPointF(column.x - width, y), cells[i]);
        }
        y += kLineHeight;
    }
}

// The page in grey, turned by `degrees` about its centre on white.
QImage turned_page(const QImage& page, double degrees)
{
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    QImage turned(grey.size(), QImage::Format_Grayscale8);
    turned.fill(255);
    QPainter painter(&turned);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(turned.width() / 2.0, turned.height() / 2.0);
    painter.rotate(degrees);
    painter.translate(-turned.width() / 2.0, -turned.height() / 2.0);
    painter.drawImage(0, 0, grey);
    return turned;
}

QPageSize pdf_page_size(const QSizeF& points)
{
    return QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch);
}

} // namespace

Statement generic_statement(int page_count, int rows_per_page)
{
    static const char* const narrations[] = {"NEFT ACME TRADERS", "UPI RAJ STORES",  "IMPS SHARMA AND SONS",
                                             "ATM WDL MG ROAD",   "CHQ 000451 RENT", "NEFT SALARY JAN",
                                             "BANK CHARGES",      "UPI GROCERY MART"};
    Statement statement;
    qint64 balance = 2500000; // cents
    int row = 0;
    for (int page = 0; page < page_count; ++page) {
        // The first page's opening balance proves the first row's side, as on
        // most statements.
        QStringList lines{QStringLiteral("ACME BANK LTD     Statement of Account"),
                          page == 0 ? QStringLiteral("Account No: 000123456789     Opening Balance : %1")
                                          .arg(amount_text(balance))
                                    : QStringLiteral("Account No: 000123456789     Branch: MG Road"),
                          QStringLiteral("Date\tParticulars\tAmount\tBalance")};
        for (int i = 0; i < rows_per_page; ++i, ++row) {
            const qint64 amount = 10000 + (qint64(row) * 7919 * 13) % 1500000 + (row * 37) % 100;
            // The first row says which side it is on; the rest follow from the balance.
            const bool credit = row == 0 || row % 3 == 1 || balance < amount + 100000;
            QString narration =
                row == 0 ? QStringLiteral("CASH DEPOSIT BRANCH") : QString::fromLatin1(narrations[row % 8]);
            balance += credit ? amount : -amount;
            const QDate date = QDate(2025, 1, 2).addDays(row);
            lines.append(QStringLiteral("%1\t%2\t%3\t%4")
                             .arg(date.toString(QStringLiteral("dd-MM-yyyy")), narration, amount_text(amount),
                                  amount_text(balance)));
            core::Transaction expected;
            expected.date = date.toString(Qt::ISODate);
            expected.narration = narration;
            (credit ? expected.credit : expected.debit) = amount / 100.0;
            expected.balance = balance / 100.0;
            statement.rows.push_back(expected);
        }
        lines.append(QString());
        lines.append(QStringLiteral("\t\t\tPage %1 of %2").arg(page + 1).arg(page_count));
        statement.pages.append(lines);
    }
    return statement;
}

QSizeF page_size(int line_count)
{
    return QSizeF(595.0, 2 * kMargin + kLineHeight * qMax(1, line_count));
}

bool write_text_pdf(const QString& path, const QList<QStringList>& pages)
{
    return write_table_pdf(path, pages, default_columns());
}

bool write_table_pdf(const QString& path, const QList<QStringList>& pages, const QList<TableColumn>& columns)
{
    QPdfWriter writer(path);
    writer.setResolution(288);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(pdf_page_size(page_size(int(pages.value(0).size()))));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            writer.setPageSize(pdf_page_size(page_size(int(pages[i].size()))));
            writer.newPage();
        }
        painter.save();
        draw_lines(painter, pages[i], 288.0 / 72.0, columns);
        painter.restore();
    }
    return painter.end();
}

QList<QImage> page_images(const QList<QStringList>& pages, int dpi)
{
    QList<QImage> images;
    for (const QStringList& lines : pages) {
        const QSizeF points = page_size(int(lines.size()));
        QImage image(qRound(points.width() * dpi / 72.0), qRound(points.height() * dpi / 72.0),
                     QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        draw_lines(painter, lines, dpi / 72.0);
        painter.end();
        images.append(image);
    }
    return images;
}

QImage darkened(const QImage& page, unsigned seed)
{
    QRandomGenerator random(seed);
    QImage out = page.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int ink = 255 - qGray(line[x]); // 0 on paper, 255 on text
            const int paper = 140 + int(random.bounded(20)) - 10;
            const int v = qBound(0, paper - ink * paper / 255 + int(random.bounded(12)), 255);
            line[x] = qRgb(v, v, v);
        }
    }
    return out;
}

QImage office_scan(const QImage& page, unsigned seed, double skew_degrees)
{
    QRandomGenerator random(seed);
    const QImage turned = turned_page(page, skew_degrees);
    QImage out = turned.copy();
    for (int y = 0; y < out.height(); ++y) {
        const uchar* up = turned.constScanLine(qMax(0, y - 1));
        const uchar* mid = turned.constScanLine(y);
        const uchar* down = turned.constScanLine(qMin(turned.height() - 1, y + 1));
        uchar* line = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            const int l = qMax(0, x - 1);
            const int r = qMin(out.width() - 1, x + 1);
            // A slight blur: the pixel with a quarter of its neighbours.
            const int blurred = (8 * mid[x] + up[x] + down[x] + mid[l] + mid[r]) / 12;
            // Light grey paper; ink a little lighter than black.
            const int shade = 232 - (255 - blurred) * 200 / 255;
            line[x] = uchar(qBound(0, shade + int(random.bounded(17)) - 8, 255));
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    out.save(&buffer, "JPEG", 60);
    QImage compressed = QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_Grayscale8);
    compressed.setDotsPerMeterX(page.dotsPerMeterX());
    compressed.setDotsPerMeterY(page.dotsPerMeterY());
    return compressed;
}

QImage phone_photo(const QImage& page, unsigned seed, double skew_degrees, double falloff)
{
    QRandomGenerator random(seed);
    const QImage turned = turned_page(page, skew_degrees);
    QImage out = turned.copy();
    const int width = out.width();
    for (int y = 0; y < out.height(); ++y) {
        const uchar* up = turned.constScanLine(qMax(0, y - 1));
        const uchar* mid = turned.constScanLine(y);
        const uchar* down = turned.constScanLine(qMin(turned.height() - 1, y + 1));
        uchar* line = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int l = qMax(0, x - 1);
            const int r = qMin(width - 1, x + 1);
            const int blurred = (4 * mid[x] + up[x] + down[x] + mid[l] + mid[r]) / 8;
            // Paper a warm grey under the lamp, darker away from it; ink not quite black.
            const double light = 1.0 - (1.0 - falloff) * double(x) / qMax(1, width - 1);
            const double shade = (40.0 + (225.0 - 40.0) * blurred / 255.0) * light;
            line[x] = uchar(qBound(0, int(shade) + int(random.bounded(25)) - 12, 255));
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    out.save(&buffer, "JPEG", 55);
    QImage compressed = QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_Grayscale8);
    compressed.setDotsPerMeterX(page.dotsPerMeterX());
    compressed.setDotsPerMeterY(page.dotsPerMeterY());
    return compressed;
}

QImage smudged_amount(const QImage& page, int dpi, int line_index)
{
    QImage out = page.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&out);
    painter.scale(dpi / 72.0, dpi / 72.0);
    const double baseline = kMargin + kLineHeight * line_index;
    painter.fillRect(QRectF(330.0, baseline - 11.0, 74.0, 14.0), QColor(40, 40, 40));
    painter.end();
    return out;
}

bool write_image_pdf(const QString& path, const QList<QImage>& images, int dpi)
{
    QPdfWriter writer(path);
    writer.setResolution(dpi);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    auto size_of = [dpi](const QImage& image) {
        return QSizeF(image.width() * 72.0 / dpi, image.height() * 72.0 / dpi);
    };
    writer.setPageSize(pdf_page_size(size_of(images.value(0))));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (qsizetype i = 0; i < images.size(); ++i) {
        if (i > 0) {
            writer.setPageSize(pdf_page_size(size_of(images[i])));
            writer.newPage();
        }
        painter.drawImage(QRect(0, 0, images[i].width(), images[i].height()), images[i]);
    }
    return painter.end();
}

namespace {

// One page of `width_points` x `height_points`, with `content` as its content
// stream when there is one, written byte by byte with its cross-reference table.
bool write_one_page_pdf(const QString& path, int width_points, int height_points, const QByteArray& content)
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        QStringLiteral("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %1 %2] /Resources << >>%3 >>")
            .arg(width_points)
            .arg(height_points)
            .arg(content.isNull() ? QString() : QStringLiteral(" /Contents 4 0 R"))
            .toLatin1(),
    };
    if (!content.isNull())
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                       "\nendstream");
    int number = 1;
    for (const QByteArray& object : objects) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(number++) + " 0 obj\n" + object + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(number) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QStringLiteral("%1 00000 n \n").arg(offset, 10, 10, QLatin1Char('0')).toLatin1();
    pdf += "trailer\n<< /Size " + QByteArray::number(number) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size();
}

} // namespace

bool write_blank_pdf(const QString& path, int width_points, int height_points)
{
    return write_one_page_pdf(path, width_points, height_points, QByteArray());
}

bool write_pdf_with_content(const QString& path, const QByteArray& content)
{
    return write_one_page_pdf(path, 200, 200, content);
}

bool encrypt_pdf(const QString& input, const QString& output, const QString& user_password)
{
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"),
               {QStringLiteral("--encrypt"), user_password, QStringLiteral("owner-secret"),
                QStringLiteral("256"), QStringLiteral("--"), input, output});
    return qpdf.waitForFinished(60000) && qpdf.exitStatus() == QProcess::NormalExit && qpdf.exitCode() == 0;
}

} // namespace pdf_fixtures
