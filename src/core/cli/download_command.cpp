// `nivaro-cli download` and `nivaro-cli ports`: the window's serial link without the window.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <ostream>

#include "core/cli/commands.hpp"
#include "core/cli/library_edits.hpp"
#include "core/cli/stop_signals.hpp"
#include "core/link/capture.hpp"
#include "core/link/capture_files.hpp"
#include "core/link/capture_writer.hpp"
#include "core/link/serial_reader.hpp"
#include "core/model/number_format.hpp"
#include "core/platform/path_text.hpp"
#include "core/reports/file_writer.hpp"
#include "core/reports/output_folder.hpp"
#include "core/reports/temp_files.hpp"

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
        if (a == "--port") {
            o.device = value_of(args, i);
            if (o.device.empty()) throw UsageError{"--port must not be empty"};
        } else if (a == "--capture") {
            o.capture = value_of(args, i);
            if (o.capture.empty()) throw UsageError{"--capture must not be empty"};
        } else if (a == "--idle-exit") {
            const std::string& v = value_of(args, i);
            if (!parse_decimal(v, o.idle_exit_s) || !(o.idle_exit_s > 0) || o.idle_exit_s > 86400)
                throw UsageError{
                    "--idle-exit takes a number of seconds greater than 0 and at most 86400 "
                    "(a day)"};
        } else {
            throw UsageError{"unknown option " + a};
        }
    }
    if (o.device.empty()) throw UsageError{"download needs --port DEVICE"};
    if (o.exports.out_dir.empty()) throw UsageError{"download needs --out DIR"};
    if (!o.exports.any_output()) throw UsageError{kChooseOutputs};
    return o;
}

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

std::string held_bytes_lost_text(const link::CaptureStatus& s) {
    return std::to_string(s.lost_bytes) +
           " received bytes were lost: the disk refused them and memory for more ran out";
}

// What the user is told about the transfer while it runs: outages and the capture file.
class Watch {
  public:
    Watch(const link::SerialReader& reader, const link::CaptureFile& capture, Progress& progress)
        : reader_(reader), capture_(capture), progress_(progress) {}

    link::LinkCounters poll() {
        const link::LinkCounters c = reader_.counters();
        // "Answers again" only once bytes came after the failure: the end of the connection
        // also clears the failing state.
        if (c.failing && !told_failing_) {
            told_failing_ = true;
            bytes_at_failure_ = c.bytes;
            progress_.note("the instrument stopped answering: retrying");
        } else if (!c.failing && told_failing_ && c.bytes != bytes_at_failure_) {
            told_failing_ = false;
            progress_.note("the instrument answers again");
        }
        if (c.datasets_dropped != told_dropped_) {
            told_dropped_ = c.datasets_dropped;
            progress_.note("the transfer was interrupted: the dataset in progress was dropped (" +
                           std::to_string(c.rows_dropped) +
                           " rows); start \"Download data\" again on the instrument");
        }
        const link::CaptureStatus s = capture_.status();
        if (!s.path.empty() && !told_path_) {
            told_path_ = true;
            progress_.note("saving the received bytes to " + s.path);
        }
        if (s.failed && !told_failure_) {
            told_failure_ = true;
            progress_.note("cannot save the received bytes" +
                           (s.path.empty() ? std::string() : " to " + s.path) + ": " + s.reason);
        }
        if (!s.failed && s.held_reason != told_held_) {
            told_held_ = s.held_reason;
            progress_.note(s.held_reason.empty()
                               ? "saving the received bytes again"
                               : "cannot save the received bytes in " + s.folder + ": " +
                                     s.held_reason + " (keeping them in memory)");
        }
        if (s.lost_bytes != told_lost_) {
            told_lost_ = s.lost_bytes;
            progress_.note(held_bytes_lost_text(s));
        }
        return c;
    }

  private:
    const link::SerialReader& reader_;
    const link::CaptureFile& capture_;
    Progress& progress_;
    bool told_failing_ = false;
    std::uint64_t bytes_at_failure_ = 0;
    std::uint64_t told_dropped_ = 0;
    bool told_path_ = false;
    bool told_failure_ = false;
    std::string told_held_;
    std::uint64_t told_lost_ = 0;
};

