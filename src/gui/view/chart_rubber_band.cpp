/*
 * Keeps a translucent rectangle item in step with stored bounds and a visibility flag. Each setter
 * records its values and then pushes the whole state through sync(), which does nothing until
 * rebuild() has created an item.
 */
#include "gui/view/chart_rubber_band.hpp"

#include "gui/view/chart_colors.hpp"
#include "gui/view/chart_frame.hpp"

namespace nivaro::view {

void RubberBand::rebuild(QCustomPlot* plot, const ChartLayer& overlay) {
    // hasItem() only looks the pointer up in the plot's list, so an item that the plot has already
    // deleted is skipped.
    if (item_ && plot->hasItem(item_)) plot->removeItem(item_);
    item_ = new QCPItemRect(plot);
    item_->setObjectName(QStringLiteral("rubber_band"));
    item_->setLayer(overlay.layer);
    item_->setSelectable(false);
    for (QCPItemPosition* p : {item_->topLeft, item_->bottomRight}) {
        p->setType(QCPItemPosition::ptPlotCoords);
        p->setAxes(overlay.x, overlay.y);
    }
    item_->setPen(QPen(chart_color("r"), points_to_pixels(0.5)));
    QColor face = chart_color("r");
    face.setAlphaF(0.1f);
    item_->setBrush(QBrush(face));
    x_ = y_ = width_ = height_ = 0;
    visible_ = false;
    sync();
}

void RubberBand::set_bounds(double x, double y, double width, double height) {
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
    sync();
}

void RubberBand::set_visible(bool visible) {
    visible_ = visible;
    sync();
}

void RubberBand::sync() {
    if (!item_) return;
    // A drag to the left gives a negative width: x 5 with width -2 puts the corners at 5 and 3.
    item_->topLeft->setCoords(x_, y_ + height_);
    item_->bottomRight->setCoords(x_ + width_, y_);
    // A band without area draws nothing.
    item_->setVisible(visible_ && width_ != 0 && height_ != 0);
}

}  // namespace nivaro::view
