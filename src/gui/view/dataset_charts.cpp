#include "gui/view/dataset_charts.hpp"

#include "gui/view/chart_tilt_bars.hpp"

#include <QPainter>
#include <QPicture>

#include <algorithm>
#include <cmath>

#include "core/model/markers.hpp"
#include "core/model/summary.hpp"
#include "gui/view/chart_colors.hpp"
#include "gui/view/chart_dots.hpp"
#include "gui/view/chart_marker_text.hpp"
#include "gui/view/dataset_charts_impl.hpp"
#include "gui/view/qt_text.hpp"

namespace nivaro::view {

namespace {

constexpr const char* kElapsed = "Elapsed(h)";
constexpr const char* kFluoLabel = "Fluorescence (A.U.)";
constexpr const char* kTiltNote = "Version lower than 1.28. No tilt info";
constexpr double kTiltBarWidthH = 0.08;
constexpr double kLineWidthPt = 1.5;
constexpr double kPointMarkerPt = 3.0;
constexpr double kMarkerLinePt = 2.0;
constexpr double kFluoTextHeight = 0.75;
constexpr double kAbsTextHeight = 0.59;
constexpr double kLegendPadPt = 5.0;

QVector<double> to_qvector(const std::vector<double>& v) {
    return QVector<double>(v.begin(), v.end());
}

// The full x range: first to last sample; one sample is widened by 0.05 h each side, no
// sample gives 0 to 1.
QCPRange full_x_range(const std::vector<double>& l_elapsed_h) {
    if (l_elapsed_h.empty()) return QCPRange(0, 1);
    const double first = l_elapsed_h.front(), last = l_elapsed_h.back();
    if (first == last) return QCPRange(first - 0.05, first + 0.05);
    return QCPRange(first, last);
}

// Automatic y range of a layer: the data span with 5 % margins; a flat series is widened by
// 5 % of its value (0.05 at zero) before the margins.
QCPRange auto_y_range(const std::vector<double>& values) {
    double lo = INFINITY, hi = -INFINITY;
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (lo > hi) return QCPRange(0, 1);
    if (lo == hi) {
        const double pad = lo == 0 ? 0.05 : 0.05 * std::fabs(lo);
        lo -= pad;
        hi += pad;
    }
    const double margin = 0.05 * (hi - lo);
    return QCPRange(lo - margin, hi + margin);
}

// Round point markers. The screen draws them from a small picture, much faster than a disc per
// point; vector output gets round dots: a zero-length stroke with a round cap as wide as the
// marker looks the same as a disc and takes a fraction of the bytes in a PDF.
QCPScatterStyle vector_points(const QColor& color) {
    const double diameter = points_to_pixels(kPointMarkerPt);
    return QCPScatterStyle(QCPScatterStyle::ssDot,
                           QPen(color, diameter, Qt::SolidLine, Qt::RoundCap), Qt::NoBrush,
                           diameter);
}

QCPScatterStyle screen_points(const QColor& color) {
    const double diameter = points_to_pixels(kPointMarkerPt);
    const int side = static_cast<int>(std::ceil(diameter)) + 3;
    QPixmap disc(side, side);
    disc.fill(Qt::transparent);
    QPainter p(&disc);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(side / 2.0, side / 2.0), diameter / 2, diameter / 2);
    return QCPScatterStyle(disc);
}

QCPGraph* add_series(ChartState& chart, const ChartLayer& layer, const QVector<double>& keys,
                     bool sorted, const std::vector<double>& values, const QColor& color,
                     const char* name, TooltipForm form, const char* y_label) {
    QCPGraph* g = new DotGraph(layer.x, layer.y);  // the chart owns it
    g->setLayer(layer.layer);
    g->setName(QString::fromLatin1(name));
    g->setPen(QPen(color, points_to_pixels(kLineWidthPt)));
    g->setScatterStyle(screen_points(color));
    g->setAdaptiveSampling(true);
    g->setData(keys, to_qvector(values), sorted);
    chart.point_layers.push_back(PointLayer{g, form, kElapsed, y_label, color});
    return g;
}

QCPGraph* graph_named(const ChartState& chart, const char* name) {
    for (const PointLayer& l : chart.point_layers)
        if (l.graph->name() == QLatin1String(name)) return l.graph;
    return nullptr;
}

}  // namespace

