#include "ruled_pdf.h"

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

namespace pdf_fixtures {

namespace {

constexpr double LEFT = 20.0;
constexpr double TOP = 30.0;
constexpr double LINE = 11.0; // points per text line

void draw_page(QPainter& painter, const RuledPage& page)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(8);
    painter.setFont(font);
    painter.setPen(QPen(Qt::black, page.rule_width));
    const double pad = page.padding;
    static const QRegularExpression amount(QStringLiteral("^\\d[\\d,]*\\.\\d{2}$"));
    double y = TOP;
    for (const QString& line : page.lines_above) {
        painter.drawText(QPointF(LEFT, y), line);
        y += LINE + 2;
    }
    y += 4;
    std::vector<double> xs{LEFT};
    for (double width : page.column_widths)
        xs.push_back(xs.back() + width);
    std::vector<double> ys{y};
    for (const QStringList& row : page.rows) {
        qsizetype lines = 1;
        for (const QString& cell : row)
            lines = std::max(lines, cell.count(QLatin1Char('\n')) + 1);
        ys.push_back(ys.back() + double(lines) * LINE + 6.0);
    }
    for (qsizetype r = 0; r < page.rows.size(); ++r) {
        for (qsizetype c = 0; c < page.rows[r].size() && size_t(c) + 1 < xs.size(); ++c) {
            const QRectF cell(QPointF(xs[size_t(c)], ys[size_t(r)]),
                              QPointF(xs[size_t(c) + 1], ys[size_t(r) + 1]));
            const QString& text = page.rows[r][c];
            if (page.amounts_right && amount.match(text).hasMatch())
                painter.drawText(cell.adjusted(pad, 2, -pad, -3), Qt::AlignRight | Qt::AlignTop, text);
            else
                painter.drawText(cell.adjusted(3, 2, -3, -3), Qt::AlignLeft | Qt::AlignTop, text);
        }
    }
    auto rule = [&](QPointF a, QPointF b) {
        if (page.rules == RuledPage::Rules::Stroked)
            painter.drawLine(a, b);
        else if (page.rules == RuledPage::Rules::Filled)
            painter.fillRect(QRectF(a - QPointF(page.rule_width / 2, page.rule_width / 2),
                                    b + QPointF(page.rule_width / 2, page.rule_width / 2)),
                             Qt::black);
    };
    for (double ry : ys)
        rule(QPointF(xs.front(), ry), QPointF(xs.back(), ry));
    for (double rx : xs)
        rule(QPointF(rx, ys.front()), QPointF(rx, ys.back()));
}

} // namespace

bool write_ruled_pdf(const QString& path, const QList<RuledPage>& pages)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        draw_page(painter, pages[i]);
    }
    return painter.end();
}

QList<QImage> ruled_page_images(const QList<RuledPage>& pages, int dpi)
{
    QList<QImage> images;
    const QSizeF a4 = QPageSize(QPageSize::A4).sizePoints();
    for (const RuledPage& page : pages) {
        QImage image(qRound(a4.width() * dpi / 72.0), qRound(a4.height() * dpi / 72.0), QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(dpi / 72.0, dpi / 72.0);
        draw_page(painter, page);
        painter.end();
        images.append(image);
    }
    return images;
}

} // namespace pdf_fixtures
