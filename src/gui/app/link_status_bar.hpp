// The link's part of the status bar: the link's state (with the last notices) on the left, and
// while a download runs its line and dataset counts with the byte rate on the right.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdint>

#include "core/link/serial_reader.hpp"

class QLabel;
class QStatusBar;

namespace nivaro::app {

class LinkStatusBar {
  public:
    // Adds its two labels to `bar` (their parent is `bar`'s window).
    explicit LinkStatusBar(QStatusBar* bar);

    // Shows `state` and the counters `c`; the rate is measured over the time since the last
    // measurement (at least 250 ms; a show in between keeps the last rate).
    void show(const link::LinkCounters& c, const QString& state);
    // A new connection: the rate counts from now and from no bytes.
    void restart_rate();

    QLabel* link_label() const { return link_; }
    QLabel* download_label() const { return download_; }

  private:
    QLabel* link_;
    QLabel* download_;
    QElapsedTimer rate_clock_;
    std::uint64_t rate_bytes_ = 0;
    long long rate_per_second_ = 0;
};

}  // namespace nivaro::app
