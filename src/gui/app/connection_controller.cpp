#include "gui/app/connection_controller.hpp"

#include "core/link/capture.hpp"
#include "core/model/notes.hpp"
#include "gui/app/download_recorder.hpp"
#include "gui/app/saved_downloads.hpp"
#include "gui/app/window_settings.hpp"
#include "gui/view/guarded.hpp"
#include "gui/view/qt_text.hpp"

namespace nivaro::app {

using view::guarded;

ConnectionController::ConnectionController(DatasetStore& store,
                                           std::unique_ptr<link::PortLister> lister,
                                           const QString& downloads_folder, Notes& notes,
                                           QObject* parent)
    : QObject(parent),
      store_(store),
      notes_(notes),
      recorder_(std::make_unique<DownloadRecorder>(downloads_folder, notes)) {
    // The reader's callbacks run on its own thread: they only post work to the UI thread.
    link::ReaderEvents events;
    events.on_ports = [this](std::vector<std::string> labels) {
        QMetaObject::invokeMethod(
            this,
            [this, labels = std::move(labels)] {
                guarded(notes_, "load_ports_list", [&] { emit portsScanned(labels); });
            },
            Qt::QueuedConnection);
    };
    events.on_dataset_closed = [this] {
        QMetaObject::invokeMethod(
            this, [this] { guarded(notes_, "process_data", [&] { announce_datasets(); }); },
            Qt::QueuedConnection);
    };
    events.on_transfer_interrupted = [this](DroppedDataset dropped) {
        QMetaObject::invokeMethod(
            this,
            [this, dropped] {
                guarded(notes_, "thread_read", [&] { emit transferInterrupted(dropped); });
            },
            Qt::QueuedConnection);
    };
    events.on_raw = [this](std::string_view) {
        last_byte_.store(now_().time_since_epoch().count(), std::memory_order_relaxed);
    };
    events.notes = &notes_;
    reader_ = std::make_unique<link::SerialReader>(store_, std::move(lister), std::move(events));
    first_ports_ = reader_->load_ports_list();

    connect(recorder_.get(), &DownloadRecorder::created, this, [this](const QString& path) {
        capture_path_ = path;
        remember_download(path);
        emit savedDownloadsChanged();
        remember_capture_serial();  // when the first dataset was quicker than the file
    });
}

ConnectionController::~ConnectionController() {
    reader_.reset();    // stops the reader thread before anything it posts to goes away
    recorder_.reset();  // then writes what the reader handed over
}

void ConnectionController::start() {
    reader_->start();
}

void ConnectionController::stop() {
    if (const std::size_t cut = reader_->stop()) notes_.note(cut_notice(cut));
}

bool ConnectionController::connected() const {
    return reader_ && reader_->connected();
}

bool ConnectionController::transfer_in_progress() const {
    const Clock::rep last = last_byte_.load(std::memory_order_relaxed);
    if (!connected() || last == kNoByte) return false;
    return now_() - Clock::time_point(Clock::duration(last)) < kTransferQuiet;
}

bool ConnectionController::connect_port(const QString& port_label) {
    const QString device = q(link::port_device(port_label.toStdString()));
    // A display makes way, as for a Disconnect; it is taken out before the link starts so no
    // received line goes with it, and put back if the port does not open.
    DownloadState shown = store_.replace(DownloadState{});
    last_byte_.store(kNoByte, std::memory_order_relaxed);
    const std::string why =
        reader_->connect_serial(port_label.toStdString(), recorder_->start(device));
    if (!why.empty()) {
        store_.replace(std::move(shown));
        notes_.note(why);
        return false;
    }
    capture_path_.clear();
    serial_told_ = false;
    if (shown.size() > 0) emit displayReset();
    if (reader_->connected()) {
        device_ = device;
        remember_port(port_label);
    }
    return true;
}

std::size_t ConnectionController::disconnect() {
    const std::size_t cut = reader_->disconnect_serial();
    // Datasets closed just before (their posted notice not yet handled) are still on display
    // while it ends: the library records them first.
    emit displayReset();
    store_.clear();
    return cut;
}

void ConnectionController::reset_display() {
    emit displayReset();
}

void ConnectionController::show(DownloadState state) {
    store_.replace(std::move(state));
    announce_datasets();
}

void ConnectionController::announce_datasets() {
    remember_capture_serial();
    emit datasetsArrived();
}

void ConnectionController::remember_capture_serial() {
    if (serial_told_ || !connected() || capture_path_.isEmpty()) return;
    const std::optional<Header> h = store_.header(0);
    if (!h) return;
    serial_told_ = true;
    remember_download_serial(capture_path_, q(text_or_empty(*h, key::kSerial)));
    emit savedDownloadsChanged();
}

}  // namespace nivaro::app