DatasetCharts::Impl::Impl(DatasetCharts* owner, Notes& notes_sink, QWidget* parent)
    : q(owner), notes(notes_sink), main(new ChartWidget(parent)), adv(new ChartWidget(parent)) {
    main.is_main = true;
    main.widget->setObjectName(QStringLiteral("main_chart"));
    adv.widget->setObjectName(QStringLiteral("adv_chart"));
    // Labels before any dataset.
    ax().y->setLabel(QStringLiteral("Fluorescence (A.U.)"));
    ax2().y->setLabel(QStringLiteral("Absorbance"));
    adv_ax().y->setLabel(QStringLiteral("Temperature (C)"));
    adv_ax2().y->setLabel(QStringLiteral("Heater Duty Cycle (%)"));
    connect_handlers(main);
    connect_handlers(adv);
    zoom_coord_init();
}

DatasetCharts::Impl::~Impl() {
    for (ChartState* chart : {&main, &adv}) {
        if (!chart->widget) continue;
        QObject::disconnect(chart->widget, nullptr, q, nullptr);
        if (!chart->widget->parent()) delete chart->widget.data();
    }
}

void DatasetCharts::Impl::request_redraws() {
    main.widget->replot(QCustomPlot::rpQueuedReplot);
    adv.widget->replot(QCustomPlot::rpQueuedReplot);
}

void DatasetCharts::Impl::plot(const Header& h, const SampleSeries& s, int floor) {
    header = h;
    count_floor = floor;
    series = ShownSeries{s.l_elapsed_r,  s.l_elapsed_h,   s.l_fluorescence,
                         s.l_absorbance, s.l_temperature, s.l_heaterDC};
    shown = true;

    reset_layers();  // 1-3. Fresh layers on both charts.
    XAxis x;
    x.keys = to_qvector(series.l_elapsed_h);
    x.sorted = std::is_sorted(x.keys.begin(), x.keys.end());
    x.range = full_x_range(series.l_elapsed_h);
    x.title = nivaro::q(text_or_empty(h, key::kTimeStart));
    plot_main_series(h, x);                            // 4-7
    plot_markers();                                    // 8. Legend, rubber band, markers.
    plot_adv_series(x);                                // 9-10
    QCPBars* tilt = plot_tilt_bars(h, s.l_tilted, x);  // 11
    finish_adv_chart(x, tilt);                         // 12-14
    request_redraws();                                 // 15
}

// Fluorescence and absorbance, each only when the dataset's own measurement type reports it.
void DatasetCharts::Impl::plot_main_series(const Header& h, const XAxis& x) {
    const MeasurementType* type = own_type(h);
    const bool disp_fluo = type && !type->unit_fluo.empty();
    const bool disp_abs = type && !type->unit_abs.empty();
    const bool samples = !x.keys.isEmpty();
    // Without fluorescence the left axis would show an empty, unlabelled 0-1 scale: only its
    // line stays, as the frame's edge.
    ax().y->setTicks(disp_fluo);
    ax().y->setTickLabels(disp_fluo);
    if (disp_fluo) {
        if (samples)
            add_series(main, ax(), x.keys, x.sorted, series.l_fluorescence,
                       chart_color(type->color_fluo), "Fluorescence", TooltipForm::Int, kFluoLabel);
        ax().y->setLabel(QString::fromLatin1(kFluoLabel));
        ax().y->setRange(auto_y_range(series.l_fluorescence));
    }
    if (disp_abs) {
        if (samples)
            add_series(main, ax2(), x.keys, x.sorted, series.l_absorbance,
                       chart_color(type->color_abs), "Absorbance", TooltipForm::Float,
                       "Absorbance");
        ax2().y->setLabel(QStringLiteral("Absorbance"));
        ax2().y->setRange(auto_y_range(series.l_absorbance));
    }
    ax().x->setLabel(QString::fromLatin1(kElapsed));
    ax().x->setRange(x.range);
    main.frame.set_title(x.title);
}

void DatasetCharts::Impl::plot_adv_series(const XAxis& x) {
    if (!x.keys.isEmpty()) {
        add_series(adv, adv_ax(), x.keys, x.sorted, series.l_temperature, chart_color("y"),
                   "Temperature", TooltipForm::Float, "Temperature (C)");
        add_series(adv, adv_ax2(), x.keys, x.sorted, series.l_heaterDC, chart_color("indigo"),
                   "Heater Duty Cycle", TooltipForm::Int, "Heater Duty Cycle (%)");
    }
    adv_ax().y->setRange(auto_y_range(series.l_temperature));
    adv_ax2().y->setRange(auto_y_range(series.l_heaterDC));
}

