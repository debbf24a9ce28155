// The serial link to the instrument and the reader thread that feeds the parser.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/link/dataset_store.hpp"
#include "core/link/link_journal.hpp"
#include "core/model/notes.hpp"

namespace nivaro::link {

// Lists serial ports as labels "<device>: <description>". Injectable so tests can make ports
// appear and vanish.
class PortLister {
  public:
    virtual ~PortLister() = default;
    virtual std::vector<std::string> list_port_labels() = 0;
};

// What the status bar shows. Read from any thread.
struct LinkCounters {
    std::uint64_t lines = 0;             // lines handed to the parser since Connect
    std::uint64_t bytes = 0;             // bytes received since Connect
    std::uint64_t datasets_closed = 0;   // dataset closes since Connect
    std::uint64_t read_attempts = 0;     // reads (and reopen tries) since Connect
    std::uint64_t outages = 0;           // times the link failed since Connect
    std::uint64_t datasets_dropped = 0;  // datasets in progress dropped at those outages
    std::uint64_t rows_dropped = 0;      // sample rows of the last dataset dropped
    bool connected = false;
    bool failing = false;  // reads keep failing: the instrument stopped answering
};

// Everything the reader thread reports. The callbacks run on the reader thread and must not
// block on the UI thread: the window posts them to its event queue.
struct ReaderEvents {
    // After each idle rescan, with the labels of that scan (" " alone when none was found).
    std::function<void(std::vector<std::string> labels)> on_ports;
    // After each dataset close (the store already holds it).
    std::function<void()> on_dataset_closed;
    // Every received piece of bytes of the open link, before decoding.
    std::function<void(std::string_view bytes)> on_raw;
    // The link failed: the dataset in progress was dropped (when `dropped.dropped`) and lines
    // are ignored up to the next delimiter line. Once per outage.
    std::function<void(DroppedDataset dropped)> on_transfer_interrupted;
    // Where a failing callback is told (none: not told).
    Notes* notes = nullptr;
};

// The capture of one connection: every piece the link received, in order (also a piece cut
// short by a failure), and apart from the bytes what the link did after them (an outage, the
// silence that closed the last dataset). Called on the reader thread; must not block (hand the
// bytes to a writer thread).
class CaptureSink {
  public:
    virtual ~CaptureSink() = default;
    virtual void write(std::string_view bytes) = 0;
    // A dataset closed: what was written so far should reach the disk.
    virtual void dataset_closed() {}
    // The link did `event` after the bytes written so far.
    virtual void link_event(LinkEvent event) { (void)event; }
    // The connection was ended as asked: LinkEvent::End, or LinkEvent::Cut when a dataset was
    // in progress. The datasets were made of the first `at` bytes; any written later arrived
    // while the link was closing.
    virtual void connection_ended(LinkEvent how, std::uint64_t at) {
        (void)how;
        (void)at;
    }
};

// Why the last Connect failed.
struct ConnectFailure {
    std::string device;  // empty when no port was chosen
    int error = 0;       // the system's error number, 0 when none applies
    std::string reason;  // the system's reason ("Permission denied", "in use by another program")
};

class SerialReader {
  public:
    static constexpr double CONST_LOAD_PORT_PERIOD_S = 3.0;
    static constexpr int kReadTimeoutMs = 500;
    // The silence after the last whole line that closes the last dataset: an instrument that
    // pauses up to 2 s between lines never has a dataset split.
    static constexpr double kSilenceCloseS = 3.0;

    SerialReader(DatasetStore& store, std::unique_ptr<PortLister> lister, ReaderEvents events);
    ~SerialReader();  // stops the thread and closes the port

    // Rescans the ports now and returns the labels (`listport`).
    std::vector<std::string> load_ports_list();

    // The idle rescan period (CONST_LOAD_PORT_PERIOD_S unless changed). Call before start().
    void set_rescan_period(double seconds);
    // The read time-out and the silence that closes the last dataset (kReadTimeoutMs and
    // kSilenceCloseS unless changed; tests shorten them). Call before start().
    void set_timing(int read_timeout_ms, double silence_close_s);

    void start();  // starts thread_read
    // Clears `alive`, wakes the thread and waits for it (a read in progress is cut short),
    // then ends the connection as disconnect_serial does. Returns what that returns.
    std::size_t stop();

    // Opens the device of the label (port_device) at 115200 8N1, exclusively, and starts
    // reading. Returns an empty text on success, else why it failed (nothing else changes; see
    // last_connect_failure). `capture` receives this connection's bytes, and only this one's.
    // The reader lets go of `capture` once no byte of this connection can come any more.
    std::string connect_serial(const std::string& port_label,
                               std::shared_ptr<CaptureSink> capture = {});
    ConnectFailure last_connect_failure() const;
    // Clears `ongoing` and closes the port (a read in progress is cut short). No line read
    // before this call reaches the store after it. A dataset still arriving is incomplete: it
    // is dropped from the store and the capture's journal ends with "cut" (else "end").
    // Returns that dataset's position from 1 (0: none was in progress, or no connection).
    std::size_t disconnect_serial();

    bool connected() const;
    LinkCounters counters() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> d;
};

// The device of a port label "<device>: <description>": the text before the first ": " (the
// whole label without one). A device path may hold ':' itself (/dev/serial/by-path/...).
std::string port_device(const std::string& port_label);

}  // namespace nivaro::link
