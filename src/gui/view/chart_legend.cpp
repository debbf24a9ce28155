/*
 * Finds a place for the legend that hides few data points, and moves the legend there.
 * best_legend_rect tries fixed places in the plotting area and has points_inside count the points
 * under each; put_legend turns a pixel rectangle into the fractions the inset layout works with.
 * Both take widget pixels, so the axis ranges and the layout must be up to date before they are
 * called.
 */
#include "gui/view/chart_legend.hpp"

#include <qcustomplot.h>

#include <limits>

namespace nivaro::view {

namespace {

std::size_t points_inside(const QRectF& area, const std::vector<const QCPGraph*>& graphs) {
    std::size_t count = 0;
    for (const QCPGraph* g : graphs) {
        if (!g->realVisibility() || g->data()->isEmpty()) continue;
        const QCPAxis* key_axis = g->keyAxis();
        const QCPAxis* value_axis = g->valueAxis();
        double k1 = key_axis->pixelToCoord(area.left());
        double k2 = key_axis->pixelToCoord(area.right());
        // A reversed axis has its larger key at the left edge, but the search below needs
        // ascending bounds.
        if (k1 > k2) std::swap(k1, k2);
        // The data is sorted by key, so a binary search limits the loop to the points from k1 to
        // k2. A NaN value fails both comparisons in the loop and is not counted.
        auto end = g->data()->findEnd(k2, false);
        for (auto it = g->data()->findBegin(k1, false); it != end; ++it) {
            const double y = value_axis->coordToPixel(it->value);
            if (y >= area.top() && y <= area.bottom()) ++count;
        }
    }
    return count;
}

}  // namespace

QRectF best_legend_rect(const QCPAxisRect* rect, QSizeF size,
                        const std::vector<const QCPGraph*>& graphs, double pad) {
    const QRectF area = QRectF(rect->rect()).adjusted(pad, pad, -pad, -pad);
    // These are top-left corners: with area.right() at 500 and a legend 120 wide, right is 380.
    const double left = area.left(), right = area.right() - size.width();
    const double top = area.top(), bottom = area.bottom() - size.height();
    const double mid_x = area.center().x() - size.width() / 2;
    const double mid_y = area.center().y() - size.height() / 2;
    const QPointF candidates[] = {
        {right, top},  {left, top},    {left, bottom},  {right, bottom}, {right, mid_y},
        {left, mid_y}, {right, mid_y}, {mid_x, bottom}, {mid_x, top},    {mid_x, mid_y},
    };
    QRectF best;
    std::size_t best_count = std::numeric_limits<std::size_t>::max();
    for (const QPointF& c : candidates) {
        const QRectF r(c, size);
        const std::size_t n = points_inside(r, graphs);
        // Strictly less, so the earlier place wins a tie; a count of zero cannot be beaten and
        // ends the search.
        if (n < best_count) {
            best_count = n;
            best = r;
            if (n == 0) break;
        }
    }
    return best;
}

void put_legend(QCPLegend* legend, const QRectF& pixel_rect) {
    auto* inset = qobject_cast<QCPLayoutInset*>(legend->layout());
    if (!inset) return;
    int index = -1;
    for (int i = 0; i < inset->elementCount(); ++i)
        if (inset->elementAt(i) == legend) index = i;
    if (index < 0) return;
    // Inset rectangles are fractions of the inset layout, which keeps a margin inside the
    // plotting area.
    const QRectF area = inset->rect();
    // An area without size would mean dividing by zero below.
    if (area.width() <= 0 || area.height() <= 0) return;
    inset->setInsetPlacement(index, QCPLayoutInset::ipFree);
    // With the inset area starting at 100 and 400 wide, a legend edge at 300 becomes (300 - 100) /
    // 400 = 0.5.
    inset->setInsetRect(
        index, QRectF((pixel_rect.left() - area.left()) / area.width(),
                      (pixel_rect.top() - area.top()) / area.height(),
                      pixel_rect.width() / area.width(), pixel_rect.height() / area.height()));
    // Applies the new placement now instead of at the next replot.
    inset->update(QCPLayoutElement::upLayout);
}

}  // namespace nivaro::view
