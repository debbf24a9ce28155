// The text of a detection marker: lines aligned to the marker line, hanging below an anchor,
// with a white halo so it reads over the series.
#pragma once

#include <qcustomplot.h>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QString>

namespace nivaro::view {

class MarkerText : public QCPAbstractItem {
    Q_OBJECT
  public:
    // The anchor: x in the key axis' coordinates, y as a fraction of the plotting area's height
    // above its bottom (set with `place`).
    explicit MarkerText(QCustomPlot* plot);

    void place(QCPAxis* key_axis, double x, double height_fraction);
    void set_text(const QString& text) {
        text_ = text;
        cache_ = QPixmap();
    }
    void set_left_aligned(bool left) {
        left_aligned_ = left;
        cache_ = QPixmap();
    }
    void set_color(const QColor& color) {
        color_ = color;
        cache_ = QPixmap();
    }

    // Another marker's text that this one must not cover: when the two would overlap (markers
    // at close times), this text moves down to just below that one.
    void keep_below(MarkerText* above) { above_ = above; }
    // Where the text's lines lie, in the chart's pixels, once placed (empty without text).
    QRectF box() const;

    const QString& text() const { return text_; }
    bool left_aligned() const { return left_aligned_; }
    const QColor& color() const { return color_; }
    double anchor_x() const { return anchor_->key(); }
    // Fraction of the plotting area's height above its bottom.
    double anchor_height_fraction() const { return 1.0 - anchor_->value(); }

    double selectTest(const QPointF& pos, bool only_selectable,
                      QVariant* details = nullptr) const override;

  protected:
    void draw(QCPPainter* painter) override;

  private:
    // The anchor in pixels, moved below `above_` when the two texts would overlap.
    QPointF placed_anchor() const;
    QRectF box_at(QPointF anchor) const;
    // Draws the text with its halo, the anchor at `anchor`.
    void paint(QPainter* painter, QPointF anchor) const;

    QCPItemPosition* anchor_;
    // The screen keeps a picture of the text; vector output draws it afresh.
    QPixmap cache_;
    QPointF cache_anchor_;  // where the anchor lies in `cache_`
    QString text_;
    bool left_aligned_ = true;
    QColor color_;
    QFont font_;
    QPointer<MarkerText> above_;
};

}  // namespace nivaro::view
