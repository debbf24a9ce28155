// The serial port on Windows: a COM port opened exclusively (Windows refuses a second opener),
// read with blocking calls that time out. Overlapped waits are avoided: blocking reads with
// COMMTIMEOUTS work on every driver, also Wine's mapping of a COM port to a Linux device.
#include <algorithm>
#include <chrono>
#include <cwctype>

#include "core/link/serial_port.hpp"
#include "core/platform/win32_text.hpp"

namespace nivaro::link {

namespace {

using Clock = std::chrono::steady_clock;
using platform::widen;

// A read waits at most this long before it looks at interrupt(): Disconnect and closing are
// answered within it, and a silent port costs ten wake-ups a second, no spinning.
constexpr DWORD kReadSliceMs = 100;

HANDLE as_handle(void* h) {
    return static_cast<HANDLE>(h);
}

// "COM3" -> "\\.\COM3" (the only form that reaches COM10 and above); a full path stays.
std::wstring device_path(const std::string& device) {
    if (device.rfind("\\\\", 0) == 0) return widen(device);
    return L"\\\\.\\" + widen(device);
}

// 115200 baud, 8N1, binary, no flow control; DTR and RTS on, as a terminal program sets them.
// A read returns as soon as bytes are there, or after kReadSliceMs without one.
bool configure(HANDLE h, std::string& why) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(h, &dcb)) {
        why = "not a serial port";
        return false;
    }
    dcb.BaudRate = CBR_115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    t.ReadTotalTimeoutConstant = kReadSliceMs;
    if (!::SetCommState(h, &dcb) || !::SetCommTimeouts(h, &t)) {
        why = platform::system_message(::GetLastError());
        return false;
    }
    return true;
}

// A name every opener of the port in this program holds while it has the port open. Windows
// refuses a second opener of a COM port by itself; Wine's mapping of a COM port to a Linux
// device does not, so the window and nivaro-cli exclude each other through this too.
std::wstring port_claim_name(const std::string& device) {
    std::wstring port = widen(device);
    if (port.rfind(L"\\\\.\\", 0) == 0) port.erase(0, 4);  // "\\.\COM10" is COM10
    std::wstring name = L"Global\\NIVARO-Downloader-port-";
    for (wchar_t c : port) name += (c == L'\\') ? L'_' : static_cast<wchar_t>(::towupper(c));
    return name;
}

}  // namespace

SerialPort::SerialPort() = default;

SerialPort::~SerialPort() {
    close();
}

bool SerialPort::is_open() const {
    return handle_ != nullptr;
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
    HANDLE claim = ::CreateMutexW(nullptr, FALSE, port_claim_name(device).c_str());
    if (claim && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(claim);
        return failed(EBUSY, kPortInUse);
    }
    HANDLE h = ::CreateFileW(device_path(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        if (claim) ::CloseHandle(claim);
        // COM ports are exclusive: a port another program has open is refused as denied.
        if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION)
            return failed(EBUSY, kPortInUse);
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
            return failed(ENOENT, "no such port");
        return failed(platform::errno_of(err), platform::system_message(err));
    }
    std::string why;
    if (!configure(h, why)) {
        ::CloseHandle(h);
        if (claim) ::CloseHandle(claim);
        return failed(0, why);
    }
    interrupted_.store(false);  // forget interrupts meant for an earlier connection
    handle_ = h;
    claim_ = claim;
    device_ = device;
    return {};
}

void SerialPort::close() {
    if (handle_) ::CloseHandle(as_handle(handle_));
    if (claim_) ::CloseHandle(as_handle(claim_));
    handle_ = nullptr;
    claim_ = nullptr;
    buffer_.clear();
    scanned_ = 0;
}

void SerialPort::interrupt() {
    interrupted_.store(true);
}

SerialPort::ReadResult SerialPort::take_line(std::size_t end) {
    ReadResult r{ReadStatus::Line, buffer_.substr(0, end)};
    buffer_.erase(0, end);
    scanned_ = 0;
    return r;
}

SerialPort::ReadResult SerialPort::read_line(int timeout_ms) {
    if (!handle_) return {ReadStatus::Error, {}};
    const auto timeout = std::chrono::milliseconds(timeout_ms);
    auto deadline = Clock::now() + timeout;
    char chunk[4096];
    for (;;) {
        std::size_t lf = buffer_.find('\n', scanned_);
        if (lf != std::string::npos) return take_line(lf + 1);
        if (buffer_.size() >= kMaxLineBytes) return take_line(kMaxLineBytes);
        scanned_ = buffer_.size();

        if (interrupted_.exchange(false)) return {ReadStatus::Interrupted, {}};
        if (Clock::now() >= deadline) {
            if (buffer_.empty()) return {ReadStatus::Silence, {}};
            return take_line(buffer_.size());
        }
        const std::size_t room = std::min(kMaxLineBytes - buffer_.size(), sizeof chunk);
        DWORD got = 0;
        if (!::ReadFile(as_handle(handle_), chunk, static_cast<DWORD>(room), &got, nullptr))
            return fail();
        if (got > 0) {
            buffer_.append(chunk, got);
            deadline = Clock::now() + timeout;
        }
    }
}

// The device failed: the port closes, and the piece of a line that arrived goes to the caller
// (a capture keeps every received byte).
SerialPort::ReadResult SerialPort::fail() {
    ReadResult r{ReadStatus::Error, std::move(buffer_)};
    close();
    return r;
}

// Windows has no device groups: access to a COM port is not a matter of membership.
std::string device_group_name(const std::string&) {
    return {};
}

}  // namespace nivaro::link
