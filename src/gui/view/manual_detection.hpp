// Manual detection times: each detection button cycles through automatic, armed (waiting for a
// press on the main chart) and manual states.
#pragma once

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/model/dataset.hpp"
#include "core/model/dataset_edits.hpp"
#include "core/model/notes.hpp"

namespace nivaro::view {

class DatasetCharts;

// The fixed parameters of one signal's button.
struct DetectionSignal {
    QPushButton* button = nullptr;
    SignalKind kind;       // which manual time it sets
    QString initial_text;  // automatic state
    QString click_text;    // armed state
    QString revert_text;   // manual state
};

class ManualDetection : public QObject {
    Q_OBJECT
  public:
    enum class State { Automatic, Armed, Manual };

    struct Hooks {
        // The selected dataset's position, or none.
        std::function<std::optional<std::size_t>()> selected_index;
        // Stores a manual time in a dataset's header; false when the dataset is gone.
        std::function<bool(std::size_t index, const UserEdit& edit)> store_edit;
        // plot_markers, then print_dataset, of a dataset.
        std::function<void(std::size_t index)> redraw_markers_and_panes;
        // The unrounded sample times of the dataset drawn last (`l_elapsed_r`).
        std::function<const std::vector<double>&()> sample_times;
    };

    ManualDetection(DatasetCharts& charts, QWidget* dataset_chooser, QPushButton* fluo,
                    QPushButton* abs, Hooks hooks, Notes& notes, QObject* parent = nullptr);

    const DetectionSignal& fluo() const { return fluo_; }
    const DetectionSignal& abs() const { return abs_; }
    State state(const DetectionSignal& s) const;
    bool armed() const { return armed_ != nullptr; }

    void enable_detection_change(const DetectionSignal& s);
    void on_click(Qt::MouseButton button, bool has_x, double x_hours);
    void revert_detection(const DetectionSignal& s);

    // A newly selected dataset: each button in the manual state when its time is above 0,
    // else in the automatic state.
    void show_dataset_state(const Header& h);
    // Applies the enabled states that a summary asks for; while armed the armed button stays
    // the only enabled one, so a second change can never be armed.
    void apply_button_flags(bool fluo_enabled, bool abs_enabled);
    // Ends an armed change without storing anything (Disconnect, emptied store): the button
    // returns to its initial text and the chooser is enabled again.
    void end_armed_change();
    // Esc while armed: cancels as pressing the armed button does.
    void cancel_armed_change();
    // A typed time while armed: stored like a left click at `hours` (snapped to the nearest
    // sample).
    void set_typed_time(double hours);
    // "Type detection time…" of the main chart's context menu: enabled while armed; asks for
    // the time (ask_detection_time) and stores it with set_typed_time.
    QAction* type_time_action() const { return type_time_; }

  signals:
    // A change was armed (true) or the armed change ended (false).
    void armed_changed(bool armed);

  private:
    void on_button_pressed(DetectionSignal& s);
    void set_state(DetectionSignal& s, State state);
    void disconnect_bindings();
    void type_time();
    DetectionSignal& signal_of(const DetectionSignal& s);

    DatasetCharts& charts_;
    Notes& notes_;
    QPointer<QWidget> chooser_;
    Hooks hooks_;
    DetectionSignal fluo_;
    DetectionSignal abs_;
    State fluo_state_ = State::Automatic;
    State abs_state_ = State::Automatic;
    DetectionSignal* armed_ = nullptr;
    // The states the last summary asked for, applied again when an armed change ends.
    bool last_fluo_flag_ = false;
    bool last_abs_flag_ = false;
    QMetaObject::Connection binding_id2_;  // press handler while armed
    QAction* type_time_ = nullptr;
};

}  // namespace nivaro::view
