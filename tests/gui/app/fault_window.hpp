// Helpers of the window fault tests: connecting like a user, running the event loop with a
// bound, and watching that the UI thread keeps ticking.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "gui/app/main_window.hpp"

namespace nivaro::testing {

// Picks `device` as the port label and presses Connect, as a user does.
inline void connect_window(app::MainWindow& w, const std::string& device) {
    w.update_name_port(QString::fromStdString(device + ": test instrument"));
    QTest::mouseClick(w.button_connect(), Qt::LeftButton);
}

// Runs the UI thread's event loop until `done` holds or `limit` passes; returns `done()`.
inline bool run_ui_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count()) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qSleep(2);
    }
    return true;
}

// A timer ticking every 50 ms on the UI thread; remembers the longest gap between ticks, so a
// blocked event loop shows. `on_tick` runs at every tick.
class TickWatch {
  public:
    explicit TickWatch(std::function<void()> on_tick = {}) : on_tick_(std::move(on_tick)) {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (clock_.isValid())
                longest_ms_ = std::max(longest_ms_, clock_.restart());
            else
                clock_.start();
            ++ticks_;
            if (on_tick_) on_tick_();
        });
        timer_.start();
    }
    void stop() {
        // The time since the last tick counts too: a loop that never returned shows here.
        if (clock_.isValid()) longest_ms_ = std::max(longest_ms_, clock_.elapsed());
        timer_.stop();
    }
    qint64 longest_ms() const { return longest_ms_; }
    int ticks() const { return ticks_; }

  private:
    std::function<void()> on_tick_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ms_ = 0;
    int ticks_ = 0;
};

}  // namespace nivaro::testing