// The bytes the disk of the capture's folder refused, saved in the --out folder instead (as
// when the saved-downloads folder cannot be made). Empty, or why no copy could be written.
std::string save_held_bytes(link::CaptureWriter& writer, const link::CaptureFile& capture,
                            const std::string& out_dir, const std::string& name,
                            Progress& progress) {
    const link::CaptureStatus s = capture.status();
    const std::string why = "cannot save the download in " + s.folder + ": " + s.held_reason;
    const std::string path =
        platform::text_of(platform::path_of(out_dir) / platform::path_of(name));
    if (platform::path_of(s.folder) == platform::path_of(out_dir)) return why;
    if (const std::string missing = ensure_directory(out_dir); !missing.empty())
        return why + "; nor in " + out_dir + ": " + missing;
    if (std::string failed = writer.save_as(s.id, path); !failed.empty())
        return why + "; nor in " + out_dir + ": " + failed;
    writer.drain();
    if (const link::CaptureStatus now = capture.status(); now.unsaved())
        return why + "; nor in " + out_dir + ": " + now.held_reason;
    progress.note(why + "; saved in " + path + " instead");
    return {};
}

// Shows progress until the link has been idle for `idle_exit_s` after a dataset closed, or
// while the instrument is gone, or a signal came. Returns true when a signal ended it.
bool wait_for_download(Watch& watch, Progress& progress, StopSignals& signals, double idle_exit_s) {
    std::uint64_t bytes_seen = 0;
    auto last_activity = Clock::now();
    for (;;) {
        if (signals.wait(100)) {
            progress.finish();
            return true;
        }
        const link::LinkCounters c = watch.poll();
        progress.show(c);
        const auto now = Clock::now();
        if (c.bytes != bytes_seen) {
            bytes_seen = c.bytes;
            last_activity = now;
        }
        // Without a device nothing more can come; without a closed dataset an instrument that
        // is there may still be about to send.
        if ((c.datasets_closed > 0 || c.failing) &&
            std::chrono::duration<double>(now - last_activity).count() >= idle_exit_s) {
            progress.finish();
            return false;
        }
    }
}

struct LinkEnd {
    link::LinkCounters last;
    std::size_t cut_dataset = 0;  // the dataset in progress at the end, dropped (0: none)
};

// Closes the link and stops the reader. Ended by the silence of the instrument (--idle-exit,
// perhaps shorter than the silence that closes the last dataset), the download is over: the
// dataset in progress closes as that silence closes it, and the journal says so. Ended by a
// stop signal, a dataset still in progress is incomplete: it is dropped, as the window's
// Disconnect and convert of the saved download drop it. One in progress at an outage was
// dropped already.
LinkEnd end_link(link::SerialReader& reader, DatasetStore& store, link::CaptureSink& capture,
                 bool interrupted) {
    if (!interrupted && store.feed_silence()) capture.link_event(LinkEvent::SilenceClose);
    LinkEnd end;
    end.cut_dataset = reader.disconnect_serial();
    end.last = reader.counters();
    reader.stop();
    return end;
}

// The capture of the one connection, made once its port is open.
struct LateCapture : link::CaptureSink {
    std::shared_ptr<link::CaptureFile> file;
    void write(std::string_view bytes) override { file->write(bytes); }
    void dataset_closed() override { file->dataset_closed(); }
    void link_event(LinkEvent event) override { file->link_event(event); }
    void connection_ended(LinkEvent how, std::uint64_t at) override {
        if (file) file->connection_ended(how, at);  // none when the capture could not be made
    }
};

// Where the received bytes go: the file of --capture, created now that the port is open, or
// a file in the saved-downloads folder (beside the outputs when that folder cannot be made),
// created when the first byte arrives.
std::shared_ptr<link::CaptureFile> start_capture(link::CaptureWriter& writer,
                                                 const DownloadOptions& o, const std::string& name,
                                                 std::string& why) {
    if (o.capture.empty())
        return writer.create_on_first_byte({link::saved_downloads_folder(), o.exports.out_dir},
                                           name);
    const link::NewCaptureFile f = link::create_capture_file(o.capture, o.exports.force);
    if (f.fd < 0) {
        why = f.reason;
        return nullptr;
    }
    return writer.adopt(f.fd, o.capture);
}

