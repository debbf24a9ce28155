#include "core/link/capture_writer.hpp"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "core/link/link_journal.hpp"
#include "core/platform/file_system.hpp"
#include "core/platform/path_text.hpp"
#include "core/reports/file_writer.hpp"

namespace nivaro::link {

namespace fs = std::filesystem;

// Shared by a CaptureFile and the writer thread. The fields under "writer thread" are touched
// by that thread alone (or by the caller once the thread has ended).
struct CaptureFile::State {
    std::shared_ptr<CaptureWriter::Core> core;
    CaptureEvents events;

    mutable std::mutex status_mutex;
    CaptureStatus status;

    // writer thread
    int fd = -1;
    int journal_fd = -1;               // -1 until the first byte, or when it could not be made
    bool journal_made = false;         // the journal was tried
    std::uint64_t written = 0;         // bytes in the file
    std::vector<std::string> folders;  // create on the first byte when fd < 0
    std::string file_name;
    bool closed = false;  // a closed capture makes no file for later bytes
    // How the connection ended, written at the close ("end" after all bytes when not told).
    std::optional<JournalEntry> ending;

    bool overflowed = false;  // guarded by the core's mutex
};

struct CaptureWriter::Core {
    enum class Kind { Bytes, Sync, Close, Fail, Event, Ending };
    struct Command {
        Kind kind;
        std::shared_ptr<CaptureFile::State> file;
        std::string bytes;
        std::uint64_t at = 0;  // Ending: the bytes the datasets were made of
    };

    std::mutex mutex;
    std::condition_variable wake;     // work queued, or stopping
    std::condition_variable drained;  // the queue ran empty
    std::deque<Command> queue;
    std::size_t queued_bytes = 0;  // queued and in the batch being written
    bool busy = false;             // the thread is handling commands it took off the queue
    bool stopping = false;
    bool stopped = false;  // the thread has ended: callers handle their commands themselves
    std::thread thread;

    void push(Command c);
    void run();
    static void handle(Command& c);
};

namespace {

std::string cannot_write(int err) {
    return "cannot write: " + platform::error_text(err);
}

// "name.txt", "name-2.txt", "name-3.txt", ...
std::string numbered(const std::string& name, int n) {
    if (n == 1) return name;
    const std::size_t dot = name.rfind('.');
    const std::size_t at = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, at) + "-" + std::to_string(n) + name.substr(at);
}

// The first failure stops the file and is told once; later ones change nothing.
void fail(CaptureFile::State& f, const std::string& reason) {
    std::string path;
    {
        std::lock_guard<std::mutex> g(f.status_mutex);
        if (f.status.failed) return;
        f.status.failed = true;
        f.status.reason = reason;
        path = f.status.path;
    }
    if (f.fd >= 0) {
        platform::close_file(f.fd);
        f.fd = -1;
    }
    // The journal stays without "end": a replay knows the capture stopped short.
    if (f.journal_fd >= 0) {
        platform::sync_file_data(f.journal_fd);
        platform::close_file(f.journal_fd);
        f.journal_fd = -1;
    }
    if (f.events.on_failed) {
        try {
            f.events.on_failed(path, reason);
        } catch (...) {
        }
    }
}

void created(CaptureFile::State& f, const std::string& path) {
    {
        std::lock_guard<std::mutex> g(f.status_mutex);
        f.status.path = path;
    }
    if (f.events.on_created) {
        try {
            f.events.on_created(path);
        } catch (...) {
        }
    }
}

void start_journal(CaptureFile::State& f) {
    int err = 0;
    if (f.journal_fd >= 0 && !write_all(f.journal_fd, std::string(kJournalFirstLine), err)) {
        platform::close_file(f.journal_fd);
        f.journal_fd = -1;
    }
}

// The journal of a file the caller made, beside it (an old one of that name is replaced,
// as the file was; a link there is replaced, not followed).
void make_journal_beside(CaptureFile::State& f) {
    f.journal_made = true;
    std::string path;
    {
        std::lock_guard<std::mutex> g(f.status_mutex);
        path = f.status.path;
    }
    const std::string journal = journal_path(path);
    platform::remove_file(journal);
    int err = 0;
    f.journal_fd = platform::create_new_file(journal, err);
    start_journal(f);
}

void record(CaptureFile::State& f, LinkEvent event, std::uint64_t at) {
    if (f.journal_fd < 0) return;
    int err = 0;
    if (!write_all(f.journal_fd, journal_line(event, at), err)) {
        platform::close_file(f.journal_fd);
        f.journal_fd = -1;
    }
}

// The first byte arrived: the file is made in the first folder that takes it.
bool create_file(CaptureFile::State& f) {
    std::string reason = "no folder to save in";
    for (const std::string& folder : f.folders) {
        if (const std::string why = ensure_directory(folder); !why.empty()) {
            reason = "cannot create the folder " + folder + ": " + why;
            continue;
        }
        for (int n = 1; n <= 1000; ++n) {
            const std::string path = platform::text_of(platform::path_of(folder) /
                                                       platform::path_of(numbered(f.file_name, n)));
            // The journal first: a name whose journal exists is taken too.
            int err = 0;
            const int jfd = platform::create_new_file(journal_path(path), err);
            if (jfd < 0 && err == EEXIST) continue;
            const int fd = platform::create_new_file(path, err);
            if (fd >= 0) {
                f.fd = fd;
                f.journal_fd = jfd;
                f.journal_made = true;
                start_journal(f);
                sync_directory(folder);
                created(f, path);
                return true;
            }
            if (jfd >= 0) {
                platform::close_file(jfd);
                platform::remove_file(journal_path(path));
            }
            if (err != EEXIST) {
                reason = "cannot create " + path + ": " + platform::error_text(err);
                break;
            }
        }
    }
    fail(f, reason);
    return false;
}

}  // namespace

