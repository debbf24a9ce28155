// A chart series whose point markers go to vector output (a PDF page) as one path per series.
#pragma once

#include <qcustomplot.h>

namespace nivaro::view {

// A QCPGraph that, on a vectorizing painter, draws its dot markers (QCPScatterStyle::ssDot with
// a round-capped pen) as one stroked path of zero-length segments instead of one stroke per
// point: the same round dots, in a fraction of the page content. Other markers, and every
// marker on the screen, are drawn as QCPGraph draws them.
class DotGraph : public QCPGraph {
  public:
    DotGraph(QCPAxis* key_axis, QCPAxis* value_axis) : QCPGraph(key_axis, value_axis) {}

  protected:
    void drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                         const QCPScatterStyle& style) const override;
};

}  // namespace nivaro::view
