// Renders the program's scalable icon into the PNG sizes of the hicolor icon theme.
//   nivaro-icon-render SVG OUT_DIR NAME SIZE...
// writes OUT_DIR/<SIZE>x<SIZE>/apps/NAME.png for every SIZE.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    // Five arguments are the program name, the SVG, the folder, the name and at least one size.
    if (argc < 5) {
        std::fprintf(stderr, "usage: nivaro-icon-render SVG OUT_DIR NAME SIZE...\n");
        return 2;
    }
    QSvgRenderer svg{QString::fromLocal8Bit(argv[1])};
    if (!svg.isValid()) {
        std::fprintf(stderr, "nivaro-icon-render: cannot read %s\n", argv[1]);
        return 1;
    }
    const QDir out{QString::fromLocal8Bit(argv[2])};
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        // Sizes are checked one by one as they are drawn, so PNGs written before a bad size stay
        // on disk.
        if (!ok || size <= 0 || size > 1024) {
            std::fprintf(stderr, "nivaro-icon-render: bad size %s\n", argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, so it must be cleared before the icon is drawn
        // over it.
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            svg.render(&painter, QRectF(0, 0, size, size));
        }
        // arg replaces both %1 marks, so 48 gives 48x48/apps.
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QString file =
            out.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        // mkpath also creates missing parents and succeeds when the folder already exists.
        if (!out.mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "nivaro-icon-render: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
