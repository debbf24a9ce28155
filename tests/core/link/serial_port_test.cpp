#include "core/link/serial_port.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/link/link_test_helpers.hpp"

namespace nivaro::link {
namespace {

using testing::Pty;
using Status = SerialPort::ReadStatus;

// Reads that wait for bytes keep the instrument's 0.5 s (they end at the line feed, and a busy
// machine may deliver late); reads that can only end in silence use the tests' short one.
constexpr int kTimeoutMs = 500;
constexpr int kSilenceTimeoutMs = testing::kTestReadTimeoutMs;

TEST(SerialPort, LinesAreCutAfterEachLineFeedAndNothingIsLost) {
    Pty pty;
    SerialPort port;
    ASSERT_EQ(port.open(pty.path()), "");
    // Several lines in one write: the bytes after the first line feed wait in the buffer.
    pty.write("Serial:NV1\r\nCalibration:1.6.40\n0,1,2,3,4.0,0.5;\r\ntail");
    std::vector<std::string> got;
    for (int i = 0; i < 4; ++i) {
        auto r = port.read_line(kTimeoutMs);
        ASSERT_EQ(r.status, Status::Line);
        got.push_back(r.bytes);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"Serial:NV1\r\n", "Calibration:1.6.40\n",
                                             "0,1,2,3,4.0,0.5;\r\n", "tail"}));
    EXPECT_EQ(port.read_line(kSilenceTimeoutMs).status, Status::Silence);
}

// The time-out counts from the last byte: a short pause keeps a line whole, a pause longer
// than the time-out hands over the piece that arrived and the rest as a second line.
TEST(SerialPort, PauseInsideALine) {
    struct Case {
        int pause_ms;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {200, {"1200,3512,3030,397,28.01,1.000;\r\n"}},
        {800, {"1200,3512,30", "30,397,28.01,1.000;\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pause_ms);
        Pty pty;
        SerialPort port;
        ASSERT_EQ(port.open(pty.path()), "");
        std::thread writer([&] {
            pty.write("1200,3512,30");
            std::this_thread::sleep_for(std::chrono::milliseconds(c.pause_ms));
            pty.write("30,397,28.01,1.000;\r\n");
        });
        std::vector<std::string> got;
        while (got.size() < c.lines.size()) {
            auto r = port.read_line(kTimeoutMs);
            if (r.status == Status::Silence) continue;
            ASSERT_EQ(r.status, Status::Line);
            got.push_back(r.bytes);
        }
        writer.join();
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(port.read_line(kSilenceTimeoutMs).status, Status::Silence);
    }
}

TEST(SerialPort, EndlessLineComesInBoundedPieces) {
    Pty pty;
    SerialPort port;
    ASSERT_EQ(port.open(pty.path()), "");
    const std::size_t max = SerialPort::kMaxLineBytes;
    std::string stream(2 * max + max / 2, 'x');
    stream += "\nnext\n";
    std::thread writer([&] { pty.write(stream); });
    std::vector<std::size_t> sizes;
    std::string joined;
    while (joined.size() < stream.size()) {
        auto r = port.read_line(5000);
        ASSERT_EQ(r.status, Status::Line);
        sizes.push_back(r.bytes.size());
        joined += r.bytes;
    }
    writer.join();
    EXPECT_EQ(sizes, (std::vector<std::size_t>{max, max, max / 2 + 1, 5}));
    EXPECT_EQ(joined, stream);
}

TEST(SerialPort, VanishedDeviceIsAnErrorNotSilence) {
    Pty pty;
    SerialPort port;
    ASSERT_EQ(port.open(pty.path()), "");
    pty.write("half a li");
    pty.close_master();
    // The cut-off piece comes with the error (for a capture), never as a line. What the
    // terminal still held when its far end closed may be gone with it.
    const auto r = port.read_line(kTimeoutMs);
    EXPECT_EQ(r.status, Status::Error);
    EXPECT_EQ(std::string("half a li").compare(0, r.bytes.size(), r.bytes), 0) << r.bytes;
    EXPECT_FALSE(port.is_open());
    EXPECT_EQ(port.read_line(kTimeoutMs).status, Status::Error);
}

TEST(SerialPort, OpenFailuresNameTheDevice) {
    SerialPort port;
    for (const std::string device : {"/dev/nivaro-no-such-port", "/dev/null"}) {
        std::string why = port.open(device);
        EXPECT_NE(why.find(device), std::string::npos) << why;
        EXPECT_FALSE(port.is_open());
    }
    EXPECT_NE(port.open("/dev/null").find("not a serial port"), std::string::npos);
    port.open("/dev/nivaro-no-such-port");
    EXPECT_EQ(port.open_error(), ENOENT);
    EXPECT_EQ(port.open_reason(), std::strerror(ENOENT));
}

// One port, one opener: a second one (this program, another, or a path that links to the same
// device) is refused as busy until the first closes.
TEST(SerialPort, OpensExclusively) {
    Pty pty;
    testing::TempDir dir;
    const auto link = dir / "ttyUSB0";
    std::filesystem::create_symlink(pty.path(), link);
    SerialPort first, second;
    ASSERT_EQ(first.open(pty.path()), "");
    for (const std::string& path : {pty.path(), link.string()}) {
        EXPECT_EQ(second.open(path), "cannot open " + path + ": in use by another program");
        EXPECT_EQ(second.open_reason(), kPortInUse);
        EXPECT_FALSE(second.is_open());
    }
    if (::geteuid() != 0) {  // the terminal itself refuses (a superuser passes TIOCEXCL)
        EXPECT_EQ(::open(pty.path().c_str(), O_RDWR | O_NOCTTY), -1);
        EXPECT_EQ(errno, EBUSY);
    }
    pty.write("for the first\n");
    EXPECT_EQ(first.read_line(kTimeoutMs).bytes, "for the first\n");
    first.close();
    ASSERT_EQ(second.open(link.string()), "");
    pty.write("now the second\n");
    EXPECT_EQ(second.read_line(kTimeoutMs).bytes, "now the second\n");
}

TEST(SerialPort, OpenSetsRaw115200WithoutFlowControl) {
    Pty pty;
    // Opened before the port takes the device for itself, to read its settings after.
    int fd = ::open(pty.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    SerialPort port;
    ASSERT_EQ(port.open(pty.path()), "");
    // Carriage returns pass untouched (no CR to LF mapping on input).
    pty.write("a\rb\r\n");
    EXPECT_EQ(port.read_line(kTimeoutMs).bytes, "a\rb\r\n");
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    ::close(fd);
    EXPECT_EQ(cfgetispeed(&t), B115200);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
}

TEST(SerialPort, InterruptEndsAReadInProgress) {
    Pty pty;
    SerialPort port;
    ASSERT_EQ(port.open(pty.path()), "");
    pty.write("partial");
    std::thread interrupter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        port.interrupt();
    });
    // Without the interrupt this read would wait a minute and return the partial line.
    auto r = port.read_line(60000);
    interrupter.join();
    EXPECT_EQ(r.status, Status::Interrupted);
    pty.write(" line\n");
    EXPECT_EQ(port.read_line(kTimeoutMs).bytes, "partial line\n");
}

}  // namespace
}  // namespace nivaro::link
