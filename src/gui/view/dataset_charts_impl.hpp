// Inside of DatasetCharts, shared by its drawing (dataset_charts.cpp) and its mouse handling
// (chart_zoom.cpp).
#pragma once

#include <QPointer>
#include <QSize>

#include <optional>
#include <string_view>
#include <vector>

#include "core/model/dataset.hpp"
#include "core/model/notes.hpp"
#include "core/model/series.hpp"
#include "gui/view/chart_frame.hpp"
#include "gui/view/chart_legend.hpp"
#include "gui/view/chart_rubber_band.hpp"
#include "gui/view/chart_tooltip.hpp"
#include "gui/view/dataset_charts.hpp"

namespace nivaro::view {

// A mouse event as the chart handlers read it.
struct ChartEvent {
    QPointF pixel;                // pixels from the top-left of the chart that received it
    std::optional<double> xdata;  // hours; no value outside the plotting area
    Qt::MouseButton button = Qt::NoButton;
    bool dblclick = false;  // the second press of a double click
};

// One chart with what was drawn into it.
struct ChartState {
    explicit ChartState(ChartWidget* w) : widget(w), frame(w), tooltip(new HoverTooltip(w)) {}
    QPointer<ChartWidget> widget;
    ChartFrame frame;
    HoverTooltip* tooltip;
    std::vector<PointLayer> point_layers;  // series with hover tooltips
    LegendState legend;
    bool is_main = false;
};

// What the charts keep of the dataset on display, for zooms and marker rebuilds.
struct ShownSeries {
    std::vector<double> l_elapsed_r;
    std::vector<double> l_elapsed_h;
    std::vector<double> l_fluorescence;
    std::vector<double> l_absorbance;
    std::vector<double> l_temperature;
    std::vector<double> l_heaterDC;
};

struct DatasetCharts::Impl {
    Impl(DatasetCharts* owner, Notes& notes, QWidget* parent);
    ~Impl();

    DatasetCharts* q;
    Notes& notes;
    ChartState main;  // `figure` / `main_chart`
    ChartState adv;   // `adv_fig` / `adv_chart`
    RubberBand rect_main;
    RubberBand rect_adv;

    // The layers by their names.
    ChartLayer& ax() { return main.frame.base; }
    ChartLayer& ax2() { return main.frame.twin; }
    ChartLayer& ax3() { return main.frame.overlay; }
    ChartLayer& adv_ax() { return adv.frame.base; }
    ChartLayer& adv_ax2() { return adv.frame.twin; }
    ChartLayer& adv_ax3() { return adv.frame.overlay; }

    // The dataset on display.
    bool shown = false;
    Header header;
    int count_floor = 0;
    ShownSeries series;
    bool tilt_overlay_shown = true;

    // Zoom state: no value for a press outside the plotting area or a double click.
    std::optional<double> x_mouse_start = 0.0;
    std::optional<double> x_mouse_stop = 0.0;
    bool is_picked = false;              // a legend was pressed; cleared by the release
    std::optional<QPointF> press_pixel;  // where the current press was, on the pressed chart
    bool detection_armed = false;

    // Size the figures are drawn at when rendered; none: the widgets' own size.
    std::optional<QSize> figure_size_override;

    // Drawing (dataset_charts.cpp).
    // The x values every series of a dataset shares, its x range and the charts' title.
    struct XAxis {
        QVector<double> keys;
        bool sorted = true;
        QCPRange range;
        QString title;
    };
    void plot(const Header& h, const SampleSeries& s, int floor);
    void plot_main_series(const Header& h, const XAxis& x);
    void plot_adv_series(const XAxis& x);
    QCPBars* plot_tilt_bars(const Header& h, const std::vector<int>& l_tilted, const XAxis& x);
    void finish_adv_chart(const XAxis& x, QCPBars* tilt);
    void plot_markers();
    void plot_ec_marker();
    void plot_tc_marker();
    void set_ec_marker(double position, std::string_view text, std::string_view color);
    void set_tc_marker(double position, std::string_view text, std::string_view color);
    void set_marker(double position, std::string_view text, std::string_view color, bool fluo);
    void rebuild_main_legend();
    void place_legend(ChartState& chart);
    void clear();
    // Empties all six layers of both charts and drops the rubber bands.
    void reset_layers();
    void request_redraws();
    QSize figure_pixels(const ChartState& chart) const;
    void render(ChartState& chart, QPainter& painter, const QRectF& target);
    void render_direct(ChartState& chart, QCPPainter& painter, const QRectF& target);

    // Mouse handling (chart_zoom.cpp).
    void connect_handlers(ChartState& chart);
    ChartEvent make_event(const ChartState& chart, const QMouseEvent* e, bool dblclick) const;
    void on_press(ChartState& chart, const QMouseEvent* e, bool dblclick);
    void on_motion(ChartState& chart, const QMouseEvent* e);
    void on_release(ChartState& chart, const QMouseEvent* e);
    void on_pick_event(ChartState& chart, const ChartEvent& ev);
    void zoom_main(const ChartEvent& ev);
    void zoom_adv(const ChartEvent& ev);
    void on_click_zoom(const ChartEvent& ev);
    void on_move_zoom(const ChartEvent& ev);
    void on_release_zoom(const ChartEvent& ev);
    void zoom_axis();
    void dezoom_axis();
    void zoom_coord_init();
    std::optional<double> position_outside(double pixel_x) const;
    void update_hover(ChartState& chart, QPointF pos);
};

}  // namespace nivaro::view
