// What the main window tells in its status bar and its banner: the link's state with the last
// notices (the link's, the damaged datasets', the saved download's), the live count of a
// running download polled every half second, and the banner above the charts for what must not
// be missed (an interrupted transfer, a disk that refuses the download's bytes).
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "core/link/capture_writer.hpp"
#include "core/link/serial_reader.hpp"

class QLabel;
class QStatusBar;

namespace nivaro {
class DatasetStore;
class Notes;
}  // namespace nivaro

namespace nivaro::app {

class LinkStatusBar;
class NoticeBar;

// The banner's text while the disk refuses the bytes of the downloads `unsaved` (not empty).
QString held_text(const std::vector<link::CaptureStatus>& unsaved);

// What the library says of the datasets of the display it recorded (`fresh` of them new): an
// opened file's, a download's while bytes still arrive (`receiving`), or a download's once the
// link went quiet.
QString library_count_text(bool opened, bool receiving, qulonglong count, qulonglong fresh);

class StatusPresenter : public QObject {
    Q_OBJECT
  public:
    // The link's counters as of now (polled on the UI thread).
    using CountersSource = std::function<link::LinkCounters()>;

    // Adds the link's labels to `bar`; the banner is `banner`. Console notes go to `notes`.
    StatusPresenter(QStatusBar* bar, NoticeBar* banner, CountersSource counters, Notes& notes,
                    QObject* parent = nullptr);
    ~StatusPresenter() override;

    // The half-second poll of the counters.
    void start();
    void stop();
    // A new connection: the byte rate counts from now.
    void restart_rate();
    // Shows the link's state, the notices and the counters as of now.
    void update();

    // The device named by "Connected to …".
    void set_device(const QString& device) { device_ = device; }
    // The last thing the link or a file told, shown after the state; these do not update (the
    // caller does, once its other steps are done).
    void set_link_notice(const QString& text) { link_notice_ = text; }
    void clear_link_notice() { link_notice_.clear(); }
    const QString& link_notice() const { return link_notice_; }
    // Saving this connection's bytes failed (updates).
    void set_capture_notice(const QString& text);
    void clear_capture_notice() { capture_notice_.clear(); }

    // The flaw notes of `store`'s datasets not told yet: to the console and the status bar.
    void tell_flaws(const DatasetStore& store);
    // The datasets on display went: their flaws are no longer told.
    void forget_flaws();

    // The banner: `text` until the user dismisses it.
    void show_banner(const QString& text);
    // What was on display went (Disconnect, a new download, Open): its banner goes too; the
    // one of bytes the disk still refuses stays.
    void clear_banner();
    // The banner while the disk refuses the bytes of `unsaved`; none refused: that banner goes
    // (another one stays).
    void show_held(const std::vector<link::CaptureStatus>& unsaved);

    // A passing message over the state (for `ms` milliseconds; 0: until cleared).
    void show_message(const QString& text, int ms = 0);
    void clear_message();

    QLabel* link_label() const;
    QLabel* download_label() const;

  private:
    QStatusBar* bar_;
    NoticeBar* banner_;
    CountersSource counters_;
    Notes& notes_;
    std::unique_ptr<LinkStatusBar> status_;
    QTimer timer_;
    QString device_;
    QString link_notice_;         // the last thing the link or a file told
    QString capture_notice_;      // saving this connection's bytes failed
    QString held_notice_;         // the banner while the disk refuses the download's bytes
    QString damage_notice_;       // the flaw notes of the datasets on display
    std::size_t flaws_told_ = 0;  // datasets whose flaws were told
};

}  // namespace nivaro::app
