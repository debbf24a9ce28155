// The two summary panes above the charts: general information on the left, detection times
// and counts on the right, with the label and calibration Edit buttons.
#pragma once

#include <QObject>
#include <QPointer>

#include <string>
#include <vector>

#include "core/model/dataset.hpp"
#include "core/model/limits.hpp"
#include "core/model/summary.hpp"
#include "gui/view/summary_pane.hpp"

namespace nivaro::view {

class SummaryPanes : public QObject {
    Q_OBJECT
  public:
    // The panes are created as children of `left_parent` and `right_parent`.
    SummaryPanes(QWidget* left_parent, QWidget* right_parent);

    SummaryPane* my_text_left() const { return left_; }
    SummaryPane* my_text_right() const { return right_; }

    // Refills both panes from the summary lines of a dataset with header `h`; counts use
    // `count_floor`. Returns the summary, whose button flags the caller applies. When one of
    // the lab's limits applies, the result box ends with the judgement, in the warning colour
    // once a level is reached.
    Summary print_dataset(const Header& h, int count_floor);
    // The lab's limits the results are judged against (none: the panes show no judgement).
    void set_limits(std::vector<Limit> limits) { limits_ = std::move(limits); }
    // Empties both panes (Disconnect).
    void clear();
    // Empties the left pane and writes `text` into it with the "normal" style.
    void show_left_message(const QString& text);

    // The calibration choices of the dataset shown last.
    const std::vector<std::string>& calib_list() const { return calib_list_; }
    // The Edit buttons of the current content (null when the content has none).
    QPushButton* label_edit_button() const { return label_button_; }
    QPushButton* calib_edit_button() const { return calib_button_; }

  signals:
    void set_label_requested();
    // With the choices as they stand when the button is pressed.
    void calibration_dialog_requested(const std::vector<std::string>& calib_list);

  private:
    // `judgement`: the words that end the result box (empty: none).
    void write_right(const SummaryLine& line, const QString& judgement, bool warning);
    void write_left(const SummaryLine& line, const Header& h);

    SummaryPane* left_;
    SummaryPane* right_;
    std::vector<std::string> calib_list_;
    std::vector<Limit> limits_;
    QPointer<QPushButton> label_button_;
    QPointer<QPushButton> calib_button_;
};

// The pane styles: "normal", "normal_bold", "normal_grey", "big_bold", "small_margin", and the
// result box's judgement, "judgement" and "judgement_warning" (the warning colour).
PaneTag make_pane_tag(const QString& name);

}  // namespace nivaro::view