// Tilt bars on the overlay for firmware 1.28 and later; without a firmware version the whole
// overlay is hidden. Returns the bars, or null when none are drawn.
QCPBars* DatasetCharts::Impl::plot_tilt_bars(const Header& h, const std::vector<int>& l_tilted,
                                             const XAxis& x) {
    const std::size_t n = series.l_elapsed_h.size();
    QCPBars* tilt = nullptr;
    tilt_overlay_shown = find_value(h, key::kFirmware) != nullptr;
    if (!tilt_overlay_shown) {
        notes.note(kTiltNote);
    } else if (has_tilt_firmware(h) && n > 0 && l_tilted.size() == n) {
        tilt = new TiltBars(adv_ax3().x, adv_ax3().y);
        tilt->setObjectName(QStringLiteral("tilt_bars"));
        tilt->setLayer(adv_ax3().layer);
        tilt->setName(QStringLiteral("Tilted"));
        tilt->setWidth(kTiltBarWidthH);
        tilt->setPen(Qt::NoPen);
        QColor face = chart_color("r");
        face.setAlphaF(0.1f);
        tilt->setBrush(face);
        // Bars of height 0 draw nothing: only the tilted samples become bars.
        QVector<double> bar_keys, bar_values;
        for (std::size_t i = 0; i < n; ++i) {
            if (l_tilted[i] == 0) continue;
            bar_keys.push_back(series.l_elapsed_h[i]);
            bar_values.push_back(l_tilted[i]);
        }
        tilt->setData(bar_keys, bar_values, x.sorted);
    }
    adv_ax3().y->setRange(0, 1);
    adv.frame.set_overlay_visible(tilt_overlay_shown);
    return tilt;
}

// Axes and title, the legend (Temperature, Heater Duty Cycle, Tilted) and a new rect_adv.
void DatasetCharts::Impl::finish_adv_chart(const XAxis& x, QCPBars* tilt) {
    adv_ax().x->setRange(x.range);
    adv_ax().x->setLabel(QString::fromLatin1(kElapsed));
    adv_ax().y->setLabel(QStringLiteral("Temperature (C)"));
    adv_ax2().y->setLabel(QStringLiteral("Heater Duty Cycle (%)"));
    adv.frame.set_title(x.title);

    QCPLegend* legend = adv.widget->legend;
    for (const char* name : {"Temperature", "Heater Duty Cycle"})
        if (QCPGraph* g = graph_named(adv, name)) g->addToLegend(legend);
    if (tilt) tilt->addToLegend(legend);
    legend->setVisible(tilt_overlay_shown && legend->itemCount() > 0);

    rect_adv.rebuild(adv.widget, adv_ax3());
}

void DatasetCharts::Impl::rebuild_main_legend() {
    QCPLegend* legend = main.widget->legend;
    legend->clearItems();
    for (const char* name : {"Fluorescence", "Absorbance"})
        if (QCPGraph* g = graph_named(main, name)) g->addToLegend(legend);
    legend->setVisible(legend->itemCount() > 0);
    main.legend = LegendState{};
}

void DatasetCharts::Impl::plot_markers() {
    if (!shown) return;
    main.tooltip->hide();  // the redraw may move what it pointed at
    rect_main.drop();
    main.frame.clear_overlay();
    ax3().y->setRange(0, 1);
    rebuild_main_legend();
    rect_main.rebuild(main.widget, ax3());
    plot_ec_marker();
    plot_tc_marker();
    main.widget->replot(QCustomPlot::rpQueuedReplot);
}

void DatasetCharts::Impl::plot_ec_marker() {
    if (const auto m = ec_marker(header, count_floor))
        set_ec_marker(m->position, m->text, m->color);
}

void DatasetCharts::Impl::plot_tc_marker() {
    if (const auto m = tc_marker(header, count_floor))
        set_tc_marker(m->position, m->text, m->color);
}

void DatasetCharts::Impl::set_ec_marker(double position, std::string_view text,
                                        std::string_view color) {
    set_marker(position, text, color, true);
}

void DatasetCharts::Impl::set_tc_marker(double position, std::string_view text,
                                        std::string_view color) {
    set_marker(position, text, color, false);
}

