#include "gui/view/chart_dots.hpp"

#include <QLineF>
#include <QVector>

namespace nivaro::view {

void DotGraph::drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                               const QCPScatterStyle& style) const {
    if (style.shape() != QCPScatterStyle::ssDot ||
        !painter->modes().testFlag(QCPPainter::pmVectorized)) {
        QCPGraph::drawScatterPlot(painter, scatters, style);
        return;
    }
    applyScattersAntialiasingHint(painter);
    style.applyTo(painter, mPen);
    // The segment QCPScatterStyle draws for one dot (a zero-length one would be dropped), each
    // dot a sub-path of one path: the round caps make the dots.
    QVector<QLineF> dots;
    dots.reserve(scatters.size());
    for (const QPointF& p : scatters) dots.append(QLineF(p, QPointF(p.x() + 0.0001, p.y())));
    painter->drawLines(dots);
}

}  // namespace nivaro::view