void CaptureWriter::Core::handle(Command& c) {
    CaptureFile::State& f = *c.file;
    bool failed;
    {
        std::lock_guard<std::mutex> g(f.status_mutex);
        failed = f.status.failed;
    }
    switch (c.kind) {
        case Kind::Bytes: {
            if (failed || c.bytes.empty()) return;
            if (f.fd < 0 && (f.closed || !create_file(f))) return;
            if (!f.journal_made) make_journal_beside(f);
            int err = 0;
            if (!write_all(f.fd, c.bytes, err)) {
                fail(f, cannot_write(err));
                return;
            }
            f.written += c.bytes.size();
            return;
        }
        case Kind::Event:
            // Before the first byte there is nothing an event could follow.
            if (!failed && f.fd >= 0) record(f, static_cast<LinkEvent>(c.bytes.at(0)), f.written);
            return;
        case Kind::Ending:
            f.ending = JournalEntry{static_cast<LinkEvent>(c.bytes.at(0)), c.at};
            return;
        case Kind::Sync:
            if (!failed && f.fd >= 0) {
                if (const int err = platform::sync_file_data(f.fd); err != 0)
                    fail(f, cannot_write(err));
            }
            if (f.journal_fd >= 0) platform::sync_file_data(f.journal_fd);
            return;
        case Kind::Close:
            f.closed = true;  // a file that had no byte stays uncreated
            if (f.fd < 0) return;
            if (!failed) {
                if (const int err = platform::sync_file(f.fd); err != 0) fail(f, cannot_write(err));
            }
            if (f.fd >= 0) {
                if (const int err = platform::close_file(f.fd); err != 0 && !failed)
                    fail(f, cannot_write(err));
            }
            f.fd = -1;
            // A failure above closed the journal without "end": only a capture whose bytes
            // all reached the disk ends as asked.
            if (f.journal_fd >= 0) {
                if (!failed) {
                    const JournalEntry e =
                        f.ending.value_or(JournalEntry{LinkEvent::End, f.written});
                    record(f, e.event, e.at);
                }
                if (f.journal_fd >= 0) {
                    platform::sync_file(f.journal_fd);
                    platform::close_file(f.journal_fd);
                    f.journal_fd = -1;
                }
            }
            return;
        case Kind::Fail:
            fail(f, c.bytes);
            return;
    }
}