void DatasetCharts::Impl::set_marker(double position, std::string_view text, std::string_view color,
                                     bool fluo) {
    QCustomPlot* plot = main.widget;
    const ChartLayer& overlay = ax3();
    // Full-height line, drawn whether or not it lies in view (the plotting area clips it).
    auto* line = new QCPItemLine(plot);
    line->setObjectName(fluo ? QStringLiteral("ec_marker_line") : QStringLiteral("tc_marker_line"));
    line->setLayer(overlay.layer);
    line->setSelectable(false);
    for (QCPItemPosition* p : {line->start, line->end}) {
        p->setType(QCPItemPosition::ptPlotCoords);
        p->setAxes(overlay.x, overlay.y);
    }
    line->start->setCoords(position, 0);
    line->end->setCoords(position, 1);
    line->setPen(
        QPen(chart_color(color), points_to_pixels(kMarkerLinePt), Qt::SolidLine, Qt::FlatCap));

    const QCPRange view = overlay.x->range();
    if (!marker_text_visible(position, view.lower, view.upper)) return;
    auto* label = new MarkerText(plot);
    label->setObjectName(fluo ? QStringLiteral("ec_marker_text")
                              : QStringLiteral("tc_marker_text"));
    // The fluorescence text lies above the legend, the absorbance text below it.
    label->setLayer(fluo ? main.frame.top_layer() : overlay.layer);
    label->place(overlay.x, position, fluo ? kFluoTextHeight : kAbsTextHeight);
    label->set_text(nivaro::q(text));
    label->set_left_aligned(marker_text_left_aligned(position, view.lower, view.upper));
    label->set_color(fluo ? chart_color("m") : chart_color(color));
    // At close times the absorbance text goes below the fluorescence text, never over it.
    const QString other =
        fluo ? QStringLiteral("tc_marker_text") : QStringLiteral("ec_marker_text");
    for (int i = 0; i < plot->itemCount(); ++i) {
        auto* text = qobject_cast<MarkerText*>(plot->item(i));
        if (!text || text == label || text->objectName() != other) continue;
        (fluo ? text : label)->keep_below(fluo ? label : text);
    }
}

void DatasetCharts::Impl::place_legend(ChartState& chart) {
    QCPLegend* legend = chart.widget->legend;
    if (!legend->visible() || legend->itemCount() == 0) return;
    const QCPAxisRect* area_rect = chart.frame.rect();
    const QRectF area = area_rect->rect();
    const QSizeF size = legend->minimumOuterSizeHint();
    QRectF r;
    if (chart.legend.dragged) {
        r = QRectF(QPointF(area.left() + chart.legend.fraction.x() * area.width(),
                           area.top() + chart.legend.fraction.y() * area.height()),
                   size);
    } else {
        std::vector<const QCPGraph*> graphs;
        for (const PointLayer& l : chart.point_layers) graphs.push_back(l.graph);
        r = best_legend_rect(area_rect, size, graphs, points_to_pixels(kLegendPadPt));
    }
    put_legend(legend, r);
}

void DatasetCharts::Impl::reset_layers() {
    for (ChartState* chart : {&main, &adv}) {
        chart->frame.clear();
        chart->point_layers.clear();
        chart->tooltip->hide();
        chart->legend = LegendState{};
    }
    rect_main.drop();
    rect_adv.drop();
}

void DatasetCharts::Impl::clear() {
    reset_layers();
    ax().y->setTicks(true);
    ax().y->setTickLabels(true);
    shown = false;
    header.clear();
    series = ShownSeries{};
    tilt_overlay_shown = true;
    is_picked = false;
    zoom_coord_init();
    request_redraws();
}

QSize DatasetCharts::Impl::figure_pixels(const ChartState& chart) const {
    if (figure_size_override) return *figure_size_override;
    return chart.widget->size();
}

void DatasetCharts::Impl::render(ChartState& chart, QPainter& painter, const QRectF& target) {
    const QSize size = figure_pixels(chart);
    if (size.isEmpty() || !painter.isActive()) return;
    // The chart is recorded as a picture of paint commands (texts stay texts) and played
    // back scaled into the target: vector output on any painter, a PDF page's included.
    QPicture picture;
    {
        QCPPainter chart_painter;
        if (!chart_painter.begin(&picture)) return;
        chart_painter.setMode(QCPPainter::pmVectorized);
        for (const PointLayer& l : chart.point_layers)
            l.graph->setScatterStyle(vector_points(l.color));
        chart.widget->toPainter(&chart_painter, size.width(), size.height());
        for (const PointLayer& l : chart.point_layers)
            l.graph->setScatterStyle(screen_points(l.color));
        chart_painter.end();
    }
    // Playing a picture scales it by the device's resolution over the picture's; undone here so
    // that the chart fills exactly the target.
    const QPaintDevice* device = painter.device();
    const double dpi_x = device ? picture.logicalDpiX() / double(device->logicalDpiX()) : 1.0;
    const double dpi_y = device ? picture.logicalDpiY() / double(device->logicalDpiY()) : 1.0;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / size.width() * dpi_x, target.height() / size.height() * dpi_y);
    painter.drawPicture(QPointF(0, 0), picture);
    painter.restore();
    // Drawing at another size re-laid the chart out; the screen gets its own layout back.
    chart.widget->replot(QCustomPlot::rpQueuedReplot);
}

