/*
 * Drives two buttons that share one armed change at a time. A button press in the automatic state
 * arms its signal and connects to the chart's presses; a left press inside the plotting area, or a
 * typed time, then goes through on_click, which stores the edit through the hooks, redraws and
 * drops the connection. A button press in the armed or manual state reverts instead. `armed_`
 * marks the signal being changed, and the last requested button flags are kept so that they can be
 * applied once the change ends.
 */
#include "gui/view/manual_detection.hpp"

#include <qcustomplot.h>
#include <QMenu>

#include <algorithm>

#include "gui/view/dataset_charts.hpp"
#include "gui/view/detection_time_dialog.hpp"
#include "gui/view/guarded.hpp"

namespace nivaro::view {

ManualDetection::ManualDetection(DatasetCharts& charts, QWidget* dataset_chooser, QPushButton* fluo,
                                 QPushButton* abs, Hooks hooks, Notes& notes, QObject* parent)
    : QObject(parent),
      charts_(charts),
      notes_(notes),
      chooser_(dataset_chooser),
      hooks_(std::move(hooks)),
      fluo_{fluo, SignalKind::Fluorescence, QStringLiteral("Set Manual Fluorescence Detection"),
            QStringLiteral("Please click on new detection time"),
            QStringLiteral("Auto Fluorescence Detection")},
      abs_{abs, SignalKind::Absorbance, QStringLiteral("Set Manual Absorbance Detection"),
           QStringLiteral("Please click on new detection time"),
           QStringLiteral("Auto Absorbance Detection")} {
    fluo_.button->setText(fluo_.initial_text);
    abs_.button->setText(abs_.initial_text);
    connect(fluo_.button, &QPushButton::clicked, this, [this] {
        guarded(notes_, "button_detection_fluo", [&] { on_button_pressed(fluo_); });
    });
    connect(abs_.button, &QPushButton::clicked, this,
            [this] { guarded(notes_, "button_detection_abs", [&] { on_button_pressed(abs_); }); });

    // The time can also be typed: the main chart's context menu, while a change is armed.
    type_time_ = new QAction(QStringLiteral("Type detection time\u2026"), this);
    type_time_->setEnabled(false);
    connect(type_time_, &QAction::triggered, this,
            [this] { guarded(notes_, "type_time", [&] { type_time(); }); });
    // The action follows the signal, so each path that arms or ends a change updates it without
    // further code.
    connect(this, &ManualDetection::armed_changed, type_time_, &QAction::setEnabled);
    QCustomPlot* chart = charts_.main_chart();
    chart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(chart, &QWidget::customContextMenuRequested, this, [this, chart](const QPoint& at) {
        QMenu menu(chart);
        // The action belongs to this object, not to the menu, so it outlives the local menu and is
        // reused by the next one.
        menu.addAction(type_time_);
        menu.exec(chart->mapToGlobal(at));
    });
}

void ManualDetection::type_time() {
    if (!armed_) return;
    const std::vector<double>& times = hooks_.sample_times();
    const double last = times.empty() ? 0.0 : *std::max_element(times.begin(), times.end());
    const QPair<double, double> view = charts_.x_range();
    // Starts at the middle of the visible range, held within the samples: a view of 4 to 8 h with
    // a last sample at 5 h gives 6, clamped to 5.
    const double initial = std::clamp((view.first + view.second) / 2, 0.0, last);
    QWidget* parent = charts_.main_chart()->window();
    if (const std::optional<double> hours = ask_detection_time(parent, 0.0, last, initial))
        set_typed_time(*hours);
}

ManualDetection::State ManualDetection::state(const DetectionSignal& s) const {
    return s.button == fluo_.button ? fluo_state_ : abs_state_;
}

// Maps a signal to the member with the same button, since the callers' references are const and
// set_state compares addresses, not buttons.
DetectionSignal& ManualDetection::signal_of(const DetectionSignal& s) {
    return s.button == fluo_.button ? fluo_ : abs_;
}

void ManualDetection::set_state(DetectionSignal& s, State state) {
    (&s == &fluo_ ? fluo_state_ : abs_state_) = state;
    s.button->setText(state == State::Automatic ? s.initial_text
                      : state == State::Armed   ? s.click_text
                                                : s.revert_text);
}

void ManualDetection::on_button_pressed(DetectionSignal& s) {
    if (state(s) == State::Automatic)
        enable_detection_change(s);
    else
        revert_detection(s);
}

void ManualDetection::enable_detection_change(const DetectionSignal& signal) {
    DetectionSignal& s = signal_of(signal);
    if (armed_) return;  // one armed change at a time
    charts_.set_detection_armed(true);
    binding_id2_ = connect(&charts_, &DatasetCharts::detection_pressed, this,
                           [this](Qt::MouseButton button, bool has_x, double x) {
                               guarded(notes_, "on_click", [&] { on_click(button, has_x, x); });
                           });
    // Set before the signal is emitted, so that slots asking armed() already get true.
    armed_ = &s;
    set_state(s, State::Armed);
    emit armed_changed(true);
    if (chooser_) chooser_->setEnabled(false);
    fluo_.button->setEnabled(false);
    abs_.button->setEnabled(false);
    s.button->setEnabled(true);
}

void ManualDetection::on_click(Qt::MouseButton button, bool has_x, double x_hours) {
    // Other buttons and presses outside the plotting area leave the change armed, waiting for the
    // next press.
    if (!armed_ || button != Qt::LeftButton || !has_x) return;
    DetectionSignal& s = *armed_;
    const std::optional<std::size_t> index = hooks_.selected_index();
    // With no selection or a refused edit nothing was stored, so the button goes back to
    // automatic.
    if (!index ||
        !hooks_.store_edit(*index, manual_detection_edit(s.kind, hooks_.sample_times(), x_hours))) {
        end_armed_change();
        return;
    }
    // Still armed here: apply_button_flags calls made during the redraw only record their flags,
    // which are applied below after disconnect_bindings.
    hooks_.redraw_markers_and_panes(*index);
    disconnect_bindings();
    set_state(s, State::Manual);
    if (chooser_) chooser_->setEnabled(true);
    apply_button_flags(last_fluo_flag_, last_abs_flag_);
}

// Serves the armed and the manual state alike. The button returns to automatic even when no
// dataset is selected or the store refuses the edit; only the redraw depends on them.
void ManualDetection::revert_detection(const DetectionSignal& signal) {
    DetectionSignal& s = signal_of(signal);
    set_state(s, State::Automatic);
    const std::optional<std::size_t> index = hooks_.selected_index();
    if (index && hooks_.store_edit(*index, manual_detection_revert(s.kind)))
        hooks_.redraw_markers_and_panes(*index);
    if (chooser_) chooser_->setEnabled(true);
    disconnect_bindings();
    apply_button_flags(last_fluo_flag_, last_abs_flag_);
}

void ManualDetection::show_dataset_state(const Header& h) {
    // Must come first: it sets the armed button to automatic, which would overwrite a manual state
    // taken from the header.
    end_armed_change();
    for (DetectionSignal* s : {&fluo_, &abs_})
        set_state(*s,
                  manual_time(h, manual_time_key(s->kind)) > 0 ? State::Manual : State::Automatic);
}

void ManualDetection::apply_button_flags(bool fluo_enabled, bool abs_enabled) {
    last_fluo_flag_ = fluo_enabled;
    last_abs_flag_ = abs_enabled;
    // With fluorescence armed, a call with (false, true) leaves only its button enabled; once the
    // change ends, the same flags disable it and enable absorbance.
    if (armed_) {
        fluo_.button->setEnabled(armed_ == &fluo_);
        abs_.button->setEnabled(armed_ == &abs_);
        return;
    }
    fluo_.button->setEnabled(fluo_enabled);
    abs_.button->setEnabled(abs_enabled);
}

void ManualDetection::end_armed_change() {
    if (!armed_) return;
    DetectionSignal& s = *armed_;
    // Clears `armed_`, hence the reference taken above, and must precede apply_button_flags, which
    // would otherwise keep the other button disabled.
    disconnect_bindings();
    set_state(s, State::Automatic);
    if (chooser_) chooser_->setEnabled(true);
    apply_button_flags(last_fluo_flag_, last_abs_flag_);
}

void ManualDetection::cancel_armed_change() {
    // Unlike end_armed_change, this also stores the revert edit in the selected dataset.
    if (armed_) revert_detection(*armed_);
}

void ManualDetection::set_typed_time(double hours) {
    on_click(Qt::LeftButton, true, hours);
}

void ManualDetection::disconnect_bindings() {
    if (binding_id2_) disconnect(binding_id2_);
    binding_id2_ = {};
    // Remembered so that reverting a manual time, with nothing armed, emits no signal; `armed_` is
    // cleared before the emit so that slots see the change as ended.
    const bool was_armed = armed_ != nullptr;
    if (was_armed) charts_.set_detection_armed(false);
    armed_ = nullptr;
    if (was_armed) emit armed_changed(false);
}

}  // namespace nivaro::view
