#include "core/reports/temp_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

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

// The names of a batch, NUL-separated in one block; `end` counts the bytes published.
struct BatchNames {
    int dir_fd = -1;
    std::unique_ptr<char[]> block;
    std::size_t capacity = 0;
    std::atomic<std::size_t> end{0};
};

std::atomic<BatchNames*> g_batch{nullptr};

static_assert(std::atomic<std::size_t>::is_always_lock_free);

extern "C" void remove_temp_files_and_stop(int sig) {
    const int saved_errno = errno;
    for (Slot& s : g_slots)
        if (s.state.load(std::memory_order_acquire) == kInUse) ::unlink(s.path);
    if (const BatchNames* batch = g_batch.load(std::memory_order_acquire)) {
        const std::size_t end = batch->end.load(std::memory_order_acquire);
        // A name already renamed into place is gone: unlinking it fails harmlessly.
        for (std::size_t at = 0; at < end; at += std::strlen(batch->block.get() + at) + 1)
            ::unlinkat(batch->dir_fd, batch->block.get() + at, 0);
    }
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

struct TempFileBatchRegistration::Names : BatchNames {};

TempFileBatchRegistration::TempFileBatchRegistration(const std::string& dir,
                                                     std::size_t max_files) {
    auto names = std::make_unique<Names>();
    names->dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (names->dir_fd < 0) return;
    // A file name has at most NAME_MAX bytes; pages of the block never written stay untouched.
    names->capacity = max_files * (NAME_MAX + 1);
    names->block.reset(new char[names->capacity]);
    BatchNames* expected = nullptr;
    if (!g_batch.compare_exchange_strong(expected, names.get(), std::memory_order_acq_rel)) {
        ::close(names->dir_fd);
        return;
    }
    names_ = names.release();
}

TempFileBatchRegistration::~TempFileBatchRegistration() {
    if (!names_) return;
    {
        // No handler may be reading the names while they go.
        const StopSignalsHeld held;
        g_batch.store(nullptr, std::memory_order_release);
    }
    ::close(names_->dir_fd);
    delete names_;
}

bool TempFileBatchRegistration::add(std::string_view name) {
    if (!names_) return false;
    const std::size_t at = names_->end.load(std::memory_order_relaxed);
    if (name.empty() || name.size() > NAME_MAX || name.find('\0') != std::string_view::npos ||
        at + name.size() + 1 > names_->capacity)
        return false;
    std::memcpy(names_->block.get() + at, name.data(), name.size());
    names_->block[at + name.size()] = '\0';
    names_->end.store(at + name.size() + 1, std::memory_order_release);
    return true;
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
