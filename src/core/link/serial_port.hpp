// A serial port read line by line, as the reader thread needs it (serial_port_posix.cpp,
// serial_port_win32.cpp).
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "core/link/line_assembler.hpp"

namespace nivaro::link {

class SerialPort {
  public:
    // A line longer than this without a line feed is handed over in pieces of this size, so
    // a stream without line ends cannot grow the buffer without bound.
    static constexpr std::size_t kMaxLineBytes = nivaro::kMaxLineBytes;

    enum class ReadStatus {
        Line,         // `bytes` holds a line (with its '\n'), or what arrived before a time-out
        Silence,      // the time-out passed without a byte
        Interrupted,  // interrupt() was called; buffered bytes stay for the next read
        Error,        // the device failed or vanished (the port is closed now); `bytes` holds
                      // the piece of a line that arrived before, possibly nothing
    };
    struct ReadResult {
        ReadStatus status = ReadStatus::Silence;
        std::string bytes;
    };

    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens `device` at 115200 baud, 8 data bits, no parity, one stop bit, raw, without flow
    // control, for this port alone: the terminal is made exclusive (TIOCEXCL) and an advisory
    // lock (flock) is held on the device, so a second opener, this program or another, is
    // refused (Windows opens COM ports exclusively itself: "COM3", or "\\.\COM10").
    // Returns an empty text on success, else why it failed (the port stays closed).
    std::string open(const std::string& device);
    // The system's error number of the last failed open (EACCES, EBUSY, ENOENT, ...); 0 when
    // it failed for a reason of its own or succeeded.
    int open_error() const { return open_error_; }
    // The reason of the last failed open, without the device ("Permission denied").
    const std::string& open_reason() const { return open_reason_; }
    bool is_open() const;
    // Closes the port and forgets buffered bytes. Must not overlap a read.
    void close();
    const std::string& device() const { return device_; }

    // Returns the bytes up to and including the next line feed, or what arrived when
    // `timeout_ms` passed without a new byte.
    ReadResult read_line(int timeout_ms);

    // Makes a read in progress (or the next one) return Interrupted at once. Safe from any
    // thread at any time, also while another thread reads or closes.
    void interrupt();

  private:
    ReadResult take_line(std::size_t end);
    ReadResult fail();

#ifdef _WIN32
    void* handle_ = nullptr;  // the port's HANDLE, or none
    void* claim_ = nullptr;   // the named mutex that marks the port as ours
    std::atomic<bool> interrupted_{false};
#else
    int fd_ = -1;
    int wake_fd_ = -1;  // eventfd written by interrupt()
#endif
    int open_error_ = 0;
    std::string open_reason_;
    std::string device_;
    std::string buffer_;
    std::size_t scanned_ = 0;  // bytes of buffer_ known to hold no line feed
};

// The text of a busy port's failure.
inline constexpr const char* kPortInUse = "in use by another program";

// The name of the group that owns `device` (for the "permission denied" advice); empty when
// it cannot be told.
std::string device_group_name(const std::string& device);

}  // namespace nivaro::link