void CaptureWriter::Core::push(Command c) {
    std::unique_lock<std::mutex> lock(mutex);
    if (stopped) {
        // The writer is gone (the program is closing): the caller writes it itself.
        lock.unlock();
        handle(c);
        return;
    }
    if (c.kind == Kind::Bytes) {
        if (c.file->overflowed) return;
        if (queued_bytes + c.bytes.size() > kMaxQueuedBytes) {
            // The writer thread tells it, in order with the rest of this file's commands.
            c.file->overflowed = true;
            c.kind = Kind::Fail;
            c.bytes = "the disk does not keep up with the download";
            queue.push_back(std::move(c));
            wake.notify_one();
            return;
        }
        queued_bytes += c.bytes.size();
        // Consecutive pieces of one file travel as one write.
        if (!queue.empty() && queue.back().kind == Kind::Bytes && queue.back().file == c.file) {
            queue.back().bytes += c.bytes;
            return;
        }
    }
    queue.push_back(std::move(c));
    wake.notify_one();
}

void CaptureWriter::Core::run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return stopping || !queue.empty(); });
        if (queue.empty()) break;  // stopping, and nothing left
        std::deque<Command> batch;
        batch.swap(queue);
        // The batch's bytes stay counted until they are written: the bound holds for all
        // unwritten data, not only for what waits behind it.
        std::size_t batch_bytes = 0;
        for (const Command& c : batch)
            if (c.kind == Kind::Bytes) batch_bytes += c.bytes.size();
        busy = true;
        lock.unlock();
        for (Command& c : batch) handle(c);
        batch.clear();  // the last owners of closed files may go here
        lock.lock();
        queued_bytes -= batch_bytes;
        busy = false;
        if (queue.empty()) drained.notify_all();
    }
    stopped = true;
    drained.notify_all();
}

CaptureFile::CaptureFile(std::shared_ptr<State> state) : state_(std::move(state)) {}

CaptureFile::~CaptureFile() {
    close();
}

void CaptureFile::close() {
    state_->core->push({CaptureWriter::Core::Kind::Close, state_, {}});
}

void CaptureFile::write(std::string_view bytes) {
    if (bytes.empty()) return;
    state_->core->push({CaptureWriter::Core::Kind::Bytes, state_, std::string(bytes)});
}

void CaptureFile::link_event(LinkEvent event) {
    state_->core->push(
        {CaptureWriter::Core::Kind::Event, state_, std::string(1, static_cast<char>(event))});
}

void CaptureFile::connection_ended(LinkEvent how, std::uint64_t at) {
    state_->core->push(
        {CaptureWriter::Core::Kind::Ending, state_, std::string(1, static_cast<char>(how)), at});
}

void CaptureFile::dataset_closed() {
    state_->core->push({CaptureWriter::Core::Kind::Sync, state_, {}});
}

CaptureStatus CaptureFile::status() const {
    std::lock_guard<std::mutex> g(state_->status_mutex);
    return state_->status;
}

CaptureWriter::CaptureWriter() : core_(std::make_shared<Core>()) {
    core_->thread = std::thread([core = core_.get()] { core->run(); });
}

CaptureWriter::~CaptureWriter() {
    {
        std::lock_guard<std::mutex> g(core_->mutex);
        core_->stopping = true;
    }
    core_->wake.notify_all();
    core_->thread.join();
}

std::shared_ptr<CaptureFile> CaptureWriter::create_on_first_byte(std::vector<std::string> folders,
                                                                 std::string file_name,
                                                                 CaptureEvents events) {
    auto state = std::make_shared<CaptureFile::State>();
    state->core = core_;
    state->events = std::move(events);
    state->folders = std::move(folders);
    state->file_name = std::move(file_name);
    return std::make_shared<CaptureFile>(std::move(state));
}

std::shared_ptr<CaptureFile> CaptureWriter::adopt(int fd, std::string path, CaptureEvents events) {
    auto state = std::make_shared<CaptureFile::State>();
    state->core = core_;
    state->events = std::move(events);
    state->fd = fd;
    state->status.path = std::move(path);
    return std::make_shared<CaptureFile>(std::move(state));
}

void CaptureWriter::drain() {
    std::unique_lock<std::mutex> lock(core_->mutex);
    core_->drained.wait(lock,
                        [&] { return core_->stopped || (core_->queue.empty() && !core_->busy); });
}

}  // namespace nivaro::link
