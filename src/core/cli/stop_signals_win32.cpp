#include "core/cli/stop_signals.hpp"
#include "core/platform/win32_text.hpp"

namespace nivaro::cli {

namespace {

// The console calls its handlers on a thread of its own, the last installed first; a handler
// that returns TRUE ends the search, so the program goes on and the waiting thread stops it.
HANDLE g_stop_event = nullptr;

BOOL WINAPI take_stop(DWORD) {
    ::SetEvent(g_stop_event);
    return TRUE;
}

}  // namespace

struct StopSignals::State {};

StopSignals::StopSignals() : state_(std::make_unique<State>()) {
    if (!g_stop_event) g_stop_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::ResetEvent(g_stop_event);
    ::SetConsoleCtrlHandler(take_stop, TRUE);
}

StopSignals::~StopSignals() {
    ::SetConsoleCtrlHandler(take_stop, FALSE);
    ::ResetEvent(g_stop_event);
}

bool StopSignals::wait(int ms) {
    return ::WaitForSingleObject(g_stop_event, static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
}

}  // namespace nivaro::cli
