#include "gui/view/chart_dots.hpp"

#include <QLineF>
#include <QVector>
#include <algorithm>
#include <cmath>

namespace nivaro::view {
namespace {

constexpr double kGridPerPixel = 100.0;
// Relative to the coordinate; see drawScatterPlot.
constexpr double kDotLength = 1e-10;

bool vectorized(const QCPPainter* painter) {
    return painter->modes().testFlag(QCPPainter::pmVectorized);
}

// Scales the painter to the grid for its lifetime; the pen keeps its width on the page.
class GridScope {
  public:
    explicit GridScope(QCPPainter& painter) : painter_(painter) {
        painter_.save();
        QPen pen = painter_.pen();
        if (!pen.isCosmetic()) pen.setWidthF(pen.widthF() * kGridPerPixel);
        painter_.scale(1.0 / kGridPerPixel, 1.0 / kGridPerPixel);
        painter_.setPen(pen);
    }
    ~GridScope() { painter_.restore(); }
    GridScope(const GridScope&) = delete;
    GridScope& operator=(const GridScope&) = delete;

  private:
    QCPPainter& painter_;
};

// A gap (NaN) stays a gap.
QPointF on_grid(const QPointF& p) {
    return QPointF(std::round(p.x() * kGridPerPixel), std::round(p.y() * kGridPerPixel));
}

}  // namespace

void DotGraph::drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                               const QCPScatterStyle& style) const {
    // A translucent pen is stroked by the page writer itself, which may skip a segment without
    // length: such dots are drawn as QCPGraph draws them.
    const QPen& pen = style.isPenDefined() ? style.pen() : mPen;
    if (style.shape() != QCPScatterStyle::ssDot || !vectorized(painter) || !pen.color().isValid() ||
        pen.color().alpha() != 255) {
        QCPGraph::drawScatterPlot(painter, scatters, style);
        return;
    }
    applyScattersAntialiasingHint(painter);
    style.applyTo(painter, mPen);
    GridScope grid(*painter);
    // Each dot a sub-path of one path, a segment of (almost) no length: the round caps make the
    // dots. A path drops a segment that ends where it starts, so the end lies a ten-billionth
    // of the coordinate away: far inside the nine digits the page writer prints, so the page
    // holds "x y m x y l", which is shorter and compresses better than a step to a neighbour.
    QVector<QLineF> dots;
    dots.reserve(scatters.size());
    for (const QPointF& p : scatters) {
        const QPointF at = on_grid(p);
        dots.append(
            QLineF(at, QPointF(at.x() + kDotLength * std::max(1.0, std::fabs(at.x())), at.y())));
    }
    painter->drawLines(dots);
}

void DotGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const {
    if (!vectorized(painter)) {
        QCPGraph::drawLinePlot(painter, lines);
        return;
    }
    if (painter->pen().style() == Qt::NoPen || painter->pen().color().alpha() == 0) return;
    applyDefaultAntialiasingHint(painter);
    GridScope grid(*painter);
    QVector<QPointF> vertices;
    vertices.reserve(lines.size());
    for (const QPointF& p : lines) vertices.append(on_grid(p));
    drawPolyline(painter, vertices);
}

}  // namespace nivaro::view
