/*
 * Draws a text of one or more lines with a white halo, tied to an x coordinate and a height in the
 * plotting area. place sets the anchor, box_at measures the text from it, and placed_anchor moves
 * it below the marker in above_ when the two overlap. draw and box both use that shifted anchor,
 * so the reported box follows the painted text. On screen the text is painted once into a pixmap
 * and reused; vector output calls paint directly.
 */
#include "gui/view/chart_marker_text.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "gui/view/chart_colors.hpp"

namespace nivaro::view {

namespace {
// Full pen width; the stroke is centred on the glyph outline, so half of it shows outside.
constexpr double kHaloPoints = 3.0;
}

MarkerText::MarkerText(QCustomPlot* plot)
    : QCPAbstractItem(plot), anchor_(createPosition(QStringLiteral("anchor"))) {
    font_ = chart_font(10);
    // Like any chart text, a marker text may run past the plotting area.
    setClipToAxisRect(false);
    setSelectable(false);
}

// The coordinates are set last because they are read in the types and axes chosen before. A
// height_fraction of 0.9 is stored as 0.1, a tenth of the way down from the top edge.
void MarkerText::place(QCPAxis* key_axis, double x, double height_fraction) {
    anchor_->setTypeX(QCPItemPosition::ptPlotCoords);
    anchor_->setTypeY(QCPItemPosition::ptAxisRectRatio);
    anchor_->setAxes(key_axis, nullptr);
    anchor_->setAxisRect(key_axis->axisRect());
    // Axis-rect ratios run from the top edge downwards.
    anchor_->setCoords(x, 1.0 - height_fraction);
}

// A negative distance means no hit to QCustomPlot, so the text is never picked by a click.
double MarkerText::selectTest(const QPointF&, bool, QVariant*) const {
    return -1;
}

// The anchor is the top-left corner of left-aligned text and the top-right corner otherwise.
QRectF MarkerText::box_at(QPointF anchor) const {
    if (text_.isEmpty()) return {};
    const QFontMetricsF metrics(font_);
    double width = 0;
    const QStringList lines = text_.split(QLatin1Char('\n'));
    for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
    return QRectF(left_aligned_ ? anchor.x() : anchor.x() - width, anchor.y(), width,
                  lines.size() * metrics.lineSpacing());
}

QPointF MarkerText::placed_anchor() const {
    QPointF anchor = anchor_->pixelPosition();
    if (above_ && above_ != this && above_->visible() && !above_->text_.isEmpty()) {
        // box() first resolves the other marker's own shift, so linked markers stack downwards;
        // the links must not form a loop.
        const QRectF theirs = above_->box();
        // With this text starting at y 100 and the other spanning 90 to 120, the anchor moves to
        // 120. Boxes that only touch do not intersect, so the text stays directly below.
        if (box_at(anchor).intersects(theirs)) anchor.setY(theirs.bottom());
    }
    return anchor;
}

QRectF MarkerText::box() const {
    return box_at(placed_anchor());
}

void MarkerText::draw(QCPPainter* painter) {
    if (text_.isEmpty()) return;
    const QPointF anchor = placed_anchor();
    const bool vector = painter->modes().testFlag(QCPPainter::pmVectorized) ||
                        painter->modes().testFlag(QCPPainter::pmNoCaching);
    if (vector) {
        paint(painter, anchor);
        return;
    }
    const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Rebuilt only when the pixmap is null or the pixel ratio differs, so a change of text, font,
    // colour or alignment has to clear the cache to show up.
    if (cache_.isNull() || cache_.devicePixelRatioF() != ratio) {
        const QFontMetricsF metrics(font_);
        double width = 0;
        const QStringList lines = text_.split(QLatin1Char('\n'));
        for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
        const double halo = points_to_pixels(kHaloPoints);
        // Room for the halo and one more pixel on every side, so that the stroke is not cut off at
        // the pixmap's edge.
        const QSizeF size(width + 2 * halo + 2,
                          lines.size() * metrics.lineSpacing() + 2 * halo + 2);
        // At a ratio of 2, a size of 100 x 40 takes 200 x 80 device pixels but is still drawn as
        // 100 x 40.
        cache_ = QPixmap((size * ratio).toSize());
        cache_.setDevicePixelRatio(ratio);
        cache_.fill(Qt::transparent);
        // Where the anchor lies inside the pixmap; subtracting it when drawing puts the text
        // exactly where direct painting would.
        cache_anchor_ = QPointF(left_aligned_ ? halo + 1 : size.width() - halo - 1, halo + 1);
        QPainter p(&cache_);
        paint(&p, cache_anchor_);
    }
    painter->drawPixmap(anchor - cache_anchor_, cache_);
}

void MarkerText::paint(QPainter* painter, QPointF anchor) const {
    const QFontMetricsF metrics(font_);
    const QStringList lines = text_.split(QLatin1Char('\n'));
    struct Placed {
        QPointF baseline;
        QString text;
    };
    std::vector<Placed> placed;
    QPainterPath outline;
    double top = anchor.y();
    for (const QString& line : lines) {
        const double width = metrics.horizontalAdvance(line);
        const double x = left_aligned_ ? anchor.x() : anchor.x() - width;
        // Text is positioned by its baseline, which lies one ascent below the top of the line.
        const QPointF baseline(x, top + metrics.ascent());
        placed.push_back({baseline, line});
        outline.addText(baseline, font_, line);
        top += metrics.lineSpacing();
    }

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    // The halo is the glyph outlines stroked in white; the glyphs themselves stay text.
    const QPen halo(QColor(255, 255, 255), points_to_pixels(kHaloPoints), Qt::SolidLine,
                    Qt::RoundCap, Qt::RoundJoin);
    // All halos are stroked before any glyph, so the halo of one line cannot cover the letters of
    // its neighbour.
    painter->strokePath(outline, halo);
    painter->setFont(font_);
    painter->setPen(QPen(color_));
    for (const Placed& p : placed) painter->drawText(p.baseline, p.text);
    painter->restore();
}

}  // namespace nivaro::view
