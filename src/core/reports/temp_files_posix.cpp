// The stop signals remove the temporary files being written, then end the program.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/reports/temp_file_registry.hpp"
#include "core/reports/temp_files.hpp"

namespace nivaro {

namespace {

extern "C" void remove_temp_files_and_stop(int sig) {
    const int saved_errno = errno;
    remove_registered_temp_files();
    // SA_RESETHAND restored the default action: the signal, delivered again once this handler
    // returns, ends the program as it would have without the handler.
    ::raise(sig);
    errno = saved_errno;
}

}  // namespace

void remove_temp_file_now(const char* path) {
    ::unlink(path);
}

void remove_temp_file_in_now(const char* dir, const char* name) {
    // Joined on the stack: a handler may not allocate.
    char path[8192];
    const std::size_t dir_len = std::strlen(dir), name_len = std::strlen(name);
    if (dir_len + 1 + name_len + 1 > sizeof path) return;
    std::memcpy(path, dir, dir_len);
    path[dir_len] = '/';
    std::memcpy(path + dir_len + 1, name, name_len + 1);
    ::unlink(path);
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

}  // namespace nivaro
