// `nivaro-cli download` and `nivaro-cli ports`: the window's serial link without the window.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <ostream>

#include "core/cli/commands.hpp"
#include "core/link/capture.hpp"
#include "core/link/serial_reader.hpp"
#include "core/model/number_format.hpp"

namespace nivaro::cli {

namespace {

using Clock = std::chrono::steady_clock;

struct DownloadOptions {
    ExportOptions exports;
    std::string device;
    std::string capture;
    double idle_exit_s = 10;
};

DownloadOptions parse_download_args(const std::vector<std::string>& args) {
    DownloadOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (take_export_option(args, i, o.exports)) continue;
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
            return args[++i];
        };
        if (a == "--port") {
            o.device = value();
            if (o.device.empty()) throw UsageError{"--port must not be empty"};
        } else if (a == "--capture") {
            o.capture = value();
            if (o.capture.empty()) throw UsageError{"--capture must not be empty"};
        } else if (a == "--idle-exit") {
            const std::string& v = value();
            if (!parse_decimal(v, o.idle_exit_s) || !(o.idle_exit_s > 0) || o.idle_exit_s > 86400)
                throw UsageError{"--idle-exit takes a number of seconds greater than 0"};
        } else {
            throw UsageError{"unknown option " + a};
        }
    }
    if (o.device.empty()) throw UsageError{"download needs --port DEVICE"};
    if (o.exports.out_dir.empty()) throw UsageError{"download needs --out DIR"};
    if (!o.exports.csv && !o.exports.pdf) throw UsageError{"choose --csv and/or --pdf"};
    return o;
}

// Ctrl-C and SIGTERM end the download. They are blocked in every thread (the reader thread
// inherits the mask) and taken synchronously by the waiting main thread.
class StopSignals {
  public:
    StopSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set_, &old_);
    }
    ~StopSignals() {
        // Forget a signal that came too late to matter, then restore the mask.
        timespec zero{0, 0};
        while (sigtimedwait(&set_, nullptr, &zero) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    // Waits up to `ms`; returns the signal number, or 0.
    int wait(int ms) {
        timespec t{ms / 1000, (ms % 1000) * 1000000L};
        int sig = sigtimedwait(&set_, nullptr, &t);
        return sig > 0 ? sig : 0;
    }

  private:
    sigset_t set_{};
    sigset_t old_{};
};

class Progress {
  public:
    explicit Progress(std::ostream& err) : err_(err), tty_(isatty(STDERR_FILENO) == 1) {}

    // At most once a second, and only when something changed.
    void show(const link::LinkCounters& c) {
        auto now = Clock::now();
        double dt = std::chrono::duration<double>(now - last_).count();
        if (dt < 1.0 || c.lines == shown_lines_) return;
        double rate = dt > 0 ? static_cast<double>(c.bytes - last_bytes_) / dt : 0;
        err_ << (tty_ ? "\r" : "") << "received " << c.lines << " lines, " << c.datasets_closed
             << " datasets, " << static_cast<long long>(rate + 0.5) << " bytes/s"
             << (tty_ ? "   " : "\n") << std::flush;
        printed_ = true;
        last_ = now;
        last_bytes_ = c.bytes;
        shown_lines_ = c.lines;
    }
    // A line of its own, also in the middle of a progress line.
    void note(const std::string& text) {
        finish();
        printed_ = false;
        err_ << text << '\n' << std::flush;
    }
    void finish() {
        if (tty_ && printed_) err_ << '\n';
    }

  private:
    std::ostream& err_;
    bool tty_;
    bool printed_ = false;
    Clock::time_point last_ = Clock::now();
    std::uint64_t last_bytes_ = 0;
    std::uint64_t shown_lines_ = 0;
};

// Every received piece goes to the capture file as it arrives.
link::ReaderEvents capture_events(std::ofstream& capture) {
    link::ReaderEvents events;
    if (capture.is_open())
        events.on_raw = [&capture](std::string_view bytes) {
            capture.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            capture.flush();  // what arrived is on disk even if this program is killed
        };
    return events;
}

// Shows progress until the link has been idle for `idle_exit_s` after a dataset closed, or a
// signal came. Returns true when a signal ended it.
bool wait_for_download(const link::SerialReader& reader, StopSignals& signals, double idle_exit_s,
                       std::ostream& err) {
    Progress progress(err);
    std::uint64_t bytes_seen = 0;
    auto last_activity = Clock::now();
    bool told_failing = false;
    for (;;) {
        if (signals.wait(100)) {
            progress.finish();
            return true;
        }
        const link::LinkCounters c = reader.counters();
        progress.show(c);
        if (c.failing != told_failing) {
            told_failing = c.failing;
            progress.note(c.failing ? "the instrument stopped answering: retrying"
                                    : "the instrument answers again");
        }
        const auto now = Clock::now();
        if (c.bytes != bytes_seen) {
            bytes_seen = c.bytes;
            last_activity = now;
        }
        if (c.datasets_closed > 0 &&
            std::chrono::duration<double>(now - last_activity).count() >= idle_exit_s) {
            progress.finish();
            return false;
        }
    }
}

// Closes the link and stops the reader. A dataset still in progress (Ctrl-C, or the instrument
// vanished mid-dataset) ends as silence on the link would end it, as convert ends a capture.
link::LinkCounters end_link(link::SerialReader& reader, DatasetStore& store) {
    reader.disconnect_serial();
    store.feed_silence();
    const link::LinkCounters last = reader.counters();
    reader.stop();
    return last;
}

}  // namespace

