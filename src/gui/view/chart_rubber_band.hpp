// The red rubber band of a zoom drag (`rect_main`, `rect_adv`), in overlay coordinates:
// x in hours, y from 0 (bottom of the plotting area) to 1 (top).
#pragma once

#include <qcustomplot.h>

namespace nivaro::view {

struct ChartLayer;

class RubberBand {
  public:
    // Creates a new hidden band at (0, 0) with no size on `overlay`, dropping the old one.
    void rebuild(QCustomPlot* plot, const ChartLayer& overlay);
    // Forgets the band (its chart was cleared).
    void drop() { item_ = nullptr; }

    void set_bounds(double x, double y, double width, double height);
    void set_visible(bool visible);

    double height() const { return height_; }

  private:
    void sync();

    QCPItemRect* item_ = nullptr;
    double x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    bool visible_ = false;
};

}  // namespace nivaro::view
