// The two charts of the window (main: fluorescence and absorbance with the detection markers;
// advanced: temperature, heater duty cycle and tilt), their zoom and their mouse hooks.
#pragma once

#include <QObject>
#include <QPair>
#include <QRectF>
#include <QSizeF>

#include <memory>

#include "core/model/dataset.hpp"
#include "core/model/notes.hpp"
#include "core/model/series.hpp"

class QCPPainter;
class QCustomPlot;
class QPainter;
class QWidget;

namespace nivaro::view {

class DatasetCharts : public QObject {
    Q_OBJECT
  public:
    // Console notes of drawing (a dataset without tilt information) go to `notes`.
    explicit DatasetCharts(Notes& notes, QWidget* parent_for_widgets = nullptr);
    ~DatasetCharts() override;

    QCustomPlot* main_chart() const;  // `main_chart`: base `ax`, twin `ax2`, overlay `ax3`
    QCustomPlot* adv_chart() const;   // `adv_chart`: `adv_ax`, `adv_ax2`, `adv_ax3`

    // Second half of plot_chart: draws `series` of a dataset with header `h` into both charts
    // at full range, with markers (counts formatted with `count_floor`), legends, tilt bars and
    // tooltips; requests one redraw per chart. The charts own `series` from then on (zooms fit
    // to it) and keep the markers drawn from `h` (a zoom redraws them).
    void plot(const Header& h, SampleSeries series, int count_floor);
    // Rebuilds the main overlay (legend, rect_main, both markers from `h`) keeping the x range.
    void plot_markers(const Header& h, int count_floor);
    // The series on display (empty when none is).
    const SampleSeries& series() const;
    // Disconnect: clears all six layers (series, labels, titles) and redraws empty charts.
    void clear();
    bool has_dataset() const;

    // Current visible x range of the main chart, in hours.
    QPair<double, double> x_range() const;
    // Zoom both charts to [x_min, x_max] as a released drag does (y ranges fitted).
    void zoom_to(double x_min, double x_max);

    // The figures' size in inches at 100 dots per inch (the window resizes them freely; the PDF
    // report fixes them at 6 x 3 inches while it draws).
    QSizeF figure_size_inches() const;
    void set_figure_size_inches(QSizeF size);
    // Draws a chart as vectors straight into `painter` (the PDF report's) filling `target`
    // (points in the painter's space).
    void render_main(QCPPainter& painter, const QRectF& target);
    void render_adv(QCPPainter& painter, const QRectF& target);

    // Manual detection: while armed, a press on the main chart is reported with its x in hours
    // (no value outside the plotting area) instead of being ignored by this class, and the
    // pointer is a cross over the main chart.
    void set_detection_armed(bool armed);

  signals:
    // A double click asked for the full view; the owner redraws the selected dataset.
    void full_view_requested();
    // While armed: a press on the main chart. `has_x` is false outside the plotting area.
    void detection_pressed(Qt::MouseButton button, bool has_x, double x_hours);
    // A zoom was applied (x range changed by a drag).
    void zoomed(double x_min, double x_max);

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace nivaro::view
