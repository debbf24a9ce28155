// Ctrl-C (and SIGTERM, or closing the console on Windows) ends a download: while a
// StopSignals lives they do not end the program but are taken by the waiting thread.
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
