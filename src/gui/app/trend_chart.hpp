// The Library view's trend: counts per label over time, on a log axis, one series per label,
// the count floor marked; hovering a point names its dataset, a click opens it. A non-detect
// ("≤ 1") is an open marker at its floor. The lab's limits and action levels that apply to the
// points are horizontal lines, and points above them are ringed.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "core/library/library.hpp"

class QCustomPlot;
class QMouseEvent;

namespace nivaro::app {

class TrendChart : public QWidget {
    Q_OBJECT
  public:
    explicit TrendChart(QWidget* parent = nullptr);

    // The lab's limits the next set_points judges by.
    void set_limits(std::vector<Limit> limits) { limits_ = std::move(limits); }
    void set_points(std::vector<library::TrendPoint> points);
    QCustomPlot* plot() const { return plot_; }
    // One series per label.
    std::size_t series_count() const { return series_; }
    // The levels drawn as lines ("Drinking water: E. coli limit 0"), top to bottom.
    const std::vector<QString>& level_lines() const { return level_lines_; }
    // The judgement of each point (NotJudged where no limit applies).
    const std::vector<Judgement>& judgements() const { return judgements_; }
    // The point nearest to a widget position (within a few pixels), or -1.
    int point_at(const QPoint& pos) const;
    const std::vector<library::TrendPoint>& points() const { return points_; }
    // What the tooltip shows for the point under the mouse; empty away from the points.
    const QString& hover_text() const { return hover_text_; }

  signals:
    void open_requested(std::int64_t id);

  private:
    void on_move(QMouseEvent* event);
    void on_press(QMouseEvent* event);

    QCustomPlot* plot_;
    std::vector<Limit> limits_;
    std::vector<library::TrendPoint> points_;
    std::vector<Judgement> judgements_;
    std::vector<QString> level_lines_;
    std::size_t series_ = 0;
    std::vector<double> xs_;  // seconds since 1970 of each point
    QString hover_text_;
    std::vector<double> ys_;  // where each point is drawn (a count of 0 at the bottom)
};

// "YYYY-MM-DD HH:MM:SS" as seconds since 1970 (UTC, no time zone applied).
double seconds_of(const std::string& start_key);

}  // namespace nivaro::app
