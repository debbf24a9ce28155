// Legend placement: automatic (the place where it covers fewest data points) or where the
// user dragged it.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

class QCPAxisRect;
class QCPGraph;
class QCPLegend;

namespace nivaro::view {

// The candidate places, in order of preference (upper right first); the first place that
// covers the fewest points of `graphs` wins. `pad` keeps the legend off the frame.
QRectF best_legend_rect(const QCPAxisRect* rect, QSizeF legend_size,
                        const std::vector<const QCPGraph*>& graphs, double pad);

// Puts the legend at `pixel_rect` (widget pixels) inside its axis rect and lays it out.
void put_legend(QCPLegend* legend, const QRectF& pixel_rect);

// Legend state of one chart: placed automatically until the user drags it.
struct LegendState {
    bool dragged = false;
    QPointF fraction;  // top-left corner as a fraction of the plotting area, once dragged
    bool dragging = false;
    QPointF grab_offset;  // pointer minus legend top-left while dragging
};

}  // namespace nivaro::view
