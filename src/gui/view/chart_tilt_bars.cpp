/*
 * Replaces the stock bar painting with two passes. The first walks the visible bars in key order
 * and joins neighbours of equal value that touch or overlap; the second converts each joined span
 * to pixels and fills one rectangle from the zero line to its value.
 */
#include "gui/view/chart_tilt_bars.hpp"

#include <vector>

namespace nivaro::view {

void TiltBars::draw(QCPPainter* painter) {
    if (!mKeyAxis || !mValueAxis || mDataContainer->isEmpty()) return;
    QCPBarsDataContainer::const_iterator begin = mDataContainer->constBegin();
    QCPBarsDataContainer::const_iterator end = mDataContainer->constEnd();
    getVisibleDataBounds(begin, end);

    // Keys are sorted: merge the bars' [key - w/2, key + w/2] spans per height.
    struct Span {
        double from, to, value;
    };
    std::vector<Span> spans;
    // Reads the width as key units, which holds for the default width type, wtPlotCoords.
    const double half = mWidth / 2;
    for (auto it = begin; it != end; ++it) {
        if (it->value == 0) continue;
        // With width 0.08, keys 1.00 and 1.05 span 0.96-1.04 and 1.01-1.09 and join to 0.96-1.09;
        // key 1.20 starts a new span at 1.16.
        if (!spans.empty() && spans.back().value == it->value &&
            it->key - half <= spans.back().to) {
            spans.back().to = std::max(spans.back().to, it->key + half);
        } else {
            spans.push_back({it->key - half, it->key + half, it->value});
        }
    }
    if (spans.empty()) return;
    applyDefaultAntialiasingHint(painter);
    painter->setPen(mPen);
    painter->setBrush(mBrush);
    const double base = mValueAxis->coordToPixel(0);
    for (const Span& s : spans) {
        const double x1 = mKeyAxis->coordToPixel(s.from);
        const double x2 = mKeyAxis->coordToPixel(s.to);
        const double top = mValueAxis->coordToPixel(s.value);
        painter->drawRect(QRectF(QPointF(std::min(x1, x2), std::min(base, top)),
                                 QPointF(std::max(x1, x2), std::max(base, top))));
    }
}

}  // namespace nivaro::view
