// Renders an SVG drawing to a PNG of the given size:
//   vtdl_svg_to_png <in.svg> <out.png> [size]
// Used to make the PNG icons from their drawings in icons-src/.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s in.svg out.png [size]\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const int size = argc > 3 ? QByteArray(argv[3]).toInt() : 16;
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid() || size <= 0) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
