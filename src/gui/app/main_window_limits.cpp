// The main window and the lab's limits: the result box judges the selected dataset by them, and
// the exports judge by the same limits. The chooser's marks and the count over a limit are the
// library bridge's.
#include "gui/app/library_bridge.hpp"
#include "gui/app/limit_alerts.hpp"
#include "gui/app/main_window.hpp"
#include "gui/view/summary_panes.hpp"

namespace nivaro::app {

LimitAlerts* MainWindow::limit_alerts() const {
    return library_ ? &library_->limit_alerts() : nullptr;
}

const std::vector<Limit>& MainWindow::lab_limits() const {
    static const std::vector<Limit> none;
    return library_ ? library_->limit_alerts().limits() : none;
}

void MainWindow::on_limits_changed() {
    panes_->set_limits(lab_limits());
    if (selected_index_) print_dataset(*selected_index_);
}

}  // namespace nivaro::app
