#include <signal.h>

#include <ctime>

#include "core/cli/stop_signals.hpp"
#include "core/reports/temp_files.hpp"

namespace nivaro::cli {

// Blocked in every thread (the reader thread inherits the mask) and taken synchronously.
struct StopSignals::State {
    sigset_t set{};
    sigset_t old{};
};

StopSignals::StopSignals() : state_(std::make_unique<State>()) {
    stop_signal_set(state_->set);
    pthread_sigmask(SIG_BLOCK, &state_->set, &state_->old);
}

StopSignals::~StopSignals() {
    // Forget a signal that came too late to matter, then restore the mask.
    timespec zero{0, 0};
    while (sigtimedwait(&state_->set, nullptr, &zero) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &state_->old, nullptr);
}

bool StopSignals::wait(int ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    return sigtimedwait(&state_->set, nullptr, &t) > 0;
}

}  // namespace nivaro::cli