void DatasetCharts::Impl::render_direct(ChartState& chart, QCPPainter& painter,
                                        const QRectF& target) {
    const QSize size = figure_pixels(chart);
    if (size.isEmpty() || !painter.isActive()) return;
    for (const PointLayer& l : chart.point_layers) l.graph->setScatterStyle(vector_points(l.color));
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / size.width(), target.height() / size.height());
    painter.setClipRect(QRectF(QPointF(0, 0), QSizeF(size)));
    chart.widget->toPainter(&painter, size.width(), size.height());
    painter.restore();
    for (const PointLayer& l : chart.point_layers) l.graph->setScatterStyle(screen_points(l.color));
    // Drawing at another size re-laid the chart out; the screen gets its own layout back.
    chart.widget->replot(QCustomPlot::rpQueuedReplot);
}

// ---- DatasetCharts ----

DatasetCharts::DatasetCharts(Notes& notes, QWidget* parent_for_widgets)
    : d(std::make_unique<Impl>(this, notes, parent_for_widgets)) {}

DatasetCharts::~DatasetCharts() = default;

QCustomPlot* DatasetCharts::main_chart() const {
    return d->main.widget;
}
QCustomPlot* DatasetCharts::adv_chart() const {
    return d->adv.widget;
}

void DatasetCharts::plot(const Header& h, const SampleSeries& series, int count_floor) {
    d->plot(h, series, count_floor);
}

void DatasetCharts::plot_markers(const Header& h, int count_floor) {
    if (!d->shown) return;
    d->header = h;
    d->count_floor = count_floor;
    d->plot_markers();
}

void DatasetCharts::clear() {
    d->clear();
}
bool DatasetCharts::has_dataset() const {
    return d->shown;
}

QPair<double, double> DatasetCharts::x_range() const {
    const QCPRange r = d->ax().x->range();
    return {r.lower, r.upper};
}

void DatasetCharts::zoom_to(double x_min, double x_max) {
    if (!d->shown) return;
    d->x_mouse_start = x_min;
    d->x_mouse_stop = x_max;
    d->zoom_axis();
    d->zoom_coord_init();
}

QSizeF DatasetCharts::figure_size_inches() const {
    const QSize px = d->figure_pixels(d->main);
    return QSizeF(px.width() / kChartDpi, px.height() / kChartDpi);
}

void DatasetCharts::set_figure_size_inches(QSizeF size) {
    const QSize px(static_cast<int>(std::lround(size.width() * kChartDpi)),
                   static_cast<int>(std::lround(size.height() * kChartDpi)));
    if (px.width() <= 0 || px.height() <= 0) return;
    // The widgets keep the size the window's layout gives them; another size only applies to
    // what is rendered.
    if (px == d->main.widget->size())
        d->figure_size_override.reset();
    else
        d->figure_size_override = px;
}

void DatasetCharts::render_main(QPainter& painter, const QRectF& target) {
    d->render(d->main, painter, target);
}

void DatasetCharts::render_adv(QPainter& painter, const QRectF& target) {
    d->render(d->adv, painter, target);
}

void DatasetCharts::render_main(QCPPainter& painter, const QRectF& target) {
    d->render_direct(d->main, painter, target);
}

void DatasetCharts::render_adv(QCPPainter& painter, const QRectF& target) {
    d->render_direct(d->adv, painter, target);
}

void DatasetCharts::set_detection_armed(bool armed) {
    d->detection_armed = armed;
    // A cross over the main chart tells that a press there sets the detection time.
    if (!d->main.widget) return;
    if (armed)
        d->main.widget->setCursor(Qt::CrossCursor);
    else
        d->main.widget->unsetCursor();
}

}  // namespace nivaro::view
