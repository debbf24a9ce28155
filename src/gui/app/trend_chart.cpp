#include "gui/app/trend_chart.hpp"

#include <qcustomplot.h>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/model/calendar.hpp"
#include "gui/view/qt_text.hpp"

namespace nivaro::app {

namespace {

// Where a count of 0 is drawn: below the first decade of the log axis.
constexpr double kZeroDrawnAt = 0.5;

constexpr double kMinimumSpanSeconds = 14 * 86400.0;

// Paul Tol's "muted" scheme, told apart with the common colour-blindnesses, and a dark grey:
// ten labels get ten colours, and the legend lists up to ten. The pale two come last, where
// they are needed least.
const QColor kColors[] = {QColor(0x33, 0x22, 0x88), QColor(0x44, 0xaa, 0x99),
                          QColor(0xcc, 0x66, 0x77), QColor(0x11, 0x77, 0x33),
                          QColor(0xaa, 0x44, 0x99), QColor(0x99, 0x99, 0x33),
                          QColor(0x88, 0x22, 0x55), QColor(0x55, 0x55, 0x55),
                          QColor(0x88, 0xcc, 0xee), QColor(0xdd, 0xcc, 0x77)};
static_assert(std::size(kColors) >= 10);

// The levels and the rings of the points that reach them.
const QColor kLimitColor(176, 0, 32);
const QColor kActionColor(204, 102, 0);

// Room around the points so that the first and last do not sit on the frame.
constexpr double kSideRoom = 0.04;  // of the span

// One level of a limit that applies to points of the trend.
struct LevelLine {
    double value;
    bool is_limit;  // else the action level
    std::string name;
    CountKind kind;
    bool operator==(const LevelLine&) const = default;
};

QString hover_count(const library::TrendPoint& p) {
    if (p.shown && p.shown->not_detected)
        return QStringLiteral("\u2264 %1 (not detected)").arg(q(p.shown->count));
    return QStringLiteral("count %1").arg(p.shown ? q(p.shown->count) : QString::number(p.count));
}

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
    // The legend's frame inside the widget, its top level with the plot's.
    side->setMargins(QMargins(0, 8, 4, 0));
    plot_->setMouseTracking(true);
    connect(plot_, &QCustomPlot::mouseMove, this, &TrendChart::on_move);
    connect(plot_, &QCustomPlot::mousePress, this, &TrendChart::on_press);
}

void TrendChart::set_points(std::vector<library::TrendPoint> points) {
    points_ = std::move(points);
    xs_.clear();
    ys_.clear();
    judgements_.clear();
    level_lines_.clear();
    series_ = 0;
    plot_->clearGraphs();
    plot_->clearItems();
    std::map<std::string, QCPGraph*> by_label;
    std::map<std::string, QCPGraph*> not_detected_of;
    std::vector<LevelLine> levels;
    QCPGraph* over = nullptr;
    QCPGraph* at_action = nullptr;
    // Rings around the points that reach a level, over the series, out of the legend.
    const auto rings = [&](QCPGraph*& g, const QColor& c) {
        if (!g) {
            g = plot_->addGraph();
            g->setLineStyle(QCPGraph::lsNone);
            g->setScatterStyle(
                QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(c, 2), Qt::NoBrush, 12));
            g->removeFromLegend();
        }
        return g;
    };
    double floor = 0, low = 0, high = 0;
    bool any = false;
    for (const library::TrendPoint& p : points_) {
        const double x = seconds_of(p.start_key);
        // A count of 0 has no place on a log axis: it is drawn at the bottom edge instead of
        // leaving its site without a point.
        const double y = p.count > 0 ? p.count : kZeroDrawnAt;
        xs_.push_back(x);
        ys_.push_back(y);
        const Limit* limit = p.shown ? applicable_limit(limits_, p.type, p.label) : nullptr;
        judgements_.push_back(limit ? judge_count(*p.shown, limit->of(p.shown->kind))
                                    : Judgement::NotJudged);
        if (std::isnan(p.count)) continue;
        QCPGraph*& g = by_label[p.label];
        const QColor c = kColors[series_ % std::size(kColors)];
        if (!g) {
            g = plot_->addGraph();
            g->setPen(QPen(c, 1.2));
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, c, c, 5));
            g->setName(p.label.empty() ? QStringLiteral("(no label)") : q(p.label));
            ++series_;
        }
        g->addData(x, y);
        if (p.shown && p.shown->not_detected) {
            // Found nothing down to the floor: an open marker over the series' disc.
            QCPGraph*& nd = not_detected_of[p.label];
            if (!nd) {
                nd = plot_->addGraph();
                nd->setLineStyle(QCPGraph::lsNone);
                nd->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle,
                                                    QPen(g->pen().color(), 1.5), Qt::white, 8));
                nd->removeFromLegend();
            }
            nd->addData(x, y);
        }
        if (limit) {
            const CountLevels& l = limit->of(p.shown->kind);
            const std::pair<std::optional<double>, bool> each[] = {{l.limit, true},
                                                                   {l.action, false}};
            for (const auto& [value, is_limit] : each) {
                if (!value) continue;
                const LevelLine line{*value, is_limit, limit->name, p.shown->kind};
                if (std::find(levels.begin(), levels.end(), line) == levels.end())
                    levels.push_back(line);
            }
            if (judgements_.back() == Judgement::OverLimit) rings(over, kLimitColor)->addData(x, y);
            if (judgements_.back() == Judgement::AtAction)
                rings(at_action, kActionColor)->addData(x, y);
        }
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
    std::sort(levels.begin(), levels.end(),
              [](const LevelLine& a, const LevelLine& b) { return a.value > b.value; });
    const bool kinds_differ = std::any_of(levels.begin(), levels.end(), [&](const LevelLine& l) {
        return l.kind != levels.front().kind;
    });
    for (const LevelLine& level : levels) {
        // A level of 0 lies where counts of 0 are drawn.
        const double y = level.value > 0 ? level.value : kZeroDrawnAt;
        const QColor c = level.is_limit ? kLimitColor : kActionColor;
        auto* line = new QCPItemStraightLine(plot_);
        line->point1->setCoords(0, y);
        line->point2->setCoords(1, y);
        line->setPen(QPen(c, 1.5, level.is_limit ? Qt::SolidLine : Qt::DashDotLine));
        QString name = q(level.name) + QStringLiteral(": ");
        if (kinds_differ) name += q(std::string(count_kind_name(level.kind))) + ' ';
        name += (level.is_limit ? QStringLiteral("limit ") : QStringLiteral("action level ")) +
                q(level_text(level.value));
        auto* text = new QCPItemText(plot_);
        text->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
        text->position->setCoords(0.99, y);
        text->setPositionAlignment(Qt::AlignRight | Qt::AlignBottom);
        text->setText(name);
        text->setColor(c);
        level_lines_.push_back(name);
        low = std::min(low, y);
        high = std::max(high, y);
    }
    plot_->rescaleAxes();
    if (any) {
        plot_->yAxis->setRange(
            std::max(kZeroDrawnAt * 0.8, std::min(low, floor > 0 ? floor : low) / 2),
            std::max(high, floor) * 2);
        // At least two weeks wide: a few days would print one date under several ticks; and
        // room on both sides, so that the first and last points stand clear of the frame.
        const QCPRange x = plot_->xAxis->range();
        const double span = std::max(x.size(), kMinimumSpanSeconds);
        plot_->xAxis->setRange(x.center() - span * (0.5 + kSideRoom),
                               x.center() + span * (0.5 + kSideRoom));
    }
    // Past the palette, colours repeat and the entries would not fit the chart's height: the
    // hover names each point's label instead.
    const bool legend = series_ <= std::size(kColors);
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
    hover_text_ = QStringLiteral("%1\n%2\n%3").arg(q(p.label), q(p.start_key), hover_count(p));
    if (judgements_[std::size_t(i)] != Judgement::NotJudged)
        hover_text_ += '\n' + q(std::string(judgement_name(judgements_[std::size_t(i)])));
    QToolTip::showText(event->globalPosition().toPoint(), hover_text_, plot_);
}

void TrendChart::on_press(QMouseEvent* event) {
    const int i = point_at(event->pos());
    if (i >= 0) emit open_requested(points_[std::size_t(i)].id);
}

}  // namespace nivaro::app
