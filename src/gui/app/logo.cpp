#include "gui/app/logo.hpp"

#include <QPainter>
#ifdef NIVARO_LOGO_FROM_PNG
#include <QImage>
#else
#include <QSvgRenderer>
#endif

#include <cmath>

// The resources are compiled into a static library: they are registered on first use.
static void init_logo_resources() {
#ifdef NIVARO_LOGO_FROM_PNG
    Q_INIT_RESOURCE(logo_x3);
#else
    Q_INIT_RESOURCE(resources);
#endif
}

namespace nivaro::app {

QPixmap logo_pixmap(const QString& png_path, qreal device_pixel_ratio) {
    const QPixmap picture(png_path);
    if (picture.isNull()) return picture;  // missing: the window shows no logo
    init_logo_resources();
#ifdef NIVARO_LOGO_FROM_PNG
    // The SVG drawn at three times the size on the build host (no Qt SVG here).
    const QImage svg_drawn(QStringLiteral(":/Velmoralogo_x3.png"));
    if (svg_drawn.isNull()) return picture;
#else
    QSvgRenderer svg(QStringLiteral(":/Velmoralogo.svg"));
    if (!svg.isValid()) return picture;
#endif
    const qreal ratio = device_pixel_ratio > 0 ? device_pixel_ratio : 1.0;
    const QSize logical = picture.size() / picture.devicePixelRatio();
    QPixmap drawn(
        QSize(int(std::ceil(logical.width() * ratio)), int(std::ceil(logical.height() * ratio))));
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
#ifdef NIVARO_LOGO_FROM_PNG
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(drawn.size())), svg_drawn);
#else
        svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(drawn.size())));
#endif
    }
    drawn.setDevicePixelRatio(ratio);
    return drawn;
}

}  // namespace nivaro::app
