/*
 * Fits a window to its screen and divides its height between two frames. The first size is held
 * between the screen's room and the window's minimum, and a combo box takes its minimum width from
 * its own font and style. The layout owns its items in the order added, and both size queries
 * share one stacking helper. On each resize setGeometry removes the margins and passes the frames'
 * hints and minimums to split_height, which is plain arithmetic and needs no widgets.
 */
#include "gui/app/window_layout.hpp"

#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWidget>

#include <algorithm>

namespace nivaro::app {

QSize initial_window_size(const QRect& available, QSize minimum, QSize preferred) {
    if (!available.isValid()) return preferred.expandedTo(minimum);
    const QSize room = (available.size() - kWindowFrameAllowance).expandedTo(QSize(0, 0));
    // The minimum is applied last, so it wins over the screen. With 1280x720 available the room is
    // 1264x672, and a preferred 1300x900 is cut to that.
    return preferred.boundedTo(room).expandedTo(minimum);
}

void set_width_in_chars(QComboBox* menu, int chars) {
    QStyleOptionComboBox opt;
    opt.initFrom(menu);
    opt.editable = false;
    const QFontMetrics fm = menu->fontMetrics();
    const QSize text(chars * fm.horizontalAdvance(QLatin1Char('0')), fm.height());
    menu->setMinimumWidth(
        menu->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, text, menu).width());
}

// The items must go here: once the base class destructor runs, this class's takeAt can no longer
// be reached.
SpareShareLayout::~SpareShareLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void SpareShareLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* SpareShareLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* SpareShareLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

// The frames stacked: the widest width and the sum of the heights, plus the margins.
QSize SpareShareLayout::stacked(QSize (QLayoutItem::*size_of)() const) const {
    QSize total(0, 0);
    for (const QLayoutItem* item : items_) {
        const QSize h = (item->*size_of)();
        total = QSize(std::max(total.width(), h.width()), total.height() + h.height());
    }
    return total.grownBy(contentsMargins());
}

QSize SpareShareLayout::sizeHint() const {
    return stacked(&QLayoutItem::sizeHint);
}

QSize SpareShareLayout::minimumSize() const {
    return stacked(&QLayoutItem::minimumSize);
}

QPair<int, int> SpareShareLayout::split_height(int height, int top_hint, int top_min,
                                               int bottom_hint, int bottom_min) {
    top_hint = std::max(top_hint, top_min);
    bottom_hint = std::max(bottom_hint, bottom_min);
    if (height >= top_hint + bottom_hint) {
        const int spare = height - top_hint - bottom_hint;
        // An odd spare pixel goes to the bottom: height 1001 with hints 300 and 400 leaves 301,
        // giving {450, 551}.
        const int top = top_hint + spare / 2;
        return {top, height - top};
    }
    // Short of room: the charts shrink first, then the controls and panes.
    const int bottom = std::max(bottom_min, height - top_hint);
    // With hints 300 and 400 and minimums 200 and 150, height 500 gives {300, 200} and 400 gives
    // {250, 150}. At 300 the top keeps 200 and the bottom gets the remaining 100.
    const int top = std::max(top_min, height - bottom);
    return {top, std::max(0, height - top)};
}

void SpareShareLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    if (items_.isEmpty()) return;
    if (items_.size() == 1) {
        items_[0]->setGeometry(area);
        return;
    }
    QLayoutItem* top = items_[0];
    QLayoutItem* bottom = items_[1];
    const auto [top_h, bottom_h] =
        split_height(area.height(), top->sizeHint().height(), top->minimumSize().height(),
                     bottom->sizeHint().height(), bottom->minimumSize().height());
    top->setGeometry(QRect(area.left(), area.top(), area.width(), top_h));
    bottom->setGeometry(QRect(area.left(), area.top() + top_h, area.width(), bottom_h));
}

}  // namespace nivaro::app
