// Renders the program icon from its SVG into the PNG sizes of the desktop's
// icon theme: OUTDIR/<n>x<n>/apps/NAME.png for each size given.
// usage: xiulan_mkicons icon.svg outdir name size...
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv)
{
    // Three fixed arguments plus at least one size.
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s icon.svg outdir name size...\n", argv[0]);
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        // A non-numeric size reads as 0 and is rejected below; allowed sizes are 1 to 1024. Icons
        // already written for earlier sizes stay when a later size is bad.
        const int size = QByteArray(argv[i]).toInt();
        if (size <= 0 || size > 1024) {
            std::fprintf(stderr, "bad size %s\n", argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // Filling with transparent keeps every pixel the SVG does not paint transparent.
        image.fill(Qt::transparent);
        {
            // The painter is scoped so it has finished with the image before the image is saved.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // The SVG is scaled to fill the whole square, whatever its own proportions.
            svg.render(&p, QRectF(0, 0, size, size));
        }
        // %2 is used twice, so outDir "icons" and size 48 give icons/48x48/apps.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(outDir).arg(size);
        const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        // mkpath creates every missing level; the first size that cannot be written ends the run
        // with 1.
        if (!QDir().mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
