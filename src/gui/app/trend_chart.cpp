#include "gui/app/trend_chart.hpp"

#include <qcustomplot.h>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>
#include <map>

#include "core/model/calendar.hpp"
#include "gui/view/qt_text.hpp"

namespace nivaro::app {

namespace {

// Where a count of 0 is drawn: below the first decade of the log axis.
constexpr double kZeroDrawnAt = 0.5;

constexpr double kMinimumSpanSeconds = 14 * 86400.0;

const QColor kColors[] = {QColor(31, 119, 180),  QColor(255, 127, 14),  QColor(44, 160, 44),
                          QColor(214, 39, 40),   QColor(148, 103, 189), QColor(140, 86, 75),
                          QColor(227, 119, 194), QColor(127, 127, 127)};

}  // namespace

double seconds_of(const std::string& k) {
    if (k.size() < 19) return 0;
    auto num = [&](std::size_t at, std::size_t n) { return std::stoll(k.substr(at, n)); };
    try {
        const long long days =
            calendar::days_from_civil(num(0, 4), unsigned(num(5, 2)), unsigned(num(8, 2)));
        return double(days * 86400 + num(11, 2) * 3600 + num(14, 2) * 60 + num(17, 2));
    } catch (const std::exception&) {
        return 0;
    }
}

TrendChart::TrendChart(QWidget* parent) : QWidget(parent), plot_(new QCustomPlot(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot_);
    plot_->setObjectName(QStringLiteral("trend_plot"));
    plot_->yAxis->setScaleType(QCPAxis::stLogarithmic);
    plot_->yAxis->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
    // Plain counts up to 999999 (the ticks between powers of ten, 50 and 150, each read as
    // themselves; one digit of an exponent would print both 150 and 200 as 2·10²).
    plot_->yAxis->setNumberFormat(QStringLiteral("gb"));
    plot_->yAxis->setNumberPrecision(6);
    plot_->yAxis->setLabel(QStringLiteral("count / 100 mL"));
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>(new QCPAxisTickerDateTime);
    ticker->setDateTimeFormat(QStringLiteral("yyyy-MM-dd"));
    ticker->setDateTimeSpec(Qt::UTC);
    plot_->xAxis->setTicker(ticker);
    // The legend beside the axis rect, not over the points; it lists one entry per label.
    plot_->legend->setVisible(true);
    plot_->axisRect()->insetLayout()->take(plot_->legend);
    auto* side = new QCPLayoutGrid;
    plot_->plotLayout()->addElement(0, 1, side);
    plot_->plotLayout()->setColumnStretchFactor(1, 0.001);
    side->addElement(0, 0, plot_->legend);
    side->addElement(1, 0, new QCPLayoutElement(plot_));  // the rest of the height, below it
    side->setRowStretchFactor(0, 0.001);
    side->setMargins(QMargins(0, 0, 4, 0));  // the legend's frame inside the widget
    plot_->setMouseTracking(true);
    connect(plot_, &QCustomPlot::mouseMove, this, &TrendChart::on_move);
    connect(plot_, &QCustomPlot::mousePress, this, &TrendChart::on_press);
}

std::size_t TrendChart::series_count() const {
    return std::size_t(plot_->graphCount());
}

void TrendChart::set_points(std::vector<library::TrendPoint> points) {
    points_ = std::move(points);
    xs_.clear();
    ys_.clear();
    plot_->clearGraphs();
    plot_->clearItems();
    std::map<std::string, QCPGraph*> by_label;
    double floor = 0, low = 0, high = 0;
    bool any = false;
    for (const library::TrendPoint& p : points_) {
        const double x = seconds_of(p.start_key);
        // A count of 0 has no place on a log axis: it is drawn at the bottom edge instead of
        // leaving its site without a point.
        const double y = p.count > 0 ? p.count : kZeroDrawnAt;
        xs_.push_back(x);
        ys_.push_back(y);
        if (std::isnan(p.count)) continue;
        QCPGraph*& g = by_label[p.label];
        if (!g) {
            g = plot_->addGraph();
            const QColor c = kColors[(plot_->graphCount() - 1) % std::size(kColors)];
            g->setPen(QPen(c, 1.2));
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, c, c, 5));
            g->setName(p.label.empty() ? QStringLiteral("(no label)") : q(p.label));
        }
        g->addData(x, y);
        floor = std::max(floor, double(p.count_floor));
        low = any ? std::min(low, y) : y;
        high = any ? std::max(high, y) : y;
        any = true;
    }
    if (floor > 0) {
        // Counts below the floor read as "floor - 1": the line shows where that begins.
        auto* line = new QCPItemStraightLine(plot_);
        line->point1->setCoords(0, floor);
        line->point2->setCoords(1, floor);
        line->setPen(QPen(Qt::gray, 1, Qt::DashLine));
        auto* text = new QCPItemText(plot_);
        text->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
        text->position->setCoords(0.01, floor);
        text->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
        text->setText(QStringLiteral("count floor %1").arg(floor));
        text->setColor(Qt::gray);
    }
    plot_->rescaleAxes();
    if (any) {
        plot_->yAxis->setRange(
            std::max(kZeroDrawnAt * 0.8, std::min(low, floor > 0 ? floor : low) / 2),
            std::max(high, floor) * 2);
        // At least two weeks wide: a few days would print one date under several ticks.
        const QCPRange x = plot_->xAxis->range();
        if (x.size() < kMinimumSpanSeconds)
            plot_->xAxis->setRange(x.center() - kMinimumSpanSeconds / 2,
                                   x.center() + kMinimumSpanSeconds / 2);
    }
    // Past the palette, colours repeat and the entries would not fit the chart's height: the
    // hover names each point's label instead.
    const bool legend = plot_->graphCount() <= int(std::size(kColors));
    plot_->legend->setVisible(legend);
    // A hidden legend's column gives its width back to the plot.
    plot_->legend->setMinimumSize(legend ? QSize(0, 0) : QSize(1, 1));
    // Nothing selected: no made-up dates and counts along the axes.
    plot_->xAxis->setTickLabels(any);
    plot_->yAxis->setTickLabels(any);
    plot_->replot();
}

int TrendChart::point_at(const QPoint& pos) const {
    int best = -1;
    double best_d = 8 * 8;  // pixels squared
    for (std::size_t i = 0; i < points_.size(); ++i) {
        if (std::isnan(points_[i].count)) continue;
        const double px = plot_->xAxis->coordToPixel(xs_[i]);
        const double py = plot_->yAxis->coordToPixel(ys_[i]);
        const double d = (px - pos.x()) * (px - pos.x()) + (py - pos.y()) * (py - pos.y());
        if (d < best_d) {
            best_d = d;
            best = int(i);
        }
    }
    return best;
}

void TrendChart::on_move(QMouseEvent* event) {
    const int i = point_at(event->pos());
    if (i < 0) {
        hover_text_.clear();
        QToolTip::hideText();
        return;
    }
    const library::TrendPoint& p = points_[std::size_t(i)];
    hover_text_ = QStringLiteral("%1\n%2\ncount %3").arg(q(p.label), q(p.start_key)).arg(p.count);
    QToolTip::showText(event->globalPosition().toPoint(), hover_text_, plot_);
}

void TrendChart::on_press(QMouseEvent* event) {
    const int i = point_at(event->pos());
    if (i >= 0) emit open_requested(points_[std::size_t(i)].id);
}

}  // namespace nivaro::app
