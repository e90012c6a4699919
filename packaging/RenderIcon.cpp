// Draws the program's SVG picture into the PNG sizes of the desktop's icon theme:
//     velk-render-icon picture.svg outdir name 16 32 48 ...  ->  outdir/16x16/apps/name.png ...
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char *argv[])
{
    // At least one size must follow the picture, the output folder and the name. Usage errors exit
    // with 2, and read or write errors exit with 1.
    if (argc < 5) {
        std::fputs("usage: velk-render-icon picture.svg outdir name size...\n", stderr);
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "velk-render-icon: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        const int size = QByteArray(argv[i]).toInt();
        // toInt gives 0 for text that is not a number, so such a size is refused. Sizes earlier on
        // the line have already been written when a bad one stops the run.
        if (size <= 0 || size > 1024)
            return 2;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, so it is cleared to transparent before drawing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The picture is drawn across the whole square image.
        svg.render(&painter);
        painter.end();
        // %2 is used twice, so outDir "out" with size 48 becomes "out/48x48/apps".
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(outDir).arg(size);
        if (!QDir().mkpath(folder) || !image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"))) {
            std::fprintf(stderr, "velk-render-icon: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
