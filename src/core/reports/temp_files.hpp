// The writer's temporary files: "." + final name + ".tmp" + six digits, beside the final file.
// An interrupted program must not leave them behind: the stop signals remove the ones being
// written, and a later export cleans stale ones of an earlier run from its folder.
#pragma once

#ifndef _WIN32
#include <signal.h>
#endif

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace nivaro {

// The temporary name of `final_name` with `number` (0 to 999999) as its six digits.
std::string temp_file_name(std::string_view final_name, unsigned number);

// True for a temporary name of an exported file: ".Nivaro_" ... ".csv" or ".pdf", then ".tmp"
// and exactly six digits.
bool is_export_temp_file_name(std::string_view name);

// While it lives, the temporary file at `path` is removed when SIGINT or SIGTERM ends the
// program (once remove_temp_files_on_stop_signals() has run). At most a few files are written
// at once; beyond that, or for a very long path, a file is simply not registered.
class TempFileRegistration {
  public:
    explicit TempFileRegistration(const std::string& path);
    ~TempFileRegistration();
    TempFileRegistration(const TempFileRegistration&) = delete;
    TempFileRegistration& operator=(const TempFileRegistration&) = delete;

  private:
    int slot_ = -1;
};

// The temporary files of a batch of exports into one folder, any number of them: while it lives,
// each name added is removed from the folder when a stop signal ends the program (once
// remove_temp_files_on_stop_signals() has run). The room for the names is taken up front, so
// the signal handler reads memory that never moves. One batch at a time; a second one, while
// the first lives, registers nothing.
class TempFileBatchRegistration {
  public:
    // Room for `max_files` names in the folder `dir`.
    TempFileBatchRegistration(const std::string& dir, std::size_t max_files);
    ~TempFileBatchRegistration();
    TempFileBatchRegistration(const TempFileBatchRegistration&) = delete;
    TempFileBatchRegistration& operator=(const TempFileBatchRegistration&) = delete;

    // False, with nothing registered, when the batch is full or not registered at all.
    bool add(std::string_view name);

  private:
    struct Names;
    Names* names_ = nullptr;
};

#ifndef _WIN32
// The signals that stop a run: Ctrl-C, SIGTERM, a closed terminal (SIGHUP) and Ctrl-\ (SIGQUIT).
// (On Windows: the console's Ctrl-C, Ctrl-Break and close events.)
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// `set` holds exactly the stop signals.
void stop_signal_set(sigset_t& set);
#endif

// Holds the stop signals back in this thread while it lives; one that came meanwhile arrives
// when it ends (on Windows, the console's stop handler waits for it). Creating a temporary file and
// registering it happen under one, so a signal can never find the file created but not yet
// registered (a slow open() is when it would).
class StopSignalsHeld {
  public:
    StopSignalsHeld();
    ~StopSignalsHeld();
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

  private:
#ifndef _WIN32
    sigset_t previous_{};
#endif
};

// Installs handlers for the stop signals that remove the registered temporary files and then
// end the program as the signal would have. A signal the program was started ignoring stays
// ignored.
void remove_temp_files_on_stop_signals();

inline constexpr std::chrono::minutes kStaleTempFileAge{10};

// Removes the temporary files of exports (is_export_temp_file_name) from `dir` that are regular
// files of this user, unchanged for at least `min_age`: left by a run that was killed. Returns
// the names removed.
std::vector<std::string> remove_stale_temp_files(const std::string& dir,
                                                 std::chrono::seconds min_age = kStaleTempFileAge);

}  // namespace nivaro
