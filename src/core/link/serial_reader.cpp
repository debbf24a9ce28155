#include "core/link/serial_reader.hpp"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/link/capture.hpp"
#include "core/link/serial_port.hpp"

namespace nivaro::link {

namespace {

using Clock = std::chrono::steady_clock;

bool is_blank(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

// A failing callback must not end the reader thread.
template <typename Fn, typename... Args>
void notify(Notes* notes, const Fn& fn, Args&&... args) {
    if (!fn) return;
    try {
        fn(std::forward<Args>(args)...);
    } catch (const std::exception& e) {
        if (notes) notes->note(std::string("Reader event failed: ") + e.what());
    } catch (...) {
        if (notes) notes->note("Reader event failed");
    }
}

// One connection's capture, used by the reader thread only. Knows whether the capture ends at
// a line start, so the outage line always stands on a line of its own.
class ConnectionCapture {
  public:
    explicit ConnectionCapture(std::shared_ptr<CaptureSink> sink) : sink_(std::move(sink)) {}
    void write(std::string_view bytes) {
        if (bytes.empty()) return;
        sink_->write(bytes);
        at_line_start_ = bytes.back() == '\n';
    }
    void dataset_closed() { sink_->dataset_closed(); }
    void mark_outage() {
        std::string line = at_line_start_ ? "" : "\n";
        line += kOutageLine;
        line += '\n';
        write(line);
    }

  private:
    std::shared_ptr<CaptureSink> sink_;
    bool at_line_start_ = true;
};

}  // namespace

struct SerialReader::Impl {
    Impl(DatasetStore& s, std::unique_ptr<PortLister> l, ReaderEvents e)
        : store(s), lister(std::move(l)), events(std::move(e)) {}

    std::vector<std::string> load_ports_list();
    void thread_read();
    void idle_pass();
    void read_pass();
    // Hands one received piece to the parser (and on_raw) when the link that read it is still
    // the open one.
    void hand_over(std::uint64_t gen, std::string_view bytes, ConnectionCapture* capture);
    // The link failed while open: the piece cut short goes to the parser, then the dataset in
    // progress is dropped and the capture marks the outage.
    void link_failed(std::uint64_t gen, std::string_view partial, ConnectionCapture* capture);
    void notify_closed(bool closed_one, ConnectionCapture* capture) {
        if (!closed_one) return;
        ++closed;
        if (capture) capture->dataset_closed();
        notify(events.notes, events.on_dataset_closed);
    }
    // Asked under the store lock before a hand-over: the link that read the line is still the
    // open one, so nothing read before a Disconnect reaches the store after it.
    std::function<bool()> still_current(std::uint64_t gen) const {
        return [this, gen] { return ongoing && session == gen; };
    }
    void wake_up() {
        { std::lock_guard<std::mutex> g(wait_mutex); }
        wake.notify_all();
    }

    DatasetStore& store;
    std::unique_ptr<PortLister> lister;
    ReaderEvents events;

    std::mutex list_mutex;  // lister and listport
    std::vector<std::string> listport{" "};

    std::atomic<bool> alive{true};
    std::atomic<bool> ongoing{false};
    // Changes at every Connect and Disconnect: a line read under an older session is stale.
    std::atomic<std::uint64_t> session{0};
    std::atomic<double> period_s{CONST_LOAD_PORT_PERIOD_S};
    Clock::time_point timer = Clock::now();  // the last rescan; reader thread only

    std::mutex port_mutex;  // the port lock: a read and a close never overlap
    SerialPort port;
    std::string device;  // guarded by port_mutex
    // A vanished pseudo-terminal never comes back: its number goes to the next terminal that
    // any program opens, which must not be read from. Guarded by port_mutex.
    bool reopenable = false;
    std::shared_ptr<ConnectionCapture> capture;  // guarded by port_mutex
    ConnectFailure last_failure;                 // guarded by port_mutex

    std::mutex wait_mutex;
    std::condition_variable wake;

    std::atomic<std::uint64_t> lines{0}, bytes{0}, closed{0}, attempts{0};
    std::atomic<std::uint64_t> outages{0}, datasets_dropped{0}, rows_dropped{0};
    std::atomic<bool> failing{false};

