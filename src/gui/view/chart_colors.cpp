/*
 * Turns colour names into QColor values and builds the tooltip shades and fonts the charts draw
 * with. The functions share nothing but constants, so they can be called in any order.
 */
#include "gui/view/chart_colors.hpp"

#include <QStringList>

#include <cmath>

namespace nivaro::view {

QColor chart_color(std::string_view name) {
    struct Named {
        std::string_view name;
        QColor color;
    };
    static const Named kNames[] = {
        {"m", QColor::fromRgbF(0.75f, 0.0f, 0.75f)},
        {"y", QColor::fromRgbF(0.75f, 0.75f, 0.0f)},
        {"c", QColor::fromRgbF(0.0f, 0.75f, 0.75f)},
        {"g", QColor::fromRgbF(0.0f, 0.5f, 0.0f)},
        {"b", QColor::fromRgbF(0.0f, 0.0f, 1.0f)},
        {"r", QColor::fromRgbF(1.0f, 0.0f, 0.0f)},
        {"k", QColor::fromRgbF(0.0f, 0.0f, 0.0f)},
        {"w", QColor::fromRgbF(1.0f, 1.0f, 1.0f)},
        {"white", QColor(255, 255, 255)},
        {"red", QColor(255, 0, 0)},
        {"orange", QColor(255, 165, 0)},
        {"turquoise", QColor(64, 224, 208)},
        {"indigo", QColor(75, 0, 130)},
    };
    // Names must match exactly, case included, so "R" is not found and ends as black.
    for (const auto& n : kNames)
        if (n.name == name) return n.color;
    return QColor(0, 0, 0);
}

QColor tooltip_face_color(const QColor& c) {
    // A channel of 0 becomes 2/3 and 1 stays 1, so black gives a light grey; the alpha of c is not
    // used.
    QColor face = QColor::fromRgbF((c.redF() + 2) / 3, (c.greenF() + 2) / 3, (c.blueF() + 2) / 3);
    face.setAlphaF(0.7f);
    return face;
}

QFont chart_font(double points, bool bold) {
    QFont font;
    // Listed in order of preference; Qt falls back to a later family when an earlier one is not
    // installed.
    font.setFamilies({QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans"), QStringLiteral("Helvetica"),
                      QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    // 10 points give 10 * 100 / 72 = 13.9, rounded to 14 because setPixelSize takes whole pixels.
    font.setPixelSize(static_cast<int>(std::lround(points_to_pixels(points))));
    font.setBold(bold);
    return font;
}

}  // namespace nivaro::view
