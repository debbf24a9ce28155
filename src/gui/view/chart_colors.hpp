// Colour names of the charts and the fonts the charts draw with.
#pragma once

#include <QColor>
#include <QFont>

#include <string_view>

namespace nivaro::view {

// "m", "y", "r", "w"/"white", "orange", "turquoise", "indigo" and the other single-letter
// names; an unknown or empty name gives black.
QColor chart_color(std::string_view name);

// The face of a hover tooltip: each channel lightened to (c + 2) / 3, the box at alpha 0.7.
QColor tooltip_face_color(const QColor& point_color);

// Charts are laid out at 100 dots per inch: a length in points in chart pixels.
inline constexpr double kChartDpi = 100.0;
inline double points_to_pixels(double points) {
    return points * kChartDpi / 72.0;
}

// A sans-serif chart font of `points` size, sized in pixels so that the screen, SVG and PDF
// renderings agree whatever the device resolution.
QFont chart_font(double points, bool bold = false);

}  // namespace nivaro::view
