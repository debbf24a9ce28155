/*
 * Sets up a QCustomPlot as a chart with three drawing layers over one x axis, and empties it for
 * reuse. The ChartFrame constructor adds the layers and a hidden right axis, styles the axes and
 * fills base, twin and overlay, from which drawing code takes its axes and layer. The other
 * methods change that same plot; the frame keeps a bare pointer to it, so the plot must outlive
 * any use of the frame.
 */
#include "gui/view/chart_frame.hpp"

#include <QLocale>

#include "gui/view/chart_colors.hpp"

namespace nivaro::view {

namespace {

void style_axis(QCPAxis* axis) {
    axis->setLabelFont(chart_font(10));
    axis->setTickLabelFont(chart_font(10));
    axis->setTickLengthIn(0);
    axis->setTickLengthOut(5);
    axis->setSubTicks(false);
    axis->setTickLabelPadding(4);
    axis->setLabelPadding(4);
    const QPen pen(QColor(0, 0, 0), 1.0);
    axis->setBasePen(pen);
    axis->setTickPen(pen);
    axis->grid()->setVisible(false);
    // The hidden overlay axis relies on this range for its heights from 0 to 1.
    axis->setRange(0, 1);
}

}  // namespace

ChartWidget::ChartWidget(QWidget* parent) : QCustomPlot(parent) {
    // Gives the widget its 640 x 480 size at once, even if no layout ever sizes it.
    resize(sizeHint());
    // Tick labels in the C locale: "0.5" on every system, in the window and in the PDF.
    QLocale c_locale = QLocale::c();
    c_locale.setNumberOptions(QLocale::OmitGroupSeparator);
    setLocale(c_locale);
    // Delivers mouse moves without a pressed button too, which hovering needs.
    setMouseTracking(true);
    // Series get a legend entry only when one is added explicitly.
    setAutoAddPlottableToLegend(false);
    // Series lines as plain polylines: a long dataset redraws several times faster.
    setPlottingHint(QCP::phFastPolylines, true);
}

ChartFrame::ChartFrame(QCustomPlot* plot) : plot_(plot) {
    // Stacking: base series < twin series < overlay < legend < top.
    plot_->addLayer(QStringLiteral("twin"), plot_->layer(QStringLiteral("main")),
                    QCustomPlot::limAbove);
    // Each new layer is placed relative to an existing one, so "twin" has to be added before
    // "ax3".
    plot_->addLayer(QStringLiteral("ax3"), plot_->layer(QStringLiteral("twin")),
                    QCustomPlot::limAbove);
    plot_->addLayer(QStringLiteral("ax3_top"), plot_->layer(QStringLiteral("legend")),
                    QCustomPlot::limAbove);
    top_ = plot_->layer(QStringLiteral("ax3_top"));

    QCPAxisRect* r = rect();
    // All three share xAxis, so one change of its range moves them together.
    base = {plot_->xAxis, plot_->yAxis, plot_->layer(QStringLiteral("main"))};
    twin = {plot_->xAxis, plot_->yAxis2, plot_->layer(QStringLiteral("twin"))};
    QCPAxis* hidden = r->addAxis(QCPAxis::atRight);
    overlay = {plot_->xAxis, hidden, plot_->layer(QStringLiteral("ax3"))};

    // Runs after addAxis so that the hidden axis is styled as well.
    for (QCPAxis* axis : r->axes()) style_axis(axis);
    // A closed frame: the top axis is drawn without ticks.
    plot_->xAxis2->setVisible(true);
    plot_->xAxis2->setTicks(false);
    plot_->xAxis2->setTickLabels(false);
    plot_->yAxis2->setVisible(true);
    hidden->setVisible(false);

    QCPLegend* legend = plot_->legend;
    legend->setFont(chart_font(10));
    legend->setLayer(QStringLiteral("legend"));
    QColor face(255, 255, 255);
    face.setAlphaF(0.8f);
    QColor edge(204, 204, 204);
    edge.setAlphaF(0.8f);
    legend->setBrush(QBrush(face));
    legend->setBorderPen(QPen(edge, 1.0));
    legend->setIconSize(28, 12);
    legend->setVisible(false);

    plot_->setBackground(QBrush(Qt::white));
}

void ChartFrame::clear() {
    // Deletes the series and items, so pointers to them kept elsewhere are invalid afterwards.
    plot_->clearPlottables();
    plot_->clearItems();
    plot_->legend->clearItems();
    plot_->legend->setVisible(false);
    for (QCPAxis* axis : rect()->axes()) {
        axis->setLabel(QString());
        axis->setRange(0, 1);
    }
    // Undoes an earlier hiding, so the next chart starts with its overlay shown.
    set_overlay_visible(true);
    set_title(QString());
}

void ChartFrame::clear_overlay() {
    for (QCPLayer* layer : {overlay.layer, top_}) {
        // A copy of the list, because removing an object also takes it off the layer's own list.
        const QList<QCPLayerable*> children = layer->children();
        for (QCPLayerable* child : children) {
            if (auto* item = qobject_cast<QCPAbstractItem*>(child))
                plot_->removeItem(item);
            else if (auto* plottable = qobject_cast<QCPAbstractPlottable*>(child))
                plot_->removePlottable(plottable);
        }
    }
}

void ChartFrame::set_overlay_visible(bool visible) {
    overlay.layer->setVisible(visible);
    top_->setVisible(visible);
}

void ChartFrame::set_title(const QString& title) {
    if (title.isEmpty()) {
        if (title_) {
            // remove deletes the element and simplify drops its empty row; the null pointer then
            // makes the next title build a new one.
            plot_->plotLayout()->remove(title_);
            plot_->plotLayout()->simplify();
            title_ = nullptr;
        }
        return;
    }
    if (!title_) {
        // The new row 0 pushes the plotting area down; while a title exists, later calls only
        // change its text.
        plot_->plotLayout()->insertRow(0);
        title_ = new QCPTextElement(plot_, title, chart_font(12));
        title_->setMargins(QMargins(0, 6, 0, 4));
        plot_->plotLayout()->addElement(0, 0, title_);
    }
    title_->setText(title);
}

}  // namespace nivaro::view
