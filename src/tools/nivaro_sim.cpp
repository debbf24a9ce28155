// nivaro-sim: plays a NIVARO instrument sending its download over a serial line, for tests and
// demonstrations. Without --device it makes a pseudo-terminal, prints the device to open on
// the first line of standard output, and sends the download once the downloader opens it.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/sim_datasets.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "Usage: nivaro-sim [--capture FILE | --datasets N --samples M [--seed S]] [--fast]\n"
    "                  [--device PATH] [--unplug-after BYTES] [--pause-ms MS] [--repeat]\n"
    "                  [--capture-out FILE]\n"
    "\n"
    "Plays a NIVARO instrument sending a download at 115200 baud.\n"
    "  --capture FILE       sends the bytes of FILE (a captured download)\n"
    "  --datasets N         sends N generated datasets (default 3) ...\n"
    "  --samples M          ... of M samples each (default 180)\n"
    "  --seed S             seed of the generated datasets (default 1)\n"
    "  --fast               sends as fast as the reader takes it, not at 115200 baud\n"
    "  --device PATH        sends on this serial device instead of a new pseudo-terminal\n"
    "  --unplug-after BYTES vanishes (closes the line and exits) after BYTES bytes\n"
    "  --pause-ms MS        pauses MS milliseconds in the middle of every line\n"
    "  --repeat             sends again each time the downloader opens the port anew\n"
    "  --capture-out FILE   also writes the bytes sent to FILE\n"
    "  -h, --help           prints this text\n"
    "\n"
    "Without --device the first line of standard output is the device to open; the download\n"
    "starts about 0.3 s after the downloader opens it, and the program ends when the\n"
    "downloader closes it (unless --repeat), or on SIGINT/SIGTERM.\n";

constexpr double kBytesPerSecond = 115200.0 / 10.0;  // 8N1: ten bits a byte
// At 11520 bytes a second a chunk of 64 takes about 5.6 ms, so pacing and the check for a stop
// signal are that fine-grained.
constexpr std::size_t kChunk = 64;
constexpr int kStartDelayMs = 300;

struct Options {
    std::string capture;
    nivaro::sim::GenerateOptions generate;
    bool fast = false;
    std::string device;
    // Empty means no limit, which differs from 0: with 0 the line closes before the first byte is
    // sent.
    std::optional<std::uint64_t> unplug_after;
    int pause_ms = 0;
    bool repeat = false;
    std::string capture_out;
};

// Thrown while the arguments are parsed and caught in main, which prints the message and the usage
// text and returns 2.
struct UsageError {
    std::string message;
};

// Accepts digits only, so a sign, a space or a decimal point is refused. The limit of 19 digits
// keeps the sum below from overflowing: the largest such number, 10^19 - 1, still fits in 64 bits.
// The option's own maximum is checked after that, which makes the callers' narrowing casts
// lossless.
std::uint64_t number_arg(const std::string& option, const std::string& text, std::uint64_t max) {
    std::uint64_t n = 0;
    if (text.empty() || text.size() > 19) throw UsageError{option + " needs a whole number"};
    for (char c : text) {
        if (c < '0' || c > '9') throw UsageError{option + " needs a whole number"};
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (n > max) throw UsageError{option + " is too large"};
    return n;
}

Options parse_args(const std::vector<std::string>& args) {
    Options o;
    bool generated = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves i onto it, so the loop's own increment then steps past
        // the value. The reference a was bound before that and still names the option in error
        // messages. The value is taken as it stands, even when it starts with dashes.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
            return args[++i];
        };
        if (a == "--capture") {
            o.capture = value();
        } else if (a == "--datasets") {
            o.generate.datasets = static_cast<int>(number_arg(a, value(), 100000));
            generated = true;
        } else if (a == "--samples") {
            o.generate.samples = static_cast<int>(number_arg(a, value(), 1000000));
            generated = true;
        } else if (a == "--seed") {
            o.generate.seed = static_cast<std::uint32_t>(number_arg(a, value(), 0xffffffffu));
        } else if (a == "--fast") {
            o.fast = true;
        } else if (a == "--device") {
            o.device = value();
        } else if (a == "--unplug-after") {
            o.unplug_after = number_arg(a, value(), UINT64_MAX / 2);
        } else if (a == "--pause-ms") {
            o.pause_ms = static_cast<int>(number_arg(a, value(), 3600000));
        } else if (a == "--repeat") {
            o.repeat = true;
        } else if (a == "--capture-out") {
            o.capture_out = value();
        } else {
            throw UsageError{"unknown option " + a};
        }
    }
    // Only the two size options conflict with a capture; --seed beside --capture is accepted and
    // has no effect, because nothing is generated then.
    if (!o.capture.empty() && generated)
        throw UsageError{"--capture and --datasets/--samples exclude each other"};
    return o;
}

