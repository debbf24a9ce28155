// Pseudo-terminals, child processes and waiting, for the link and tools tests.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/link/serial_port.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace nivaro::testing {

// A pseudo-terminal standing in for the instrument: the test writes on the master, the code
// under test opens the slave by its path as it would open a serial device.
class Pty {
  public:
    Pty() {
        int slave = -1;
        char name[256];
        if (openpty(&master_, &slave, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        ::close(slave);
        path_ = name;
    }
    ~Pty() { close_master(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& path() const { return path_; }

    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::write(master_, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                throw std::runtime_error("write to the pseudo-terminal failed");
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // The instrument vanishes.
    void close_master() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    // True while nobody holds the slave open.
    bool slave_closed() const {
        pollfd p{master_, POLLIN, 0};
        ::poll(&p, 1, 0);
        return (p.revents & POLLHUP) != 0;
    }

  private:
    int master_ = -1;
    std::string path_;
};

// The read time-out the link tests give the reader and the port (the instrument's is 0.5 s):
// waits that count read time-outs pass ten times as fast. Only silence lasts a time-out, so
// nothing the tests check depends on it being long.
constexpr int kTestReadTimeoutMs = 50;

// Polls `done` until it holds or `limit` passes; returns its last value.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A child program. Standard output goes to a pipe (first_line reads it), standard error to
// `err_file` when given.
class Child {
  public:
    explicit Child(std::vector<std::string> argv, const std::string& err_file = "") {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        if (!err_file.empty())
            posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, err_file.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        int rc = posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        out_ = out[0];
        if (rc != 0) {
            ::close(out_);
            throw std::runtime_error("cannot start " + argv[0]);
        }
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The first line of standard output, without its line feed.
    std::string first_line() {
        std::string line;
        char c;
        while (::read(out_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    // The rest of standard output (until the child closes it).
    std::string rest_of_output() {
        std::string text;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(out_, buf, sizeof buf)) > 0)
            text.append(buf, static_cast<std::size_t>(n));
        return text;
    }
    void signal(int sig) { ::kill(pid_, sig); }
    // Waits for the end; the exit status, or 128 + signal.
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Like wait(), but gives up (-1) after `limit`.
    int wait_for(std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// Everything a port delivers, read as the reader reads it, until the line fails or half a
// second passes without a byte after the first ones.
inline std::string read_until_quiet(link::SerialPort& port) {
    std::string bytes;
    for (;;) {
        auto r = port.read_line(500);
        if (r.status == link::SerialPort::ReadStatus::Line) bytes += r.bytes;
        if (r.status == link::SerialPort::ReadStatus::Error) break;
        if (r.status == link::SerialPort::ReadStatus::Silence && !bytes.empty()) break;
    }
    return bytes;
}

}  // namespace nivaro::testing
