// One chart: a QCustomPlot with a base layer (x axis, left y axis), a twin layer (right y axis)
// and an overlay (hidden y axis from 0 to 1) drawn in that order, a title and a legend.
#pragma once

#include <qcustomplot.h>
#include <QString>

namespace nivaro::view {

// The widget of a chart: asks for 6.4 x 4.8 inches at 100 dots per inch.
class ChartWidget : public QCustomPlot {
  public:
    explicit ChartWidget(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(640, 480); }
    QSize minimumSizeHint() const override { return QSize(160, 120); }
};

// An x axis, a y axis and the QCustomPlot layer the layer's objects are drawn on.
struct ChartLayer {
    QCPAxis* x = nullptr;
    QCPAxis* y = nullptr;
    QCPLayer* layer = nullptr;
};

class ChartFrame {
  public:
    explicit ChartFrame(QCustomPlot* plot);

    QCPAxisRect* rect() const { return plot_->axisRect(); }
    // Layer above the legend (the fluorescence marker text).
    QCPLayer* top_layer() const { return top_; }

    ChartLayer base;     // `ax` / `adv_ax`
    ChartLayer twin;     // `ax2` / `adv_ax2`
    ChartLayer overlay;  // `ax3` / `adv_ax3`

    // Clears every layer: series, items, legend, axis labels and title; ranges back to 0..1.
    void clear();
    // Removes the objects drawn on the overlay (items and plottables).
    void clear_overlay();
    // Shows or hides the overlay with everything on it.
    void set_overlay_visible(bool visible);

    void set_title(const QString& title);

  private:
    QCustomPlot* plot_;
    QCPLayer* top_ = nullptr;
    QCPTextElement* title_ = nullptr;
};

// Pixel rectangle of the plotting area, edges included.
inline bool inside_plot_area(const QCPAxisRect* rect, QPointF pos) {
    const QRect r = rect->rect();
    return pos.x() >= r.left() && pos.x() <= r.left() + r.width() && pos.y() >= r.top() &&
           pos.y() <= r.top() + r.height();
}

}  // namespace nivaro::view
