/*
 * Turns a pointer position into a tooltip: a search over the point layers yields the nearest
 * sample, whose layer then decides the text format, the axis labels and the box colour. The result
 * points into the caller's layer vector, so it must be used before that vector changes or goes
 * away. The label filters its parent chart's events to know when to hide.
 */
#include "gui/view/chart_tooltip.hpp"

#include <qcustomplot.h>
#include <QEvent>

#include <cmath>
#include <limits>

#include "core/model/number_format.hpp"
#include "gui/view/chart_colors.hpp"

namespace nivaro::view {

namespace {

std::string annotation(double x, std::string_view x_label, std::string_view y_label,
                       const std::string& y_text) {
    std::string text;
    text.append(x_label).append(": ").append(format_fixed2(x)).append("\n");
    text.append(y_label).append(": ").append(y_text);
    return text;
}

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

}  // namespace

std::string annotation_float(double x, double y, std::string_view x_label,
                             std::string_view y_label) {
    return annotation(x, x_label, y_label, repr(y));
}

std::string annotation_int(double x, double y, std::string_view x_label, std::string_view y_label) {
    return annotation(x, x_label, y_label, format_fixed0(y));
}

// Dereferences the layer unchecked: a default-constructed HoveredPoint must not be passed.
std::string tooltip_text(const HoveredPoint& p) {
    const PointLayer& l = *p.layer;
    return l.form == TooltipForm::Int ? annotation_int(p.x, p.y, l.x_label, l.y_label)
                                      : annotation_float(p.x, p.y, l.x_label, l.y_label);
}

std::optional<HoveredPoint> find_hovered_point(const std::vector<PointLayer>& layers, QPointF pos,
                                               double radius) {
    std::optional<HoveredPoint> best;
    // Starting at the squared radius makes the limit inclusive without square roots: with radius
    // 5, a point 3 px across and 4 px down gives 25 and still counts.
    double best_d2 = radius * radius;
    for (const PointLayer& layer : layers) {
        QCPGraph* g = layer.graph;
        if (!g || !g->realVisibility() || g->data()->isEmpty()) continue;
        QCPAxis* key_axis = g->keyAxis();
        if (!key_axis) continue;
        // Widget x is mapped straight to keys, so this relies on a horizontal key axis.
        double k1 = key_axis->pixelToCoord(pos.x() - radius);
        double k2 = key_axis->pixelToCoord(pos.x() + radius);
        // On a reversed axis the left pixel has the larger key, and the search below needs
        // ascending bounds.
        if (k1 > k2) std::swap(k1, k2);
        // Passing false keeps the search from adding the neighbour just outside each bound.
        auto begin = g->data()->findBegin(k1, false);
        auto end = g->data()->findEnd(k2, false);
        for (auto it = begin; it != end; ++it) {
            // NaN values are gaps in the line and have no pixel position.
            if (std::isnan(it->value)) continue;
            const QPointF px = g->coordsToPixels(it->key, it->value);
            const double dx = px.x() - pos.x(), dy = px.y() - pos.y();
            const double d2 = dx * dx + dy * dy;
            // The later layer (drawn on top) wins a tie.
            if (d2 <= best_d2) {
                best_d2 = d2;
                best = HoveredPoint{&layer, it->key, it->value, px};
            }
        }
    }
    return best;
}

HoverTooltip::HoverTooltip(QWidget* chart) : QLabel(chart) {
    setObjectName(QStringLiteral("chart_tooltip"));
    // Otherwise a box under the pointer would take the mouse from the chart, whose Leave event
    // would hide the box again.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(chart_font(10));
    // Keeps QLabel from guessing that a label text is rich text.
    setTextFormat(Qt::PlainText);
    hide();
    // A pointer that leaves the chart sends it no further motion: the chart's leave ends it.
    if (chart) chart->installEventFilter(this);
}

bool HoverTooltip::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Leave:
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
            hide();
            break;
        default:
            break;
    }
    // The event is only observed; the base class result lets the chart go on handling it.
    return QLabel::eventFilter(watched, event);
}

void HoverTooltip::show_point(const HoveredPoint& point) {
    const QColor face = tooltip_face_color(point.layer->color);
    // The empty style sheet marks the first call, when face_ does not yet describe any applied
    // style.
    if (face != face_ || styleSheet().isEmpty()) {
        // Setting a style sheet parses it and polishes the label again: not at every move.
        face_ = face;
        QColor edge(0, 0, 0);
        edge.setAlphaF(0.7f);
        const QColor ink(0, 0, 0);
        setStyleSheet(QStringLiteral("QLabel { background-color: %1; border: 1px solid %2;"
                                     " border-radius: 4px; padding: 3px; color: %3; }")
                          .arg(rgba(face), rgba(edge), rgba(ink)));
    }
    setText(QString::fromStdString(tooltip_text(point)));
    // The placement below uses width() and height(), so the box must first take the size of the
    // new text.
    adjustSize();
    // Above and right of the point; flipped to stay inside the chart.
    QWidget* chart = parentWidget();
    // For a point at (100, 80) and a 90 by 40 box this gives (110, 30). In a chart 180 wide the
    // right edge, 200, would stick out, so x flips to 100 - 90 - 10 = 0.
    int x = static_cast<int>(point.pixel.x()) + 10;
    int y = static_cast<int>(point.pixel.y()) - height() - 10;
    if (chart) {
        if (x + width() > chart->width()) x = static_cast<int>(point.pixel.x()) - width() - 10;
        if (y < 0) y = static_cast<int>(point.pixel.y()) + 10;
        x = std::max(0, x);
    }
    move(x, y);
    show();
    raise();
}

}  // namespace nivaro::view
