#include "core/reports/temp_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace nivaro {

namespace {

// The registry is read by a signal handler: fixed slots, lock-free flags, no allocation.
constexpr int kSlots = 8;
constexpr std::size_t kPathBytes = 4096;

enum SlotState : int { kFree = 0, kFilling = 1, kInUse = 2 };

struct Slot {
    std::atomic<int> state{kFree};
    char path[kPathBytes];
};

Slot g_slots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void remove_temp_files_and_stop(int sig) {
    const int saved_errno = errno;
    for (Slot& s : g_slots)
        if (s.state.load(std::memory_order_acquire) == kInUse) ::unlink(s.path);
    // SA_RESETHAND restored the default action: the signal, delivered again once this handler
    // returns, ends the program as it would have without the handler.
    ::raise(sig);
    errno = saved_errno;
}

bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

}  // namespace

std::string temp_file_name(std::string_view final_name, unsigned number) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06u", number % 1000000);
    std::string name(".");
    name += final_name;
    name += ".tmp";
    name += digits;
    return name;
}

bool is_export_temp_file_name(std::string_view name) {
    constexpr std::string_view kStart = ".Nivaro_";
    constexpr std::size_t kTail = 4 + 6;  // ".tmp" and six digits
    if (name.size() < kStart.size() + 4 + kTail || !name.starts_with(kStart)) return false;
    const std::string_view tail = name.substr(name.size() - kTail);
    if (!tail.starts_with(".tmp") || !all_digits(tail.substr(4))) return false;
    const std::string_view final_name = name.substr(1, name.size() - 1 - kTail);
    return final_name.ends_with(".csv") || final_name.ends_with(".pdf");
}

TempFileRegistration::TempFileRegistration(const std::string& path) {
    if (path.size() >= kPathBytes) return;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!g_slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
        g_slots[i].state.store(kInUse, std::memory_order_release);
        slot_ = i;
        return;
    }
}

TempFileRegistration::~TempFileRegistration() {
    if (slot_ >= 0) g_slots[slot_].state.store(kFree, std::memory_order_release);
}

StopSignalsHeld::StopSignalsHeld() {
    sigset_t stop;
    stop_signal_set(stop);
    ::pthread_sigmask(SIG_BLOCK, &stop, &previous_);
}

StopSignalsHeld::~StopSignalsHeld() {
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void stop_signal_set(sigset_t& set) {
    sigemptyset(&set);
    for (int sig : kStopSignals) sigaddset(&set, sig);
}

void remove_temp_files_on_stop_signals() {
    for (int sig : kStopSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = remove_temp_files_and_stop;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        ::sigaction(sig, &sa, nullptr);
    }
}

std::vector<std::string> remove_stale_temp_files(const std::string& dir,
                                                 std::chrono::seconds min_age) {
    std::vector<std::string> removed;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return removed;
    const int dfd = ::dirfd(d);
    const std::time_t now = std::time(nullptr);
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (!is_export_temp_file_name(name)) continue;
        struct stat st;
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (now - st.st_mtime < static_cast<std::time_t>(min_age.count())) continue;
        if (::unlinkat(dfd, e->d_name, 0) == 0) removed.emplace_back(name);
    }
    ::closedir(d);
    return removed;
}

}  // namespace nivaro