// The edits, each on its own: one that cannot be applied (its dataset did not arrive, its
// value does not suit the dataset) is told and skipped, and the rest still apply. Returns the
// number skipped.
std::size_t apply_each_edit(std::vector<Dataset>& datasets, const std::vector<Edit>& edits,
                            std::ostream& err) {
    std::size_t skipped = 0;
    for (const Edit& e : edits) {
        const std::string why = e.dataset > datasets.size()
                                    ? "dataset " + std::to_string(e.dataset) +
                                          " did not arrive (the download has " +
                                          std::to_string(datasets.size()) + ")"
                                    : apply_edit_to(datasets[e.dataset - 1], e);
        if (!why.empty()) {
            err << "nivaro-cli download: " << why << ": edit skipped\n";
            ++skipped;
        }
    }
    return skipped;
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

    // Everything that would refuse the download at its end is checked before the port opens.
    if (std::string why = output_folder_problem(o.exports.out_dir); !why.empty()) {
        err << "nivaro-cli download: cannot write into " << o.exports.out_dir << ": " << why
            << '\n';
        return 1;
    }
    if (!o.capture.empty()) {
        if (std::string why = link::capture_path_problem(o.capture, o.exports.force);
            !why.empty()) {
            err << "nivaro-cli download: " << why << '\n';
            return 1;
        }
    }

    DatasetStore store;
    StopSignals signals;
    link::CaptureWriter writer;
    link::SerialReader reader(store, services.port_lister({o.device + ": "}), {});
    // The port first: a capture file is made only for a port that opened. Nothing is read
    // before the reader thread starts, so the capture can follow the Connect.
    auto sink = std::make_shared<LateCapture>();
    if (std::string why = reader.connect_serial(o.device, sink); !why.empty()) {
        err << "nivaro-cli download: " << why << '\n';
        return 1;
    }
    std::string why;
    const std::string capture_name =
        o.capture.empty() ? link::capture_file_name(o.device, std::time(nullptr))
                          : platform::text_of(platform::path_of(o.capture).filename());
    const std::shared_ptr<link::CaptureFile> capture = start_capture(writer, o, capture_name, why);
    if (!capture) {
        reader.stop();
        err << "nivaro-cli download: " << why << '\n';
        return 1;
    }
    sink->file = capture;
    reader.start();
    err << "connected to " << o.device << ": start the download on the instrument\n";
    Progress progress(err);
    Watch watch(reader, *capture, progress);
    const bool interrupted = wait_for_download(watch, progress, signals, o.idle_exit_s);
    const LinkEnd end = end_link(reader, store, *sink, interrupted);
    const link::LinkCounters& last = end.last;
    capture->close();
    writer.drain();  // the capture is written and closed
    watch.poll();
    // Bytes the disk refused to the end go beside the outputs.
    std::string unsaved;
    if (capture->status().unsaved())
        unsaved = save_held_bytes(writer, *capture, o.exports.out_dir, capture_name, progress);
    const link::CaptureStatus capture_status = capture->status();
    err << (interrupted ? "interrupted: " : "") << "received " << last.lines << " lines, "
        << store.size() << " datasets";
    if (last.datasets_dropped > 0)
        err << ", " << last.datasets_dropped << " dropped at an outage of the link";
    err << '\n';
    if (end.cut_dataset) err << "nivaro-cli download: " << cut_notice(end.cut_dataset) << '\n';

    int status = 0;
    // No whole copy of the download was written: the user hears it and the exit says it.
    if (!unsaved.empty()) {
        err << "nivaro-cli download: " << unsaved << '\n';
        status = 1;
    }
    if (capture_status.failed) status = 1;
    if (capture_status.lost_bytes > 0) {
        err << "nivaro-cli download: " << held_bytes_lost_text(capture_status) << '\n';
        status = 1;
    }
    const std::vector<Dataset> received = store.datasets();
    for (const std::string& note : flaw_notes(received))
        err << "nivaro-cli download: " << note << '\n';
    std::vector<Dataset> datasets = received;
    if (o.exports.with_saved_edits) {
        if (std::string why = apply_library_edits(datasets, err); !why.empty())
            err << "nivaro-cli download: saved edits not applied: " << why << '\n';
    }
    const std::size_t skipped = apply_each_edit(datasets, o.exports.edits, err);
    // Every dataset received is kept in the library with the edits given here (queued while
    // the library cannot take them); the capture stays the record of the datasets.
    const bool edits_kept =
        received.empty() ||
        record_download(received, datasets,
                        capture_status.failed || !unsaved.empty() ? "" : capture_status.path, err);
    // The download is never lost to an unreadable library: its table is then written without
    // the judgement, and the status says something failed.
    if (std::string why = read_library_limits(o.exports, err); !why.empty()) {
        err << "nivaro-cli download: the library's limits cannot be read, the results table is "
               "written without them: "
            << why << '\n';
        o.exports.with_limits = false;
        status = 1;
    }
    const int exported =
        export_files(datasets, o.exports, report_renderer(services, o.exports), out, err).exit_code;
    if (exported != 0) status = exported;
    if (!edits_kept) status = 1;  // an edit the user asked for is lost to the library
    if (status == 0 && (last.datasets_dropped > 0 || end.cut_dataset > 0))
        status = kExitDatasetDropped;
    if (status == 0 && skipped > 0) status = kExitEditSkipped;
    if (status != 0 && !capture_status.path.empty() && !capture_status.failed && unsaved.empty())
        err << "the download is kept in " << capture_status.path
            << " (nivaro-cli convert exports it again)\n";
    return status;
}

}  // namespace nivaro::cli
