// The main window and the lab's limits: the result box, the chooser's marks, the count over a
// limit once a download is in, and the limits the exports judge by.
#include <QComboBox>

#include "gui/app/library_controller.hpp"
#include "gui/app/limit_alerts.hpp"
#include "gui/app/main_window.hpp"
#include "gui/view/summary_panes.hpp"

namespace nivaro::app {

const std::vector<Limit>& MainWindow::lab_limits() const {
    static const std::vector<Limit> none;
    return limit_alerts_ ? limit_alerts_->limits() : none;
}

void MainWindow::on_limits_changed() {
    panes_->set_limits(limit_alerts_->limits());
    if (selected_index_) print_dataset(*selected_index_);
    for (int i = 0; i < dataset_optionmenu_->count(); ++i) decorate_chooser_entry(std::size_t(i));
    // Told again only when the display's datasets are all in already.
    if (library_state_->recorded) tell_over_limit();
}

void MainWindow::tell_over_limit() {
    std::size_t over = 0;
    for (const Header& h : store_.read([](const DownloadState& s) { return s.header; }))
        if (limit_alerts_->over_limit(h, count_floor_of(h))) ++over;
    limit_alerts_->tell_display(over);
}

}  // namespace nivaro::app
