// The main window's side of the lab's limits: the limits as last read from the library, the
// judgement of a dataset on display, and what is told once a download is in: "3 over a limit"
// in the status bar, and a desktop notification when the window is not in front.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <vector>

#include "core/model/limits.hpp"

class QLabel;
class QSystemTrayIcon;
class QWidget;

namespace nivaro::app {

// The mark of a chooser entry over a limit, and of the status bar once a download is in.
inline constexpr const char* kOverLimitMark = "over a limit";
// "3 over a limit"; empty for none.
QString over_limit_text(std::size_t over);

class LimitAlerts : public QObject {
    Q_OBJECT
  public:
    // `status` is the status bar's label for the count; `window` the window that is in front
    // or not.
    LimitAlerts(QLabel* status, QWidget* window);
    ~LimitAlerts() override;

    const std::vector<Limit>& limits() const { return limits_; }
    // Limits as the library holds them now: `changed` when they differ from the last.
    void set_limits(std::vector<Limit> limits);
    DatasetJudgement judge(const Header& h, int count_floor) const {
        return judge_dataset(h, count_floor, limits_);
    }
    bool over_limit(const Header& h, int count_floor) const {
        return judge(h, count_floor).worst == Judgement::OverLimit;
    }

    // The datasets on display are all in (a download complete, a file opened): `over` of them
    // over a limit. Told in the status bar; when the window is not in front, once per display,
    // as a desktop notification where the desktop has one.
    void tell_display(std::size_t over);
    // What is on display went: the count goes, and the next display notifies again.
    void clear();
    // The last desktop notification's text (also when the desktop has none to show it).
    const QString& last_notification() const { return last_notification_; }

  signals:
    void changed();

  private:
    void notify(const QString& text);

    std::vector<Limit> limits_;
    QLabel* status_;
    QPointer<QWidget> window_;
    QSystemTrayIcon* tray_ = nullptr;
    bool notified_ = false;
    QString last_notification_;
};

}  // namespace nivaro::app