// SIGINT and SIGTERM arrive on a descriptor, so every wait can watch for them.
int make_signal_fd() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // The signals must be blocked before they can be read from the descriptor; otherwise their
    // default action would end the process first.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    // Non-blocking, so that stop_requested can look for a signal and return at once when there is
    // none.
    return signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

// Sends one payload over a pseudo-terminal or a serial device. The constructor cuts the payload
// into segments once; run() then chooses the transport, and both transports use send(), whose
// result decides how the run ends. The object owns the capture file it opens, while the signal
// descriptor stays the caller's.
class Simulator {
  public:
    Simulator(Options o, std::string payload, int signal_fd)
        : o_(std::move(o)), payload_(std::move(payload)), sig_fd_(signal_fd) {
        build_segments();
    }
    ~Simulator() {
        if (capture_fd_ >= 0) ::close(capture_fd_);
    }

    // Returns the exit status of the program. The file for --capture-out is opened and emptied
    // before any line is set up, so an unwritable path ends the run with nothing sent. It stays
    // open across repeats, so later downloads are appended to the first.
    int run() {
        if (!o_.capture_out.empty()) {
            capture_fd_ =
                ::open(o_.capture_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (capture_fd_ < 0) {
                std::cerr << "nivaro-sim: cannot write " << o_.capture_out << ": "
                          << std::strerror(errno) << '\n';
                return 1;
            }
        }
        return o_.device.empty() ? run_pty() : run_device();
    }

  private:
    // How one send ended. Stopped and Unplugged still lead to exit status 0, Failed leads to 1,
    // and Closed is reported for a pseudo-terminal only.
    enum class Sent { All, Closed, Unplugged, Stopped, Failed };

    // Each line is cut after its first half when a pause goes there.
    void build_segments() {
        std::size_t start = 0;
        while (start < payload_.size()) {
            std::size_t lf = payload_.find('\n', start);
            // A last line without a line feed runs to the end of the payload.
            std::size_t end = lf == std::string::npos ? payload_.size() : lf + 1;
            if (o_.pause_ms > 0 && end - start > 1) {
                // A line of 4 bytes at offset 10 becomes 10 to 12 and 12 to 14. A line of one byte
                // is not cut, as its first half would be empty.
                std::size_t half = start + (end - start) / 2;
                segments_.push_back({start, half});
                segments_.push_back({half, end});
            } else {
                segments_.push_back({start, end});
            }
            start = end;
        }
    }

    // Reading takes the signal off the descriptor, so a caller that gets true has to act on it:
    // the next call will not report the same signal again.
    bool stop_requested() {
        signalfd_siginfo info;
        return ::read(sig_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info);
    }

    // Sleeps `ms`; false when a stop signal came.
    bool sleep_ms(int ms) {
        // Polling the signal descriptor serves as the sleep, so a stop signal ends it early. A
        // negative time is raised to 0 because poll would take it as waiting without end.
        pollfd p{sig_fd_, POLLIN, 0};
        int n = ::poll(&p, 1, ms < 0 ? 0 : ms);
        return !(n > 0 && stop_requested());
    }

    // Ends when a read finds nothing more, which needs a non-blocking descriptor; on a blocking
    // one the last read would hang.
    void drain(int fd) {
        char buf[256];
        while (::read(fd, buf, sizeof buf) > 0) {
        }
    }

    // With the slave closed in this program, the master reports POLLHUP until someone else
    // opens the slave. Returns false on a stop signal.
    bool wait_for_open(int master) {
        for (;;) {
            pollfd p[2] = {{master, POLLIN, 0}, {sig_fd_, POLLIN, 0}};
            ::poll(p, 2, 50);
            if ((p[1].revents & POLLIN) && stop_requested()) return false;
            if (!(p[0].revents & POLLHUP)) return true;
            // While the slave is closed, poll returns at once with POLLHUP, so its 50 ms limit
            // does not slow the loop; this sleep does.
            if (!sleep_ms(20)) return false;
        }
    }

    // Waits until the downloader closes the port. Returns false on a stop signal.
    bool wait_for_close(int master) {
        for (;;) {
            pollfd p[2] = {{master, POLLIN, 0}, {sig_fd_, POLLIN, 0}};
            ::poll(p, 2, -1);
            if ((p[1].revents & POLLIN) && stop_requested()) return false;
            if (p[0].revents & POLLHUP) return true;
            // The input has to be taken off, or poll would return at once every time and the loop
            // would spin. What the downloader writes is thrown away.
            if (p[0].revents & POLLIN) drain(master);
        }
    }

    // Bytes the downloader left unread stay in the pseudo-terminal and would arrive before the
    // next download: drop them through a short-lived descriptor of our own.
    static void discard_unread(const char* slave_path) {
        int fd = ::open(slave_path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        // Seen from the slave, the bytes the master wrote are input, hence TCIFLUSH. The caller
        // does this before it waits for the next open, so this brief open is not mistaken for the
        // downloader's.
        tcflush(fd, TCIFLUSH);
        ::close(fd);
    }

    // Sends all segments in order and tells why it ended. The descriptor must be non-blocking, so
    // that a reader that stops reading cannot keep a stop signal from being noticed. A pty master
    // also reports when the other side has closed.
    Sent send(int fd, bool pty) {
        const auto start = Clock::now();
        std::uint64_t paced = 0;  // bytes that count for the baud-rate schedule
        // Pauses move the schedule back by their length; without this the bytes after a pause
        // would be sent in a burst to catch up.
        auto pauses = Clock::duration::zero();
        for (std::size_t s = 0; s < segments_.size(); ++s) {
            auto [from, to] = segments_[s];
            // A segment whose preceding byte is not a line feed is the second half of a line, so
            // the pause falls inside lines and not between them.
            if (s > 0 && o_.pause_ms > 0 && payload_[from - 1] != '\n') {
                if (!sleep_ms(o_.pause_ms)) return Sent::Stopped;
                pauses += std::chrono::milliseconds(o_.pause_ms);
            }
            while (from < to) {
                std::size_t n = std::min(kChunk, to - from);
                if (o_.unplug_after) {
                    if (sent_ >= *o_.unplug_after) return Sent::Unplugged;
                    // The last chunk is cut to end exactly at the limit: with a limit of 100 the
                    // chunks can be 64 and then 36 bytes.
                    n = static_cast<std::size_t>(
                        std::min<std::uint64_t>(n, *o_.unplug_after - sent_));
                }
                if (!o_.fast) {
                    // The due time is counted from the start rather than from the previous chunk,
                    // so small delays do not add up. After 1152 bytes the next chunk is due 1152 /
                    // 11520 s, or 100 ms, after the start, plus the pauses.
                    auto due = start + pauses +
                               std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(paced / kBytesPerSecond));
                    // Rounded up, so a chunk does not leave before its time. A chunk that is
                    // already late goes out without a wait.
                    auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
                    if (wait.count() > 0 && !sleep_ms(static_cast<int>(wait.count())))
                        return Sent::Stopped;
                }
                // The time limit brings the loop round again when the reader takes nothing, with
                // from unchanged.
                pollfd p[2] = {{fd, POLLOUT, 0}, {sig_fd_, POLLIN, 0}};
                ::poll(p, 2, 200);
                if ((p[1].revents & POLLIN) && stop_requested()) return Sent::Stopped;
                if (pty && (p[0].revents & POLLHUP)) return Sent::Closed;
                if (!(p[0].revents & POLLOUT)) continue;
                ssize_t w = ::write(fd, payload_.data() + from, n);
                if (w < 0) {
                    if (errno == EAGAIN || errno == EINTR) continue;
                    std::cerr << "nivaro-sim: write failed: " << std::strerror(errno) << '\n';
                    return Sent::Failed;
                }
                // Only the bytes the line accepted are copied, so a short write does not put bytes
                // into the file twice.
                if (capture_fd_ >= 0 &&
                    !write_all(capture_fd_, payload_.data() + from, static_cast<std::size_t>(w))) {
                    std::cerr << "nivaro-sim: cannot write " << o_.capture_out << '\n';
                    return Sent::Failed;
                }
                from += static_cast<std::size_t>(w);
                sent_ += static_cast<std::uint64_t>(w);
                paced += static_cast<std::uint64_t>(w);
            }
        }
        // The check in the loop comes before a chunk, so a limit equal to the payload's length is
        // noticed only here. Without it the result would be All, and the pseudo-terminal would
        // stay open until the downloader closed it.
        if (o_.unplug_after && sent_ >= *o_.unplug_after) return Sent::Unplugged;
        return Sent::All;
    }

    // Repeats short and interrupted writes until everything is written; false on any other error
    // or when a write makes no progress.
    static bool write_all(int fd, const char* data, std::size_t size) {
        while (size > 0) {
            ssize_t w = ::write(fd, data, size);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            data += w;
            size -= static_cast<std::size_t>(w);
        }
        return true;
    }

    // Makes the pseudo-terminal, announces its name, and then for each download waits for the
    // open, sends, and waits for the close. Leaving the loop closes the master, which the
    // downloader sees as the line going away.
    int run_pty() {
        int master = -1, slave = -1;
        char name[256];
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            std::cerr << "nivaro-sim: cannot make a pseudo-terminal: " << std::strerror(errno)
                      << '\n';
            return 1;
        }
        termios t{};
        tcgetattr(slave, &t);
        // Raw mode keeps the terminal layer from echoing bytes or translating CR and LF, so the
        // download arrives byte for byte.
        cfmakeraw(&t);
        cfsetispeed(&t, B115200);
        cfsetospeed(&t, B115200);
        tcsetattr(slave, TCSANOW, &t);
        ::close(slave);  // the master reports POLLHUP until the downloader opens it
        // drain() and send() both depend on the master being non-blocking.
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        fcntl(master, F_SETFD, FD_CLOEXEC);
        // The flush matters: a script that reads this line through a pipe would otherwise wait for
        // a full buffer.
        std::cout << name << std::endl;

        int status = 0;
        for (;;) {
            if (!wait_for_open(master)) break;
            // As if the user pressed Download on the instrument a moment after connecting.
            if (!sleep_ms(kStartDelayMs)) break;
            Sent r = send(master, true);
            // An unplug ends the program even with --repeat.
            if (r == Sent::Stopped || r == Sent::Unplugged) break;
            if (r == Sent::Failed) {
                status = 1;
                break;
            }
            // After a complete send the master stays open until the downloader closes, so it can
            // read what is still buffered. After Closed there is nobody left to wait for.
            if (r == Sent::All && !wait_for_close(master)) break;
            if (!o_.repeat) break;
            discard_unread(name);
            // The limit of --unplug-after counts anew for each download.
            sent_ = 0;
        }
        ::close(master);
        return status;
    }

