#include "core/link/serial_reader.hpp"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/link/capture.hpp"
#include "core/link/line_assembler.hpp"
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

}  // namespace

struct SerialReader::Impl {
    Impl(DatasetStore& s, std::unique_ptr<PortLister> l, ReaderEvents e)
        : store(s), lister(std::move(l)), events(std::move(e)) {}

    std::vector<std::string> load_ports_list();
    void thread_read();
    void idle_pass();
    void read_pass();
    // Hands the whole lines that received bytes complete to the parser, when the link that
    // read them is still the open one. A piece cut off by the read time-out waits for the rest
    // of its line.
    void receive(std::uint64_t gen, std::string_view bytes, CaptureSink* capture);
    void hand_over(std::uint64_t gen, std::string_view line, CaptureSink* capture);
    // Silence on the link: long enough after the last whole line, it closes the last dataset.
    void silence(std::uint64_t gen, CaptureSink* capture);
    // The link failed while open: the unfinished line is lost, the dataset in progress is
    // dropped and the capture's journal records the outage.
    void link_failed(std::uint64_t gen, CaptureSink* capture);
    void notify_closed(bool closed_one, CaptureSink* capture) {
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
    // The same for a hand-over that takes the connection's bytes up to `upto`: `taken` then
    // says, under the store lock, how far the store got.
    std::function<bool()> taking(std::uint64_t gen, std::uint64_t upto) {
        return [this, gen, upto] {
            if (!(ongoing && session == gen)) return false;
            taken = upto;
            return true;
        };
    }
    // After `ongoing` was cleared: closes the port and ends the connection (see
    // disconnect_serial).
    std::size_t end_connection(bool was_connected);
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
    std::atomic<int> read_timeout_ms{kReadTimeoutMs};
    std::atomic<double> silence_close_s{kSilenceCloseS};
    // Reader thread only: the lines of the session `lines_session`, and when its last whole
    // line arrived.
    LineAssembler assembler;
    std::uint64_t lines_session = 0;
    std::uint64_t captured = 0;    // bytes of the session given to its capture
    std::uint64_t line_start = 0;  // where the assembler's line begins in them
    // The bytes of the connection the store has taken (whole lines, and pieces lost at an
    // outage): written under the store lock by `taking`, reset at Connect.
    std::atomic<std::uint64_t> taken{0};
    Clock::time_point last_line = Clock::now();
    Clock::time_point timer = Clock::now();  // the last rescan; reader thread only

    std::mutex port_mutex;  // the port lock: a read and a close never overlap
    SerialPort port;
    std::string device;  // guarded by port_mutex
    // A vanished pseudo-terminal never comes back: its number goes to the next terminal that
    // any program opens, which must not be read from. Guarded by port_mutex.
    bool reopenable = false;
    std::shared_ptr<CaptureSink> capture;  // guarded by port_mutex
    ConnectFailure last_failure;           // guarded by port_mutex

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
    std::shared_ptr<CaptureSink> cap;
    bool was_open;
    const int timeout_ms = read_timeout_ms;
    {
        std::lock_guard<std::mutex> lock(port_mutex);
        if (!ongoing) return;
        gen = session;
        cap = capture;
        ++attempts;
        // After a failure the port was closed: the device may be back under the same path.
        if (!port.is_open() && reopenable) port.open(device);
        was_open = port.is_open();
        r = was_open ? port.read_line(timeout_ms)
                     : SerialPort::ReadResult{SerialPort::ReadStatus::Error, {}};
    }
    if (lines_session != gen) {
        // A new connection: nothing of the last one's unfinished line belongs to it.
        lines_session = gen;
        assembler.discard();
        captured = line_start = 0;
        last_line = Clock::now();
    }
    // Every byte this connection received goes to its capture, also after a Disconnect.
    if (cap && !r.bytes.empty()) cap->write(r.bytes);
    captured += r.bytes.size();
    // The instrument answers again only when bytes arrive, not when a path opens again.
    if (!r.bytes.empty() && session == gen) failing = false;

    switch (r.status) {
        case SerialPort::ReadStatus::Line:
            receive(gen, r.bytes, cap.get());
            return;
        case SerialPort::ReadStatus::Silence:
            silence(gen, cap.get());
            return;
        case SerialPort::ReadStatus::Interrupted:
            return;
        case SerialPort::ReadStatus::Error: {
            // The device failed or vanished. Retry about once per read time-out rather than
            // spinning, and wake at once for a Disconnect or for closing.
            if (session != gen) return;
            receive(gen, r.bytes, cap.get());
            if (was_open) link_failed(gen, cap.get());
            failing = true;
            std::unique_lock<std::mutex> lock(wait_mutex);
            wake.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [&] { return !alive || !ongoing || session != gen; });
            return;
        }
    }
}

