/*
 * Keeps track of unfinished export files so that a stop signal can delete them, and clears
 * leftovers of earlier runs by their name pattern. Single files take one of the fixed slots, while
 * a batch appends its names to one preallocated block. Both publish in the same order, bytes first
 * and then an atomic store with release, so remove_registered_temp_files, reading with acquire,
 * never sees a half-written name.
 */
#include "core/reports/temp_files.hpp"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/platform/file_system.hpp"
#include "core/reports/temp_file_registry.hpp"

namespace nivaro {

namespace {

// The registry is read by a signal handler: fixed slots, lock-free flags, no allocation.
constexpr int kSlots = 8;
constexpr std::size_t kPathBytes = 4096;
// The longest file name the systems allow (255 bytes on Linux, 255 UTF-16 units on Windows).
constexpr std::size_t kMaxTempNameBytes = 255;

// A slot goes from kFree to kFilling to kInUse and back. The handler skips kFilling, because the
// path is still being copied then.
enum SlotState : int { kFree = 0, kFilling = 1, kInUse = 2 };

struct Slot {
    std::atomic<int> state{kFree};
    char path[kPathBytes];
};

Slot g_slots[kSlots];

// An atomic built on a hidden lock could deadlock if the signal arrived while the interrupted code
// held that lock.
static_assert(std::atomic<int>::is_always_lock_free);

// The names of a batch, NUL-separated in one block; `end` counts the bytes published.
struct BatchNames {
    char dir[kPathBytes];
    std::unique_ptr<char[]> block;
    std::size_t capacity = 0;
    std::atomic<std::size_t> end{0};
};

// One batch at a time: null means none is registered.
std::atomic<BatchNames*> g_batch{nullptr};

static_assert(std::atomic<std::size_t>::is_always_lock_free);

bool all_digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

}  // namespace

// Signal-safe: no allocation, no lock. POSIX unlink, or the system's own delete on Windows.
void remove_registered_temp_files() {
    for (Slot& s : g_slots)
        if (s.state.load(std::memory_order_acquire) == kInUse) remove_temp_file_now(s.path);
    if (const BatchNames* batch = g_batch.load(std::memory_order_acquire)) {
        const std::size_t end = batch->end.load(std::memory_order_acquire);
        // A name already renamed into place is gone: removing it fails harmlessly.
        for (std::size_t at = 0; at < end; at += std::strlen(batch->block.get() + at) + 1)
            remove_temp_file_in_now(batch->dir, batch->block.get() + at);
    }
}

// The number is cut to six digits, so "Nivaro_a.csv" with 1000042 gives ".Nivaro_a.csv.tmp000042".
// is_export_temp_file_name recognises this shape, so the two must change together.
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
    // The shortest match has 8 + 4 + 10 = 22 bytes, as in ".Nivaro_.csv.tmp000042". The length
    // test comes first because the substr calls below rely on it.
    if (name.size() < kStart.size() + 4 + kTail || !name.starts_with(kStart)) return false;
    const std::string_view tail = name.substr(name.size() - kTail);
    if (!tail.starts_with(".tmp") || !all_digits(tail.substr(4))) return false;
    const std::string_view final_name = name.substr(1, name.size() - 1 - kTail);
    return final_name.ends_with(".csv") || final_name.ends_with(".pdf");
}

// A path of 4096 bytes or more, or a ninth file while all eight slots are taken, is left
// unregistered without an error.
TempFileRegistration::TempFileRegistration(const std::string& path) {
    if (path.size() >= kPathBytes) return;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        // The exchange lets just one thread claim a free slot, so two registrations cannot write
        // the same path.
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
    if (dir.size() >= kPathBytes) return;
    auto names = std::make_unique<Names>();
    std::memcpy(names->dir, dir.c_str(), dir.size() + 1);
    // Pages of the block never written stay untouched.
    names->capacity = max_files * (kMaxTempNameBytes + 1);
    // Sized once at 256 bytes per file, so 100 files reserve 25600 bytes. The block never grows or
    // moves, since a handler may be walking it.
    names->block.reset(new char[names->capacity]);
    BatchNames* expected = nullptr;
    // If another batch is already registered, these names are freed again and add returns false.
    if (!g_batch.compare_exchange_strong(expected, names.get(), std::memory_order_acq_rel)) return;
    names_ = names.release();
}

TempFileBatchRegistration::~TempFileBatchRegistration() {
    if (!names_) return;
    {
        // No handler may be reading the names while they go.
        const StopSignalsHeld held;
        g_batch.store(nullptr, std::memory_order_release);
    }
    delete names_;
}

// Calls for one batch must not overlap: each reads end, writes behind it and then moves it.
bool TempFileBatchRegistration::add(std::string_view name) {
    if (!names_) return false;
    const std::size_t at = names_->end.load(std::memory_order_relaxed);
    // An embedded NUL would split the name in two when the handler walks the block with strlen.
    if (name.empty() || name.size() > kMaxTempNameBytes ||
        name.find('\0') != std::string_view::npos || at + name.size() + 1 > names_->capacity)
        return false;
    std::memcpy(names_->block.get() + at, name.data(), name.size());
    names_->block[at + name.size()] = '\0';
    // Moving end last publishes the name whole: adding "ab" to an empty block sets it to 3, the
    // NUL included.
    names_->end.store(at + name.size() + 1, std::memory_order_release);
    return true;
}

std::vector<std::string> remove_stale_temp_files(const std::string& dir,
                                                 std::chrono::seconds min_age) {
    std::vector<std::string> removed;
    for (const std::string& name : platform::old_own_files(dir, min_age)) {
        if (!is_export_temp_file_name(name)) continue;
        // A file that cannot be deleted is skipped and does not appear in the returned list.
        if (platform::remove_file(dir + "/" + name) == 0) removed.push_back(name);
    }
    return removed;
}

}  // namespace nivaro
