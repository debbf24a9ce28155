// The window's link to the instrument: the reader thread and the ports it lists, Connect and
// Disconnect, the saved download of each connection, and a link that breaks off. It keeps the
// time of the last received byte, so whether a transfer is in progress is known here and not
// from the status bar's poll. What the store holds is on display: whatever replaces it (a
// Connect, a Disconnect, an opened file) goes through here, and the display's parts follow the
// signals displayReset and datasetsArrived.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/link/dataset_store.hpp"
#include "core/link/serial_reader.hpp"

namespace nivaro {
class Notes;
}

namespace nivaro::app {

class DownloadRecorder;

class ConnectionController : public QObject {
    Q_OBJECT
  public:
    using Clock = std::chrono::steady_clock;
    // Bytes within this time make a transfer "in progress".
    static constexpr std::chrono::milliseconds kTransferQuiet{3000};

    // Scans the ports with `lister` (first_ports()); the reader thread does not run until
    // start(). Each connection's bytes are saved in `downloads_folder`.
    ConnectionController(DatasetStore& store, std::unique_ptr<link::PortLister> lister,
                         const QString& downloads_folder, Notes& notes, QObject* parent = nullptr);
    // Stops the reader thread, then writes what it handed over.
    ~ConnectionController() override;

    // The port labels of the scan made at construction.
    const std::vector<std::string>& first_ports() const { return first_ports_; }
    void start();
    // Closing: stops the reader and ends the connection; a dataset cut short is noted.
    void stop();

    // Connects to the port of `port_label`; false (and nothing changed) when it does not
    // open. What was on display goes first (displayReset), so no received line goes with it.
    bool connect_port(const QString& port_label);
    // Ends the connection and the display (displayReset, then the store is emptied). Returns
    // the dataset (from 1) that was in progress and is not kept; 0: none.
    std::size_t disconnect();

    // What was on display goes (displayReset); the store keeps it until it is replaced.
    void reset_display();
    // `state` takes the display (an opened file, datasets from the library): datasetsArrived.
    void show(DownloadState state);
    // The store holds datasets not yet announced (the reader's close, posted to the UI thread).
    void announce_datasets();

    bool connected() const;
    // Bytes of this connection arrived less than kTransferQuiet ago.
    bool transfer_in_progress() const;
    link::LinkCounters counters() const { return reader_->counters(); }
    // The device of the connection ("Connected to …").
    const QString& device() const { return device_; }
    // This connection's saved download, once its first byte made it.
    const QString& capture_path() const { return capture_path_; }
    link::ConnectFailure last_connect_failure() const { return reader_->last_connect_failure(); }

    link::SerialReader& reader() const { return *reader_; }
    DownloadRecorder& recorder() const { return *recorder_; }
    // Tests: the clock of the last byte (called on the reader thread too).
    void set_clock(std::function<Clock::time_point()> now) { now_ = std::move(now); }

  signals:
    // What was on display goes: charts, chooser, summaries, the library's display.
    void displayReset();
    // Datasets arrived in the store (the reader closed one, or a file or the library's
    // datasets took the display).
    void datasetsArrived();
    // A rescan listed `labels`.
    void portsScanned(const std::vector<std::string>& labels);
    // The link failed; `dropped` says what was dropped.
    void transferInterrupted(const nivaro::DroppedDataset& dropped);
    // The recent downloads changed (a connection's saved download was made or named).
    void savedDownloadsChanged();

  private:
    // The first dataset of a connection names the instrument of its saved download.
    void remember_capture_serial();

    DatasetStore& store_;
    Notes& notes_;
    std::unique_ptr<DownloadRecorder> recorder_;
    std::unique_ptr<link::SerialReader> reader_;
    std::vector<std::string> first_ports_;
    QString device_;
    QString capture_path_;
    bool serial_told_ = false;
    std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
    // The clock's count at the last byte of this connection; kNoByte before its first.
    static constexpr Clock::rep kNoByte = std::numeric_limits<Clock::rep>::min();
    std::atomic<Clock::rep> last_byte_{kNoByte};
};

}  // namespace nivaro::app