void SerialReader::Impl::receive(std::uint64_t gen, std::string_view bytes, CaptureSink* cap) {
    if (bytes.empty() || session != gen) return;
    this->bytes += bytes.size();
    notify(events.notes, events.on_raw, bytes);
    if (assembler.add(bytes, [&](std::string_view line) {
            line_start += line.size();
            hand_over(gen, line, cap);
        }) > 0)
        last_line = Clock::now();
}

void SerialReader::Impl::hand_over(std::uint64_t gen, std::string_view line, CaptureSink* cap) {
    ReplayStats stats;
    const bool closed_one = store.feed_line(line, &stats, taking(gen, line_start));
    lines += stats.lines;
    notify_closed(closed_one, cap);
}

// Only at a line boundary: a line the instrument is still sending never closes a dataset.
void SerialReader::Impl::silence(std::uint64_t gen, CaptureSink* cap) {
    if (assembler.pending()) return;
    const double quiet = std::chrono::duration<double>(Clock::now() - last_line).count();
    if (quiet < silence_close_s) return;
    const bool closed_one = store.feed_silence(nullptr, still_current(gen));
    if (closed_one && cap) cap->link_event(LinkEvent::SilenceClose);
    notify_closed(closed_one, cap);
}

// Whatever the instrument sends after an outage continues a transfer whose bytes in between
// are lost: the dataset in progress is dropped, and the parser waits for the next delimiter.
void SerialReader::Impl::link_failed(std::uint64_t gen, CaptureSink* cap) {
    assembler.discard();
    line_start = captured;
    if (cap) cap->link_event(LinkEvent::Outage);
    if (session != gen) return;
    const DroppedDataset d = store.feed_outage(taking(gen, line_start));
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

void SerialReader::set_timing(int read_timeout_ms, double silence_close_s) {
    d->read_timeout_ms = read_timeout_ms;
    d->silence_close_s = silence_close_s;
}

void SerialReader::start() {
    std::lock_guard<std::mutex> g(d->thread_mutex);
    if (d->thread.joinable()) return;
    d->alive = true;
    d->thread = std::thread([impl = d.get()] { impl->thread_read(); });
}

std::size_t SerialReader::stop() {
    {
        std::lock_guard<std::mutex> g(d->thread_mutex);
        d->alive = false;
        d->wake_up();
        d->port.interrupt();
        if (d->thread.joinable()) d->thread.join();
    }
    const bool was_connected = d->ongoing.exchange(false);
    ++d->session;
    return d->end_connection(was_connected);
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
    d->capture = std::move(capture);
    d->lines = d->bytes = d->closed = d->attempts = 0;
    d->outages = d->datasets_dropped = d->rows_dropped = 0;
    d->failing = false;
    d->taken = 0;
    ++d->session;
    d->ongoing = true;
    d->wake_up();
    return {};
}

std::size_t SerialReader::disconnect_serial() {
    const bool was_connected = d->ongoing.exchange(false);
    ++d->session;
    d->port.interrupt();
    d->wake_up();
    return d->end_connection(was_connected);
}

// The session has changed, so the store takes no more of this connection: what it holds now
// is what the connection gave, and `taken` says which bytes that was.
std::size_t SerialReader::Impl::end_connection(bool was_connected) {
    std::shared_ptr<CaptureSink> cap;
    {
        std::lock_guard<std::mutex> lock(port_mutex);
        port.close();
        cap = std::move(capture);
        failing = false;
    }
    if (!was_connected) return 0;
    const std::size_t cut = store.cut_dataset_in_progress();
    if (cap) cap->connection_ended(cut ? LinkEvent::Cut : LinkEvent::End, taken);
    return cut;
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
