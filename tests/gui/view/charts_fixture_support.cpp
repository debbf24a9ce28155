/*
 * Makes predictable datasets and plays the user's part on the two charts. A test draws a dataset,
 * which also lays the charts out, then turns hours into pixels and sends mouse events there.
 * Pixels follow the axis range and layout of the moment, so they must be computed after drawing
 * and again after anything that rescales a chart.
 */
#include "charts_fixture.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTest>

#include "core/model/number_format.hpp"

namespace nivaro::test {

Header ecoli_header() {
    return Header{
        {"Serial", "NV23-00412"},
        {"Firmware Version", "1.28"},
        {"Incubator Version", "3.1"},
        {"Calibration", "1.6.35"},
        {"Time start", "2024/05/17 15:59:02"},
        {"Detection E.Coli", "2.50"},
        {"Detection T.C.", "6.00"},
        {"E.Coli/100mL", "120"},
        {"T.C./100mL", "4.6e+06"},
    };
}

SampleSeries linear_series(const Header& h, double hours) {
    SampleSeries s;
    // Both ends are included: 8 hours give 160 steps and 161 samples. Rounding guards against a
    // quotient just below a whole number.
    const int n = static_cast<int>(std::lround(hours / 0.05)) + 1;
    for (int i = 0; i < n; ++i) {
        // Computed from the index, 180 seconds a step, so no error builds up along the series.
        const double t = i * 180.0 / 3600.0;
        s.l_elapsed_r.push_back(t);
        s.l_elapsed_h.push_back(round_to(t, 2));
        s.l_raw430.push_back(3000);
        s.l_raw610.push_back(3000);
        s.l_fluorescence.push_back(1000 + 100 * t);
        s.l_temperature.push_back(20 + t);
        s.l_heaterDC.push_back(std::round(100 - 10 * t));
        s.l_abs430.push_back(round_to(0.08 - 0.01 * t, 3));
        s.l_abs610.push_back(round_to(0.08 - 0.01 * t, 3));
        s.l_absorbance.push_back(round_to(0.08 - 0.01 * t, 3));
        s.l_abs_missing.push_back(0);
        // The list stays empty when the firmware does not report tilt; otherwise it is as long as
        // the others, with samples at 0.50 to 0.70 h marked.
        if (has_tilt_firmware(h)) s.l_tilted.push_back(i >= 10 && i <= 14 ? 1 : 0);
    }
    return s;
}

void ChartsTest::SetUp() {
    window = std::make_unique<QWidget>();
    owned = std::make_unique<nivaro::view::DatasetCharts>(notes, window.get());
    charts = owned.get();
    auto* layout = new QHBoxLayout(window.get());
    layout->addWidget(charts->main_chart());
    layout->addWidget(charts->adv_chart());
    window->resize(1900, 520);
    window->show();
    settle();
}

void ChartsTest::TearDown() {
    // The charts object goes first, while the window that its widgets were laid out in still
    // exists.
    owned.reset();
    window.reset();
}

void ChartsTest::draw(const Header& h, const SampleSeries& s, int count_floor) {
    charts->plot(h, s, count_floor);
    settle();
}

// Pending show and layout events run first, so that the replots use the final widget sizes and
// coordinate conversions are up to date.
void ChartsTest::settle() {
    QApplication::processEvents();
    main()->replot();
    adv()->replot();
}

QPoint ChartsTest::at(QCustomPlot* chart, double hours, double height) {
    const QRect r = chart->axisRect()->rect();
    const double x = chart->xAxis->coordToPixel(hours);
    const double y = r.bottom() - height * r.height();
    return QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

// Pixels are whole numbers, so this can differ slightly from the hours given to at(); expectations
// should use this value.
double ChartsTest::hours_at(QCustomPlot* chart, QPoint pixel) {
    return chart->xAxis->pixelToCoord(pixel.x());
}

void ChartsTest::drag(QCustomPlot* chart, QPoint from, QPoint to) {
    QTest::mousePress(chart, Qt::LeftButton, {}, from);
    QTest::mouseMove(chart, (from + to) / 2);
    QTest::mouseMove(chart, to);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
}

void ChartsTest::hover(QWidget* w, QPoint pixel) {
    // No button is held, so the move is a hover and not a drag; sendEvent delivers it before
    // returning.
    QMouseEvent move(QEvent::MouseMove, QPointF(pixel), QPointF(w->mapToGlobal(pixel)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

}  // namespace nivaro::test
