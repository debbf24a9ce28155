// How the main window shares its room: its first size on the screen at hand, and the split of
// height between the top frame (controls and summary panes) and the bottom frame (charts).
#pragma once

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

class QComboBox;

namespace nivaro::app {

// The window's preferred first size (its client area).
inline constexpr QSize kPreferredWindowSize{1300, 900};
// Room kept free around the client area for the window manager's frame and title bar.
inline constexpr QSize kWindowFrameAllowance{16, 48};

// The first size of the window's client area: the preferred size, made smaller where the
// screen's available area (without task bars and panels) is smaller, frame included, but
// never below `minimum` (the window's own minimum size).
QSize initial_window_size(const QRect& available, QSize minimum,
                          QSize preferred = kPreferredWindowSize);

// Makes `menu` wide enough to show `chars` characters (average digit widths of its font, as a
// width in characters is counted) besides its arrow and frame. Longer labels are elided.
void set_width_in_chars(QComboBox* menu, int chars);

// Two frames stacked as the window packs them: each gets its requested height (size hint) and
// both take an equal share of the spare height. When the height is short, the bottom frame
// (the charts) gives way first, down to its minimum, then the top frame.
class SpareShareLayout : public QLayout {
  public:
    explicit SpareShareLayout(QWidget* parent = nullptr) : QLayout(parent) {}
    ~SpareShareLayout() override;

    // The first widget added is the top frame, the second the bottom frame.
    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    // The heights given to the two frames for a total of `height` pixels: {top, bottom}.
    static QPair<int, int> split_height(int height, int top_hint, int top_min, int bottom_hint,
                                        int bottom_min);

  private:
    QSize stacked(QSize (QLayoutItem::*size_of)() const) const;

    QList<QLayoutItem*> items_;
};

}  // namespace nivaro::app
