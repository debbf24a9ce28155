// Mouse handling of the two charts: zoom drags with the rubber band, the double click back to
// the full view, legend drags, hover tooltips and the presses manual detection listens to.
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

#include "core/model/number_format.hpp"
#include "core/model/series_queries.hpp"
#include "gui/view/dataset_charts_impl.hpp"

namespace nivaro::view {

namespace {

// Pixels from either side of the main chart within which a pointer outside the plotting area
// stands for that end of the visible range.
constexpr double kSideMargin = 110;
constexpr double kHoverRadius = 5;
// A press and release at most this many pixels apart is a click, not a drag: the hand's jitter
// while placing a manual detection time must not zoom.
constexpr double kClickSlopPx = 12;

// A padded range that came out empty or inverted (a flat series at -1 or below) is widened
// symmetrically around its middle.
QCPRange sane_range(std::pair<double, double> r) {
    if (r.second > r.first) return QCPRange(r.first, r.second);
    const double mid = (r.first + r.second) / 2;
    const double half = std::max(std::fabs(mid) * 0.01, 0.01);
    return QCPRange(mid - half, mid + half);
}

}  // namespace

void DatasetCharts::Impl::connect_handlers(ChartState& chart) {
    ChartWidget* w = chart.widget;
    ChartState* c = &chart;
    QObject::connect(w, &QCustomPlot::mousePress, q, [this, c](QMouseEvent* e) {
        // Qt may deliver the second press of a double click here too; it is handled below.
        if (e->type() != QEvent::MouseButtonDblClick) on_press(*c, e, false);
    });
    QObject::connect(w, &QCustomPlot::mouseDoubleClick, q,
                     [this, c](QMouseEvent* e) { on_press(*c, e, true); });
    QObject::connect(w, &QCustomPlot::mouseMove, q,
                     [this, c](QMouseEvent* e) { on_motion(*c, e); });
    QObject::connect(w, &QCustomPlot::mouseRelease, q,
                     [this, c](QMouseEvent* e) { on_release(*c, e); });
    QObject::connect(w, &QCustomPlot::afterLayout, q, [this, c] { place_legend(*c); });
}

ChartEvent DatasetCharts::Impl::make_event(const ChartState& chart, const QMouseEvent* e,
                                           bool dblclick) const {
    ChartEvent ev;
    ev.pixel = e->position();
    ev.button = e->button();
    ev.dblclick = dblclick;
    if (inside_plot_area(chart.frame.rect(), ev.pixel))
        ev.xdata = chart.frame.base.x->pixelToCoord(ev.pixel.x());
    return ev;
}

// While no dataset is on display the charts ignore the mouse.
void DatasetCharts::Impl::on_press(ChartState& chart, const QMouseEvent* e, bool dblclick) {
    if (!shown) return;
    const ChartEvent ev = make_event(chart, e, dblclick);
    chart.tooltip->hide();
    press_pixel = dblclick ? std::nullopt : std::optional<QPointF>(ev.pixel);
    QCPLegend* legend = chart.widget->legend;
    if (legend->realVisibility() && QRectF(legend->outerRect()).contains(ev.pixel))
        on_pick_event(chart, ev);
    if (chart.is_main)
        zoom_main(ev);
    else
        zoom_adv(ev);
    // Manual detection sees every press on the main chart, after the zoom did.
    if (chart.is_main && detection_armed && shown)
        emit q->detection_pressed(ev.button, ev.xdata.has_value(), ev.xdata.value_or(0.0));
}

void DatasetCharts::Impl::on_motion(ChartState& chart, const QMouseEvent* e) {
    if (!shown) return;
    const ChartEvent ev = make_event(chart, e, false);
    if (chart.legend.dragging) {
        const QRectF area = chart.frame.rect()->rect();
        const QPointF top_left = ev.pixel - chart.legend.grab_offset;
        if (area.width() > 0 && area.height() > 0) {
            chart.legend.dragged = true;
            chart.legend.fraction = QPointF((top_left.x() - area.left()) / area.width(),
                                            (top_left.y() - area.top()) / area.height());
            chart.widget->replot(QCustomPlot::rpQueuedReplot);
        }
    }
    on_move_zoom(ev);
    update_hover(chart, ev.pixel);
}

void DatasetCharts::Impl::on_release(ChartState& chart, const QMouseEvent* e) {
    if (!shown) return;
    const ChartEvent ev = make_event(chart, e, false);
    chart.legend.dragging = false;
    const bool click = press_pixel && std::fabs(ev.pixel.x() - press_pixel->x()) <= kClickSlopPx &&
                       std::fabs(ev.pixel.y() - press_pixel->y()) <= kClickSlopPx;
    press_pixel.reset();
    if (click) x_mouse_start.reset();  // ends like a press outside the plot: no zoom
    on_release_zoom(ev);
}

void DatasetCharts::Impl::on_pick_event(ChartState& chart, const ChartEvent& ev) {
    is_picked = true;
    chart.legend.dragging = true;
    chart.legend.grab_offset = ev.pixel - QPointF(chart.widget->legend->outerRect().topLeft());
}

void DatasetCharts::Impl::zoom_main(const ChartEvent& ev) {
    rect_main.set_visible(true);
    on_click_zoom(ev);
}

void DatasetCharts::Impl::zoom_adv(const ChartEvent& ev) {
    // On a hidden tilt overlay the band stays hidden with it.
    rect_adv.set_visible(true);
    on_click_zoom(ev);
}

void DatasetCharts::Impl::on_click_zoom(const ChartEvent& ev) {
    if (ev.dblclick) {
        dezoom_axis();
        x_mouse_start.reset();
    } else {
        x_mouse_start = ev.xdata;
    }
}

std::optional<double> DatasetCharts::Impl::position_outside(double pixel_x) const {
    const double w = main.widget->width();
    const QCPRange view = main.frame.base.x->range();
    if (pixel_x > w - kSideMargin) return view.upper;
    if (pixel_x < kSideMargin) return view.lower;
    return std::nullopt;
}

void DatasetCharts::Impl::on_move_zoom(const ChartEvent& ev) {
    if (!x_mouse_start || !(*x_mouse_start > 0) || is_picked) return;
    const std::optional<double> pos = ev.xdata ? ev.xdata : position_outside(ev.pixel.x());
    for (RubberBand* band : {&rect_main, &rect_adv}) {
        if (pos)
            band->set_bounds(*x_mouse_start, 0, *pos - *x_mouse_start, 1);
        else
            band->set_bounds(0, 0, 0, band->height());
    }
    request_redraws();
}

void DatasetCharts::Impl::on_release_zoom(const ChartEvent& ev) {
    if (!is_picked) {
        x_mouse_stop = ev.xdata ? ev.xdata : position_outside(ev.pixel.x());
        if (!x_mouse_start || !x_mouse_stop) {
            zoom_coord_init();
            rect_main.set_visible(false);
            rect_adv.set_visible(false);
            request_redraws();
            return;
        }
        x_mouse_start = round_to(*x_mouse_start, 1);
        x_mouse_stop = round_to(*x_mouse_stop, 1);
        if (*x_mouse_start != *x_mouse_stop) {
            const double lo = std::min(*x_mouse_start, *x_mouse_stop);
            const double hi = std::max(*x_mouse_start, *x_mouse_stop);
            zoom_axis();
            emit q->zoomed(lo, hi);
        }
    }
    is_picked = false;
    rect_main.set_visible(false);
    rect_adv.set_visible(false);
    request_redraws();
    zoom_coord_init();
}

void DatasetCharts::Impl::zoom_axis() {
    const double x_min = std::min(x_mouse_start.value_or(0.0), x_mouse_stop.value_or(0.0));
    const double x_max = std::max(x_mouse_start.value_or(0.0), x_mouse_stop.value_or(0.0));
    ax().x->setRange(x_min, x_max);
    adv_ax().x->setRange(x_min, x_max);
    rect_main.set_visible(false);
    rect_adv.set_visible(false);
    // A tooltip would show a point's values beside another point until the pointer moves.
    main.tooltip->hide();
    adv.tooltip->hide();
    plot_markers();

    // A window holding no sample keeps the current y ranges.
    struct Fit {
        QCPAxis* axis;
        const std::vector<double>* values;
        double offset_percent;
    };
    const Fit fits[] = {
        {ax().y, &series.l_fluorescence, 0.1},
        {ax2().y, &series.l_absorbance, 0.15},
        {adv_ax().y, &series.l_temperature, 0.1},
        {adv_ax2().y, &series.l_heaterDC, 0.15},
    };
    for (const Fit& f : fits) {
        const auto r =
            get_min_max_w_offset(*f.values, series.l_elapsed_r, x_min, x_max, f.offset_percent);
        if (r && std::isfinite(r->first) && std::isfinite(r->second))
            f.axis->setRange(sane_range(*r));
    }
    adv_ax3().y->setRange(0, 1);
    request_redraws();
}

void DatasetCharts::Impl::dezoom_axis() {
    emit q->full_view_requested();
}

void DatasetCharts::Impl::zoom_coord_init() {
    x_mouse_start = 0.0;
    x_mouse_stop = 0.0;
}

void DatasetCharts::Impl::update_hover(ChartState& chart, QPointF pos) {
    if (chart.legend.dragging) {
        chart.tooltip->hide();
        return;
    }
    const auto point = find_hovered_point(chart.point_layers, pos, kHoverRadius);
    if (point)
        chart.tooltip->show_point(*point);
    else
        chart.tooltip->hide();
}

}  // namespace nivaro::view
