#include "gui/app/link_status_bar.hpp"

#include <QLabel>
#include <QStatusBar>

#include "gui/view/qt_text.hpp"

namespace nivaro::app {

LinkStatusBar::LinkStatusBar(QStatusBar* bar)
    : link_(new QLabel(QStringLiteral("Not connected"), bar->window())),
      download_(new QLabel(bar->window())) {
    // File names and header values show as they are, never as markup.
    link_->setTextFormat(Qt::PlainText);
    download_->setTextFormat(Qt::PlainText);
    bar->addWidget(link_, 1);
    bar->addPermanentWidget(download_);
    download_->hide();
}

void LinkStatusBar::restart_rate() {
    rate_bytes_ = 0;
    rate_clock_.start();
}

void LinkStatusBar::show(const link::LinkCounters& c, const QString& state) {
    link_->setText(state);
    if (!c.connected || c.bytes == 0) {
        download_->hide();
        rate_bytes_ = c.bytes;
        rate_per_second_ = 0;
        rate_clock_.restart();
        return;
    }
    // The rate is measured over the timer's period; an update in between (a dataset close)
    // refreshes the counters and keeps the last rate.
    if (!rate_clock_.isValid() || rate_clock_.elapsed() >= 250) {
        const double seconds = rate_clock_.isValid() ? rate_clock_.restart() / 1000.0 : 0.0;
        const std::uint64_t delta = c.bytes >= rate_bytes_ ? c.bytes - rate_bytes_ : 0;
        rate_bytes_ = c.bytes;
        rate_per_second_ = seconds > 0 ? (long long)(double(delta) / seconds + 0.5) : 0;
    }
    download_->setText(counted(c.lines, "line") + ", " + counted(c.datasets_closed, "dataset") +
                       QStringLiteral(", %1 B/s").arg(rate_per_second_));
    download_->show();
}

}  // namespace nivaro::app