    // Sends a single download on an existing serial device; --repeat is not looked at here.
    int run_device() {
        int fd = ::open(o_.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios t{};
        // tcgetattr also fails for a path that is no terminal, such as an ordinary file, so this
        // catches both cases. The message is printed before the close, which could change errno.
        if (fd < 0 || tcgetattr(fd, &t) != 0) {
            std::cerr << "nivaro-sim: cannot open " << o_.device << ": " << std::strerror(errno)
                      << '\n';
            if (fd >= 0) ::close(fd);
            return 1;
        }
        cfmakeraw(&t);
        // CLOCAL ignores the modem control lines, so a cable without them works. With the flags
        // cleared below and the 8 data bits from cfmakeraw the line is 8N1 without hardware flow
        // control.
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag &= ~(CRTSCTS | CSTOPB | PARENB);
        cfsetispeed(&t, B115200);
        cfsetospeed(&t, B115200);
        tcsetattr(fd, TCSANOW, &t);
        int status = 0;
        if (sleep_ms(kStartDelayMs)) {
            Sent r = send(fd, false);
            // A write only hands bytes to the driver; this waits until they have gone out before
            // the port is closed. A stop or an unplug skips the wait.
            if (r == Sent::All) tcdrain(fd);
            if (r == Sent::Failed) status = 1;
        }
        ::close(fd);
        return status;
    }

    Options o_;
    std::string payload_;
    int sig_fd_;
    int capture_fd_ = -1;
    // Bytes accepted by the line in the current download, compared with --unplug-after.
    std::uint64_t sent_ = 0;
    // Half-open ranges of offsets into payload_, in order and without gaps, so that together they
    // cover it.
    std::vector<std::pair<std::size_t, std::size_t>> segments_;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is looked for before parsing, so it is printed even when another argument is wrong.
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
    }
    Options o;
    try {
        o = parse_args(args);
    } catch (const UsageError& e) {
        std::cerr << "nivaro-sim: " << e.message << "\n\n" << kUsage;
        return 2;
    }
    std::string payload;
    if (!o.capture.empty()) {
        // A folder opens like a file and fails only when read, with an exception.
        std::error_code ec;
        if (std::filesystem::is_directory(o.capture, ec)) {
            std::cerr << "nivaro-sim: " << o.capture << " is a folder, not a capture file\n";
            return 1;
        }
        std::ifstream in(o.capture, std::ios::binary);
        char chunk[65536];
        // The last read usually comes up short and sets the fail state, but gcount still tells how
        // much arrived. That part is appended, and the test of the stream then ends the loop.
        while (in && (in.read(chunk, sizeof chunk), in.gcount() > 0))
            payload.append(chunk, static_cast<std::size_t>(in.gcount()));
        // Reaching the end sets eof and fail but not bad, so a normal end is not taken for an
        // error.
        if (!in.is_open() || in.bad()) {
            std::cerr << "nivaro-sim: cannot read " << o.capture << '\n';
            return 1;
        }
    } else {
        payload = nivaro::sim::generate_download(o.generate);
    }
    // Writing to a pipe whose reader has gone then gives an error instead of ending the program.
    signal(SIGPIPE, SIG_IGN);
    int sig_fd = make_signal_fd();
    if (sig_fd < 0) {
        std::cerr << "nivaro-sim: " << std::strerror(errno) << '\n';
        return 1;
    }
    return Simulator(std::move(o), std::move(payload), sig_fd).run();
}
