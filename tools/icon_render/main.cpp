// Renders SVG drawings on the build machine.
//   icon_render png <in.svg> <out pattern> <stroke width | -> <size>...
//       one PNG per size, named by the pattern with "{size}" replaced by the size. Drawings in
//       "currentColor" come out black so the program can tint them; a stroke width replaces the
//       drawing's own 1.6 (the heavier variant).
//   icon_render ico <in.svg> <out.ico> <size>...
//       a Windows icon holding one PNG image per size (up to 256).
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <vector>

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "icon_render: %s\n", qPrintable(message));
    return 1;
}

QImage render(const QByteArray& svg, int size) {
    QSvgRenderer renderer(svg);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return image;
}

QByteArray png_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void put_u16(QByteArray& out, int value) {
    out.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
}

void put_u32(QByteArray& out, qint64 value) {
    put_u16(out, int(value & 0xffff));
    put_u16(out, int((value >> 16) & 0xffff));
}

// ICONDIR, one ICONDIRENTRY per image, then the PNG images themselves (accepted since Vista).
QByteArray ico_bytes(const std::vector<QByteArray>& images, const std::vector<int>& sizes) {
    QByteArray out;
    put_u16(out, 0);
    put_u16(out, 1);
    put_u16(out, int(images.size()));
    qint64 offset = 6 + 16 * qint64(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int side = sizes[i] >= 256 ? 0 : sizes[i]; // 0 means 256
        out.append(char(side)).append(char(side)).append(char(0)).append(char(0));
        put_u16(out, 1);
        put_u16(out, 32);
        put_u32(out, images[i].size());
        put_u32(out, offset);
        offset += images[i].size();
    }
    for (const QByteArray& image : images)
        out.append(image);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5 || (args[1] != "png" && args[1] != "ico"))
        return fail("usage: icon_render png <in.svg> <out.png> <size> [<stroke width>] | "
                    "ico <in.svg> <out.ico> <size>...");
    QFile input(args[2]);
    if (!input.open(QIODevice::ReadOnly))
        return fail("cannot read " + args[2]);
    QByteArray svg = input.readAll();
    if (!QSvgRenderer(svg).isValid())
        return fail(args[2] + " is not a valid SVG drawing");

    if (args[1] == "png") {
        if (args.size() < 6)
            return fail("png needs a pattern, a stroke width and at least one size");
        svg.replace("currentColor", "#000000");
        if (args[4] != "-")
            svg.replace("stroke-width=\"1.6\"", "stroke-width=\"" + args[4].toLatin1() + "\"");
        for (qsizetype i = 5; i < args.size(); ++i) {
            const int size = args[i].toInt();
            if (size <= 0 || size > 1024)
                return fail("bad size " + args[i]);
            QString path = args[3];
            path.replace("{size}", args[i]);
            if (!write_file(path, png_bytes(render(svg, size))))
                return fail("cannot write " + path);
        }
        return 0;
    }

    std::vector<QByteArray> images;
    std::vector<int> sizes;
    for (qsizetype i = 4; i < args.size(); ++i) {
        const int size = args[i].toInt();
        if (size <= 0 || size > 256)
            return fail("bad icon size " + args[i]);
        sizes.push_back(size);
        images.push_back(png_bytes(render(svg, size)));
    }
    return write_file(args[3], ico_bytes(images, sizes)) ? 0 : fail("cannot write " + args[3]);
}
