// The logo at the top of the control column, sharp at any display scale.
#pragma once

#include <QPixmap>
#include <QString>

namespace nivaro::app {

// The logo at the size of the picture at `png_path` (236 x 70), drawn from the program's SVG
// at `device_pixel_ratio`, so a scaled display shows it sharp; the picture itself when the SVG
// cannot be drawn. A null pixmap when the picture is missing.
QPixmap logo_pixmap(const QString& png_path, qreal device_pixel_ratio);

}  // namespace nivaro::app
