// A chart series drawn compactly into vector output (a PDF page).
#pragma once

#include <qcustomplot.h>

namespace nivaro::view {

// A QCPGraph that, on a vectorizing painter:
// - draws its dot markers (QCPScatterStyle::ssDot with a round-capped pen) as one stroked path
//   of segments without length instead of one stroke per point: the same round dots, in a
//   fraction of the page content;
// - places its dots and line vertices on a grid of 1/100 chart pixel. The page writer prints a
//   whole number without decimals and any other with nine digits, so the grid halves the page
//   content and the time spent compressing it; a hundredth of a pixel is far below what a page
//   can show.
// Other markers, and everything on the screen, are drawn as QCPGraph draws them.
class DotGraph : public QCPGraph {
  public:
    DotGraph(QCPAxis* key_axis, QCPAxis* value_axis) : QCPGraph(key_axis, value_axis) {}

  protected:
    void drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                         const QCPScatterStyle& style) const override;
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;
};

}  // namespace nivaro::view
