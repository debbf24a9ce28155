#include "core/link/serial_port.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace nivaro::link {

namespace {

using Clock = std::chrono::steady_clock;

std::string errno_text(int err) {
    return std::strerror(err);
}

// 115200 baud, 8N1, raw bytes both ways, no flow control. Reads never block in the driver:
// read_line waits with poll().
bool configure(int fd, std::string& why) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        const int err = errno;
        why = err == ENOTTY ? "not a serial port" : errno_text(err);
        errno = err;
        return false;
    }
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (cfsetispeed(&t, B115200) != 0 || cfsetospeed(&t, B115200) != 0 ||
        tcsetattr(fd, TCSANOW, &t) != 0) {
        const int err = errno;
        why = errno_text(err);
        errno = err;
        return false;
    }
    return true;
}

}  // namespace

SerialPort::SerialPort() : wake_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

SerialPort::~SerialPort() {
    close();
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

std::string SerialPort::open(const std::string& device) {
    close();
    open_error_ = 0;
    open_reason_.clear();
    auto failed = [&](int err, const std::string& why) {
        open_error_ = err;
        open_reason_ = why;
        return "cannot open " + device + ": " + why;
    };
    if (device.empty()) {
        open_reason_ = "no device given";
        return open_reason_;
    }
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // An exclusive terminal refuses a second opener with EBUSY.
        return failed(err, err == EBUSY ? kPortInUse : errno_text(err));
    }
    auto close_and_fail = [&](int err, const std::string& why) {
        ::close(fd);
        return failed(err, why);
    };
    // The advisory lock comes first, before the settings are touched. It also stops a
    // superuser, whom TIOCEXCL lets through, and holds for every path that names the device
    // (by-id and by-path links end at the same node).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        return close_and_fail(err, err == EWOULDBLOCK ? kPortInUse : errno_text(err));
    }
    std::string why;
    if (!configure(fd, why)) return close_and_fail(errno, why);
    if (::ioctl(fd, TIOCEXCL) != 0) return close_and_fail(errno, errno_text(errno));
    // Forget interrupts meant for an earlier connection.
    std::uint64_t ignored;
    while (wake_fd_ >= 0 && ::read(wake_fd_, &ignored, sizeof ignored) > 0) {
    }
    fd_ = fd;
    device_ = device;
    return {};
}

bool SerialPort::is_open() const {
    return fd_ >= 0;
}

void SerialPort::close() {
    if (fd_ >= 0) {
        ::ioctl(fd_, TIOCNXCL);  // the next opener of the device is welcome again
        ::close(fd_);
    }
    fd_ = -1;
    buffer_.clear();
    scanned_ = 0;
}

void SerialPort::interrupt() {
    if (wake_fd_ < 0) return;
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

SerialPort::ReadResult SerialPort::take_line(std::size_t end) {
    ReadResult r{ReadStatus::Line, buffer_.substr(0, end)};
    buffer_.erase(0, end);
    scanned_ = 0;
    return r;
}

SerialPort::ReadResult SerialPort::read_line(int timeout_ms) {
    if (fd_ < 0) return {ReadStatus::Error, {}};
    const auto timeout = std::chrono::milliseconds(timeout_ms);
    auto deadline = Clock::now() + timeout;
    char chunk[4096];
    for (;;) {
        std::size_t lf = buffer_.find('\n', scanned_);
        if (lf != std::string::npos) return take_line(lf + 1);
        if (buffer_.size() >= kMaxLineBytes) return take_line(kMaxLineBytes);
        scanned_ = buffer_.size();

        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            if (buffer_.empty()) return {ReadStatus::Silence, {}};
            return take_line(buffer_.size());
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        int n = ::poll(fds, wake_fd_ >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail();
        }
        if (n == 0) continue;  // the deadline check above ends the read
        if (wake_fd_ >= 0 && (fds[1].revents & POLLIN)) {
            std::uint64_t ignored;
            [[maybe_unused]] ssize_t r = ::read(wake_fd_, &ignored, sizeof ignored);
            return {ReadStatus::Interrupted, {}};
        }
        if (fds[0].revents & POLLIN) {
            std::size_t room = kMaxLineBytes - buffer_.size();
            ssize_t got = ::read(fd_, chunk, room < sizeof chunk ? room : sizeof chunk);
            if (got > 0) {
                buffer_.append(chunk, static_cast<std::size_t>(got));
                deadline = Clock::now() + timeout;
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // got == 0: a terminal that reads end-of-file has hung up.
        } else if (!(fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
            continue;
        }
        return fail();
    }
}

// The device failed: the port closes, and the piece of a line that arrived goes to the caller
// (a capture keeps every received byte).
SerialPort::ReadResult SerialPort::fail() {
    ReadResult r{ReadStatus::Error, std::move(buffer_)};
    close();
    return r;
}

std::string device_group_name(const std::string& device) {
    struct stat st;
    if (::stat(device.c_str(), &st) != 0) return {};
    std::vector<char> buf(16384);
    group g;
    group* found = nullptr;
    if (::getgrgid_r(st.st_gid, &g, buf.data(), buf.size(), &found) != 0 || !found) return {};
    return found->gr_name;
}

}  // namespace nivaro::link
