// Ctrl-C, Ctrl-Break and closing the console window remove the temporary files being written,
// then end the program as the console would have. The console runs the handler on a thread of
// its own: it waits until no file is between its creation and its registration.
#include <atomic>
#include <string>

#include "core/platform/win32_text.hpp"
#include "core/reports/temp_file_registry.hpp"
#include "core/reports/temp_files.hpp"

namespace nivaro {

namespace {

std::atomic<int> g_creating{0};
std::atomic<bool> g_stopping{false};

BOOL WINAPI remove_temp_files_and_stop(DWORD) {
    g_stopping.store(true);
    while (g_creating.load() > 0) ::Sleep(1);
    remove_registered_temp_files();
    return FALSE;  // the next handler, in the end the system's: the program ends
}

}  // namespace

// Temporary files are created shared for deletion: they go even while a writer has them open.
void remove_temp_file_now(const char* path) {
    ::DeleteFileW(platform::wide_path(path).c_str());
}

// The console handler runs on a thread of its own, so it may allocate.
void remove_temp_file_in_now(const char* dir, const char* name) {
    ::DeleteFileW(platform::wide_path(std::string(dir) + "\\" + name).c_str());
}

StopSignalsHeld::StopSignalsHeld() {
    g_creating.fetch_add(1);
    // A stop under way: this thread waits for the end instead of creating a file it leaves.
    while (g_stopping.load()) {
        g_creating.fetch_sub(1);
        ::Sleep(INFINITE);
    }
}

StopSignalsHeld::~StopSignalsHeld() {
    g_creating.fetch_sub(1);
}

void remove_temp_files_on_stop_signals() {
    ::SetConsoleCtrlHandler(remove_temp_files_and_stop, TRUE);
}

}  // namespace nivaro
