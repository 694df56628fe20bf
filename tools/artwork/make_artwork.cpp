// Builds the program's pictures from their SVG drawings: the window icon as a
// Windows .ico (several sizes, PNG inside, as Windows Vista and later read
// them) and the About logo as a JPEG. Run by the build; not shipped.
// Usage: corvane-make-artwork icon IN.svg OUT.ico | logo IN.svg OUT.jpeg
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QtEndian>
#include <cstdio>

namespace {

QImage render(QSvgRenderer& svg, QSize size, const QColor& ground)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    return image;
}

void append_le16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void append_le32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// ICONDIR, one ICONDIRENTRY per size, then each size as a PNG.
QByteArray ico(QSvgRenderer& svg)
{
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    QList<QByteArray> images;
    for (const int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        render(svg, QSize(size, size), Qt::transparent).save(&buffer, "PNG");
        images.append(png);
    }
    QByteArray out;
    append_le16(out, 0); // reserved
    append_le16(out, 1); // icon
    append_le16(out, quint16(images.size()));
    quint32 offset = 6 + 16 * quint32(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int size = sizes[i];
        out.append(char(size >= 256 ? 0 : size)); // 0 means 256
        out.append(char(size >= 256 ? 0 : size));
        out.append(char(0)); // no palette
        out.append(char(0));
        append_le16(out, 1);  // colour planes
        append_le16(out, 32); // bits per pixel
        append_le32(out, quint32(images[i].size()));
        append_le32(out, offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray& image : images)
        out.append(image);
    return out;
}

} // namespace

int main(int argc, char* argv[])
{
    // The offscreen platform: the build machine needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4 ||
        (arguments[1] != QLatin1String("icon") && arguments[1] != QLatin1String("logo"))) {
        std::fprintf(stderr, "usage: corvane-make-artwork icon IN.svg OUT.ico | logo IN.svg OUT.jpeg\n");
        return 2;
    }
    QSvgRenderer svg(arguments[2]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "corvane-make-artwork: cannot read %s\n", qPrintable(arguments[2]));
        return 1;
    }
    QByteArray bytes;
    if (arguments[1] == QLatin1String("icon")) {
        bytes = ico(svg);
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        const QImage logo =
            render(svg, svg.defaultSize() * 2, Qt::white).convertToFormat(QImage::Format_RGB32);
        if (!logo.save(&buffer, "JPEG", 92)) {
            std::fprintf(stderr, "corvane-make-artwork: no JPEG writer\n");
            return 1;
        }
    }
    QSaveFile out(arguments[3]);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        std::fprintf(stderr, "corvane-make-artwork: cannot write %s\n", qPrintable(arguments[3]));
        return 1;
    }
    return 0;
}