    std::mutex thread_mutex;  // start and stop
    std::thread thread;
};

// Called by the UI thread at start-up and by the reader thread while idle.
std::vector<std::string> SerialReader::Impl::load_ports_list() {
    std::lock_guard<std::mutex> g(list_mutex);
    listport = lister ? lister->list_port_labels() : std::vector<std::string>{};
    if (listport.empty()) listport.push_back(" ");  // the chooser's single blank entry
    return listport;
}

void SerialReader::Impl::thread_read() {
    while (alive) {
        try {
            if (ongoing)
                read_pass();
            else
                idle_pass();
        } catch (...) {
            // Out of memory while handling a line: that line is lost, the loop goes on.
        }
    }
}

// No link: wait until the next rescan is due, waking at once for a Connect or for closing.
void SerialReader::Impl::idle_pass() {
    auto due = timer + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(period_s.load()));
    {
        std::unique_lock<std::mutex> lock(wait_mutex);
        if (wake.wait_until(lock, due, [&] { return !alive || ongoing; })) return;
    }
    if (Clock::now() < due) return;
    timer = Clock::now();
    notify(events.notes, events.on_ports, load_ports_list());
}

void SerialReader::Impl::read_pass() {
    SerialPort::ReadResult r;
    std::uint64_t gen;
    std::shared_ptr<ConnectionCapture> cap;
    bool was_open;
    {
        std::lock_guard<std::mutex> lock(port_mutex);
        if (!ongoing) return;
        gen = session;
        cap = capture;
        ++attempts;
        // After a failure the port was closed: the device may be back under the same path.
        if (!port.is_open() && reopenable && port.open(device).empty()) failing = false;
        was_open = port.is_open();
        r = was_open ? port.read_line(kReadTimeoutMs)
                     : SerialPort::ReadResult{SerialPort::ReadStatus::Error, {}};
    }
    // Every byte this connection received goes to its capture, also after a Disconnect.
    if (cap) cap->write(r.bytes);

    switch (r.status) {
        case SerialPort::ReadStatus::Line:
            hand_over(gen, r.bytes, cap.get());
            return;
        case SerialPort::ReadStatus::Silence:
            notify_closed(store.feed_silence(nullptr, still_current(gen)), cap.get());
            return;
        case SerialPort::ReadStatus::Interrupted:
            return;
        case SerialPort::ReadStatus::Error: {
            // The device failed or vanished. Retry about once per read time-out rather than
            // spinning, and wake at once for a Disconnect or for closing.
            if (session != gen) return;
            if (was_open) link_failed(gen, r.bytes, cap.get());
            failing = true;
            std::unique_lock<std::mutex> lock(wait_mutex);
            wake.wait_for(lock, std::chrono::milliseconds(kReadTimeoutMs),
                          [&] { return !alive || !ongoing || session != gen; });
            return;
        }
    }
}

void SerialReader::Impl::hand_over(std::uint64_t gen, std::string_view piece,
                                   ConnectionCapture* cap) {
    if (session != gen) return;
    bytes += piece.size();
    notify(events.notes, events.on_raw, piece);
    ReplayStats stats;
    const bool closed_one = store.feed_line(piece, &stats, still_current(gen));
    lines += stats.lines;
    notify_closed(closed_one, cap);
}

// Whatever the instrument sends after an outage continues a transfer whose bytes in between
// are lost: the dataset in progress is dropped, and the parser waits for the next delimiter.
void SerialReader::Impl::link_failed(std::uint64_t gen, std::string_view partial,
                                     ConnectionCapture* cap) {
    if (!partial.empty()) hand_over(gen, partial, cap);
    if (cap) cap->mark_outage();
    if (session != gen) return;
    const DroppedDataset d = store.feed_outage(still_current(gen));
    ++outages;
    if (d.dropped) {
        ++datasets_dropped;
        rows_dropped = d.rows;
    }
    notify(events.notes, events.on_transfer_interrupted, d);
}

SerialReader::SerialReader(DatasetStore& store, std::unique_ptr<PortLister> lister,
                           ReaderEvents events)
    : d(std::make_unique<Impl>(store, std::move(lister), std::move(events))) {}

SerialReader::~SerialReader() {
    stop();
}

std::vector<std::string> SerialReader::load_ports_list() {
    return d->load_ports_list();
}

void SerialReader::set_rescan_period(double seconds) {
    d->period_s = seconds;
}

void SerialReader::start() {
    std::lock_guard<std::mutex> g(d->thread_mutex);
    if (d->thread.joinable()) return;
    d->alive = true;
    d->thread = std::thread([impl = d.get()] { impl->thread_read(); });
}

void SerialReader::stop() {
    {
        std::lock_guard<std::mutex> g(d->thread_mutex);
        d->alive = false;
        d->wake_up();
        d->port.interrupt();
        if (d->thread.joinable()) d->thread.join();
    }
    d->ongoing = false;
    ++d->session;
    std::lock_guard<std::mutex> lock(d->port_mutex);
    d->port.close();
    d->capture.reset();
    d->failing = false;
}

std::string SerialReader::connect_serial(const std::string& port_label,
                                         std::shared_ptr<CaptureSink> capture) {
    std::string dev = port_device(port_label);
    std::lock_guard<std::mutex> lock(d->port_mutex);
    if (is_blank(dev) || port_label == "Please select Port") {
        d->last_failure = {{}, 0, "no serial port selected"};
        return d->last_failure.reason;
    }
    if (d->ongoing) {
        d->last_failure = {dev, EBUSY, "already connected to " + d->device};
        return d->last_failure.reason;
    }
    if (std::string why = d->port.open(dev); !why.empty()) {
        d->last_failure = {dev, d->port.open_error(), d->port.open_reason()};
        return why;
    }
    d->last_failure = {};
    d->device = dev;
    d->reopenable = dev.rfind("/dev/pts/", 0) != 0;
    d->capture = capture ? std::make_shared<ConnectionCapture>(std::move(capture)) : nullptr;
    d->lines = d->bytes = d->closed = d->attempts = 0;
    d->outages = d->datasets_dropped = d->rows_dropped = 0;
    d->failing = false;
    ++d->session;
    d->ongoing = true;
    d->wake_up();
    return {};
}

void SerialReader::disconnect_serial() {
    d->ongoing = false;
    ++d->session;
    d->port.interrupt();
    d->wake_up();
    std::lock_guard<std::mutex> lock(d->port_mutex);
    d->port.close();
    d->capture.reset();
    d->failing = false;
}

ConnectFailure SerialReader::last_connect_failure() const {
    std::lock_guard<std::mutex> lock(d->port_mutex);
    return d->last_failure;
}

bool SerialReader::connected() const {
    return d->ongoing;
}

LinkCounters SerialReader::counters() const {
    LinkCounters c;
    c.lines = d->lines;
    c.bytes = d->bytes;
    c.datasets_closed = d->closed;
    c.read_attempts = d->attempts;
    c.outages = d->outages;
    c.datasets_dropped = d->datasets_dropped;
    c.rows_dropped = d->rows_dropped;
    c.connected = d->ongoing;
    c.failing = d->failing;
    return c;
}

std::string port_device(const std::string& port_label) {
    return port_label.substr(0, port_label.find(": "));
}

}  // namespace nivaro::link
