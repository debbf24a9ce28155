// The stop signals (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT; on Windows Ctrl-C, Ctrl-Break and closing
// the console) end a download: while a StopSignals lives they do not end the program but are
// taken by the waiting thread (POSIX: blocked in every thread, the reader thread inherits the
// mask).
#pragma once

#include <memory>

namespace nivaro::cli {

class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Waits up to `ms`; true when a stop came.
    bool wait(int ms);

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace nivaro::cli
