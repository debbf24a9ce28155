// Hover tooltips on the charts' point layers: their texts, the point under the pointer and
// the box that shows them.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPointF>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QCPGraph;

namespace nivaro::view {

// "<x label>: <x with 2 decimals>\n<y label>: <y>", y as the shortest decimal that reads back
// as the same number (float form) or with no decimals (integer form).
std::string annotation_float(double x, double y, std::string_view x_label,
                             std::string_view y_label);
std::string annotation_int(double x, double y, std::string_view x_label, std::string_view y_label);

enum class TooltipForm { Float, Int };

// A series whose points carry tooltips, with the labels its tooltips read.
struct PointLayer {
    QCPGraph* graph = nullptr;
    TooltipForm form = TooltipForm::Float;
    std::string x_label;
    std::string y_label;
    QColor color;
};

struct HoveredPoint {
    const PointLayer* layer = nullptr;
    double x = 0;
    double y = 0;
    QPointF pixel;
};

// The point nearest to `pos` (widget pixels) among the visible layers, when one lies within
// `radius` pixels. Looks only at the points whose keys fall inside the radius (binary search).
std::optional<HoveredPoint> find_hovered_point(const std::vector<PointLayer>& layers, QPointF pos,
                                               double radius);

// The tooltip text of a hovered point, in its layer's form.
std::string tooltip_text(const HoveredPoint& point);

// The tooltip box: a child label of the chart that never takes the mouse. It goes away when
// the pointer leaves its point (the chart's motion handler hides it), the chart or the
// window, and when the chart is hidden or its window loses the focus.
class HoverTooltip : public QLabel {
  public:
    explicit HoverTooltip(QWidget* chart);
    // Shows `point` next to its pixel, inside the chart.
    void show_point(const HoveredPoint& point);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QColor face_;  // of the style sheet in use: set again only when the series changes
};

}  // namespace nivaro::view