int run_ports(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const CliServices& services) {
    if (!args.empty()) {
        err << "nivaro-cli ports: takes no arguments\n\n" << kUsage;
        return 2;
    }
    std::vector<std::string> labels = services.port_lister({})->list_port_labels();
    if (labels.empty()) err << "no serial port found\n";
    for (const auto& label : labels) out << label << '\n';
    return 0;
}

int run_download(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const CliServices& services) {
    for (const auto& a : args) {
        if (a == "--help") {
            out << kUsage;
            return 0;
        }
    }
    DownloadOptions o;
    try {
        o = parse_download_args(args);
    } catch (const UsageError& e) {
        err << "nivaro-cli download: " << e.message << "\n\n" << kUsage;
        return 2;
    }

    std::ofstream capture;
    if (!o.capture.empty()) {
        capture.open(o.capture, std::ios::binary | std::ios::trunc);
        if (!capture) {
            err << "cannot write the capture " << o.capture << '\n';
            return 1;
        }
    }

    DatasetStore store;
    StopSignals signals;
    link::SerialReader reader(store, services.port_lister({o.device + ": "}),
                              capture_events(capture));
    if (std::string why = reader.connect_serial(o.device); !why.empty()) {
        err << "nivaro-cli download: " << why << '\n';
        return 1;
    }
    reader.start();
    err << "connected to " << o.device << ": start the download on the instrument\n";
    const bool interrupted = wait_for_download(reader, signals, o.idle_exit_s, err);
    const link::LinkCounters last = end_link(reader, store);
    err << (interrupted ? "interrupted: " : "") << "received " << last.lines << " lines, "
        << store.size() << " datasets\n";

    int status = 0;
    if (capture.is_open()) {
        capture.close();
        if (!capture) {
            err << "cannot write the capture " << o.capture << '\n';
            status = 1;
        }
    }
    std::vector<Dataset> datasets = store.datasets();
    StreamNotes notes(err);
    if (std::string why = apply_edits(datasets, o.exports.edits, notes); !why.empty()) {
        err << "nivaro-cli download: " << why << '\n';
        return 2;
    }
    int exported =
        export_files(datasets, o.exports, o.exports.pdf ? services.pdf : PdfRenderer{}, out, err)
            .exit_code;
    return exported != 0 ? exported : status;
}

}  // namespace nivaro::cli
