/*
 * Composes the status line from the polled link counters, the device name and three separately
 * kept notices, and hands it to the LinkStatusBar. The timer repeats this while started, so a
 * notice set without an update appears at the next tick. The banner is shared between general
 * notices and the one about unsaved bytes, which is recognised by comparing its text with the
 * stored copy.
 */
#include "gui/app/status_presenter.hpp"

#include <QStatusBar>

#include "core/link/dataset_store.hpp"
#include "core/model/notes.hpp"
#include "gui/app/link_status_bar.hpp"
#include "gui/app/notice_bar.hpp"
#include "gui/view/guarded.hpp"
#include "gui/view/qt_text.hpp"

namespace nivaro::app {

// The list must not be empty, since the first entry is read at once. Its folder and reason stand
// for all entries, while the byte counts are summed: 100 and 50 held bytes read as 150.
QString held_text(const std::vector<link::CaptureStatus>& unsaved) {
    const link::CaptureStatus& s = unsaved.front();
    std::uint64_t held = 0, lost = 0;
    for (const link::CaptureStatus& u : unsaved) {
        held += u.held_bytes;
        lost += u.lost_bytes;
    }
    QString text = QStringLiteral(
                       "The download cannot be saved in %1: %2. %3 received bytes are "
                       "kept in memory and saved once the disk has room.")
                       .arg(QString::fromStdString(s.folder), QString::fromStdString(s.held_reason))
                       .arg(qulonglong(held));
    if (lost > 0)
        text +=
            QStringLiteral(" %1 bytes were lost: memory for more ran out.").arg(qulonglong(lost));
    return text;
}

QString library_count_text(bool opened, bool receiving, qulonglong count, qulonglong fresh) {
    const QString datasets = counted(count, "dataset");
    // Receiving is checked first, so it overrides `opened`, and the number of new datasets is left
    // out until the bytes stop.
    if (receiving) return QStringLiteral("Receiving: %1 so far").arg(datasets);
    return QStringLiteral("%1: %2 (%3 new)")
        .arg(opened ? QStringLiteral("Opened") : QStringLiteral("Download complete"), datasets)
        .arg(fresh);
}

StatusPresenter::StatusPresenter(QStatusBar* bar, NoticeBar* banner, CountersSource counters,
                                 Notes& notes, QObject* parent)
    : QObject(parent),
      bar_(bar),
      banner_(banner),
      counters_(std::move(counters)),
      notes_(notes),
      status_(std::make_unique<LinkStatusBar>(bar)) {
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this,
            [this] { view::guarded(notes_, "status", [&] { update(); }); });
}

// Defined here because the header only forward-declares LinkStatusBar, and the unique_ptr needs
// the full type to delete it.
StatusPresenter::~StatusPresenter() = default;

void StatusPresenter::start() {
    status_->restart_rate();
    timer_.start();
}

void StatusPresenter::stop() {
    timer_.stop();
}

void StatusPresenter::restart_rate() {
    status_->restart_rate();
}

void StatusPresenter::update() {
    const link::LinkCounters c = counters_();
    // Not connected outranks failing, so a closed link is never reported as an instrument that
    // does not answer.
    QString text = !c.connected ? QStringLiteral("Not connected")
                   : c.failing  ? QStringLiteral("Instrument not answering")
                                : "Connected to " + device_;
    for (const QString* notice : {&link_notice_, &damage_notice_, &capture_notice_})
        if (!notice->isEmpty()) text += " \u2014 " + *notice;
    status_->show(c, text);
}

void StatusPresenter::set_capture_notice(const QString& text) {
    capture_notice_ = text;
    update();
}

// Resumes at the first dataset not yet told: with 2 told and 4 in the store, it reports datasets 3
// and 4, as the index counts from 0 and the notes from 1. Call forget_flaws before passing a store
// with other contents, or its first datasets are skipped. The status bar shows the result at the
// next update.
void StatusPresenter::tell_flaws(const DatasetStore& store) {
    for (const std::size_t count = store.size(); flaws_told_ < count; ++flaws_told_) {
        for (const std::string& note :
             flaw_notes(flaws_told_ + 1, store.flaws(flaws_told_).value_or(DatasetFlaws{}))) {
            notes_.note(note);
            if (!damage_notice_.isEmpty()) damage_notice_ += QStringLiteral("; ");
            damage_notice_ += q(note);
        }
    }
}

void StatusPresenter::forget_flaws() {
    damage_notice_.clear();
    flaws_told_ = 0;
}

void StatusPresenter::show_banner(const QString& text) {
    banner_->show_notice(text);
}

// The text comparison tells whose banner is up: if another notice has replaced the one about
// unsaved bytes, it is hidden like any other.
void StatusPresenter::clear_banner() {
    // Disconnect and Quit offer to save those bytes: that banner stays until they are saved.
    if (!held_notice_.isEmpty() && banner_->text() == held_notice_) return;
    banner_->hide();
}

// Each call with unsaved downloads rebuilds the text from the current byte counts and shows it
// again, even if the user dismissed the earlier one.
void StatusPresenter::show_held(const std::vector<link::CaptureStatus>& unsaved) {
    if (unsaved.empty()) {
        // The disk took everything again: the banner about it goes, another stays.
        if (banner_->isVisible() && banner_->text() == held_notice_) banner_->hide();
        held_notice_.clear();
        return;
    }
    // The stored copy must be the exact banner text, suffix included, or clear_banner and the
    // empty case above would no longer recognise it.
    held_notice_ =
        held_text(unsaved) + QStringLiteral(" Disconnect and Quit offer to save it elsewhere.");
    banner_->show_notice(held_notice_);
}

void StatusPresenter::show_message(const QString& text, int ms) {
    bar_->showMessage(text, ms);
}

void StatusPresenter::clear_message() {
    bar_->clearMessage();
}

QLabel* StatusPresenter::link_label() const {
    return status_->link_label();
}

QLabel* StatusPresenter::download_label() const {
    return status_->download_label();
}

}  // namespace nivaro::app
