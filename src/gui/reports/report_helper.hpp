// A second process of this program drawing the later pages of a long report on the other core.
// Qt draws the charts on the UI thread only and compresses each page inside its PDF writer, so
// a report uses a second core only as a second document, merged afterwards.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/model/dataset.hpp"
#include "core/model/limits.hpp"

namespace nivaro::reports {

// The program run as a helper (`PROGRAM report-part ...`, nivaro-cli), the smallest report
// worth starting it for, and the least time it is waited for once this process has drawn its
// own pages. By default nivaro-cli beside the running program, from 20 pages, 10 s.
inline constexpr int kDefaultHelperLeastWaitMs = 10000;
void set_report_helper(const QString& program, int from_pages,
                       int least_wait_ms = kDefaultHelperLeastWaitMs);
QString report_helper_program();
int report_helper_from_pages();
int report_helper_least_wait_ms();

class ReportHelper {
  public:
    ReportHelper() = default;
    ~ReportHelper();  // a helper still running is stopped
    ReportHelper(const ReportHelper&) = delete;
    ReportHelper& operator=(const ReportHelper&) = delete;

    // Starts the helper on `count` datasets from `first`; they become pages first + 1 to
    // first + count of `total`, judged against `limits`. False when it cannot start.
    bool start(const std::vector<Dataset>& datasets, int first, int count, int total,
               bool number_pages, const std::vector<Limit>& limits = {});
    // The helper's document once it has finished, and its notes, a line each. Empty when it
    // failed or had not finished within `wait_ms` (it is stopped then). `keep_waiting` is asked
    // about ten times a second; false stops the helper and makes cancelled() true.
    QByteArray finish(std::vector<std::string>& notes, const std::function<bool()>& keep_waiting,
                      int wait_ms);
    bool cancelled() const { return cancelled_; }

  private:
    void stop();

    std::unique_ptr<QProcess> process_;
    bool cancelled_ = false;
};

}  // namespace nivaro::reports
