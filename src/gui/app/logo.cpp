#include "gui/app/logo.hpp"

#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// The resources are compiled into a static library: they are registered on first use.
static void init_logo_resources() {
    Q_INIT_RESOURCE(resources);
}

namespace nivaro::app {

QPixmap logo_pixmap(const QString& png_path, qreal device_pixel_ratio) {
    const QPixmap picture(png_path);
    if (picture.isNull()) return picture;  // missing: the window shows no logo
    init_logo_resources();
    QSvgRenderer svg(QStringLiteral(":/Velmoralogo.svg"));
    if (!svg.isValid()) return picture;
    const qreal ratio = device_pixel_ratio > 0 ? device_pixel_ratio : 1.0;
    const QSize logical = picture.size() / picture.devicePixelRatio();
    QPixmap drawn(
        QSize(int(std::ceil(logical.width() * ratio)), int(std::ceil(logical.height() * ratio))));
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(drawn.size())));
    }
    drawn.setDevicePixelRatio(ratio);
    return drawn;
}

}  // namespace nivaro::app
