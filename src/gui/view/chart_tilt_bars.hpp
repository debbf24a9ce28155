// The tilt bars of the advanced chart.
#pragma once

#include <qcustomplot.h>

namespace nivaro::view {

// Bars of height 1 drawn as the union of their spans. Each translucent fill of its own costs
// the raster engine a hand-off to its worker threads, which made a long dataset's redraw take
// seconds; bars 0.08 h wide over at most 15 h merge into at most a couple of hundred spans.
// Overlapping bars are therefore filled once instead of darkening each other.
class TiltBars : public QCPBars {
  public:
    using QCPBars::QCPBars;

  protected:
    void draw(QCPPainter* painter) override;
};

}  // namespace nivaro::view
