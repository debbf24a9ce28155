#include "core/link/capture_writer.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>

#include "core/link/link_journal.hpp"
#include "core/link/worker_queue.hpp"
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
    std::uint64_t id = 0;

    mutable std::mutex status_mutex;
    CaptureStatus status;

    std::atomic<std::uint64_t> held{0};  // bytes received and not in the file yet

    // writer thread
    int fd = -1;
    int journal_fd = -1;               // -1 until the first byte, or when it could not be made
    bool journal_made = false;         // the journal was tried
    std::uint64_t written = 0;         // bytes in the file
    std::uint64_t synced = 0;          // bytes of the file on the disk
    std::string journal_unwritten;     // journal lines the disk refused so far
    std::vector<std::string> folders;  // create on the first byte when fd < 0
    std::string file_name;
    bool own_name = false;   // the writer named and made the file (not the caller)
    bool closed = false;     // a closed capture makes no file for later bytes
    bool ended = false;      // the file is flushed and closed, "end" is in the journal
    bool gap_first = false;  // held bytes were given up before the file could be made
    // How the connection ended, written at the close ("end" after all bytes when not told).
    std::optional<JournalEntry> ending;
    std::uint64_t stuck_pass = 0;  // the pass in which the disk refused this file's bytes
};

struct CaptureWriter::Core {
    enum class Kind { Bytes, Lost, Sync, Close, Event, Ending, Journal, SaveAs };
    struct Command {
        Kind kind;
        std::shared_ptr<CaptureFile::State> file;
        std::string bytes;  // Bytes: the bytes; Event: the event; SaveAs: the path
        // Lost: the bytes given up here; Ending: the bytes the datasets were made of
        std::uint64_t count = 0;
        std::shared_ptr<std::promise<std::string>> answer;  // SaveAs
    };

    explicit Core(std::size_t max_held);

    const std::size_t max_held;
    std::size_t queued_bytes = 0;  // held: queued, and in the batch being written (queue's lock)
    // The writer thread's pass: the bytes it took, those it keeps, and whether a capture was
    // saved elsewhere (its held bytes go there next).
    std::size_t batch_bytes = 0;
    std::size_t kept_bytes = 0;
    bool again = false;
    WorkerQueue<Command> worker;

    mutable std::mutex files_mutex;
    std::uint64_t next_id = 1;
    std::vector<std::weak_ptr<CaptureFile::State>> files;

    void push(Command c);
    void give_up_oldest(std::deque<Command>& queue, std::size_t excess, Command& incoming);
    // One command of pass `pass`: false keeps it for the next try.
    bool handle_in_pass(Command& c, std::uint64_t pass);
    // True when done; false when the disk refused it (the command then holds what is left).
    static bool handle(Command& c);
};

namespace {

// How long the disk is left alone after it refused bytes.
constexpr std::chrono::seconds kRetryInterval{2};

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

std::string folder_of(const std::string& path) {
    const fs::path p = platform::path_of(path);
    return p.has_parent_path() ? platform::text_of(p.parent_path()) : std::string(".");
}

CaptureStatus status_of(const CaptureFile::State& f) {
    std::lock_guard<std::mutex> g(f.status_mutex);
    CaptureStatus s = f.status;
    s.held_bytes = f.held.load();
    return s;
}

void tell_held(CaptureFile::State& f) {
    if (!f.events.on_held) return;
    try {
        f.events.on_held(status_of(f));
    } catch (...) {
    }
}

// The disk refused bytes: they stay held, told when it starts.
void hold(CaptureFile::State& f, const std::string& reason) {
    {
        std::lock_guard<std::mutex> g(f.status_mutex);
        if (f.status.held_reason == reason) return;
        f.status.held_reason = reason;
    }
    tell_held(f);
}

// The disk took what it refused before.
void unhold(CaptureFile::State& f) {
    {
        std::lock_guard<std::mutex> g(f.status_mutex);
        if (f.status.held_reason.empty()) return;
        f.status.held_reason.clear();
    }
    tell_held(f);
}

// The first failure stops the file and is told once; later ones change nothing.
void fail(CaptureFile::State& f, const std::string& reason) {
    std::string path;
    {
        std::lock_guard<std::mutex> g(f.status_mutex);
        if (f.status.failed) return;
        f.status.failed = true;
        f.status.reason = reason;
        f.status.held_reason.clear();
        path = f.status.path;
    }
    if (f.fd >= 0) {
        platform::close_file(f.fd);
        f.fd = -1;
    }
    // The journal stays without "end": a replay knows the capture stopped short.
    if (f.journal_fd >= 0) {
        int ignored = 0;
        platform::write_all(f.journal_fd, f.journal_unwritten, ignored);
        platform::sync_file_data(f.journal_fd);
        platform::close_file(f.journal_fd);
        f.journal_fd = -1;
    }
    f.journal_unwritten.clear();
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
        f.status.folder = folder_of(path);
    }
    if (f.events.on_created) {
        try {
            f.events.on_created(path);
        } catch (...) {
        }
    }
}

// Writes the journal lines the disk has not taken yet. False when it refused some.
bool flush_journal(CaptureFile::State& f) {
    if (f.journal_fd < 0) {
        f.journal_unwritten.clear();
        return true;
    }
    int err = 0;
    const std::size_t n = platform::write_prefix(f.journal_fd, f.journal_unwritten, err);
    f.journal_unwritten.erase(0, n);
    if (f.journal_unwritten.empty()) return true;
    hold(f, cannot_write(err));
    return false;
}

void start_journal(CaptureFile::State& f) {
    if (f.journal_fd >= 0) f.journal_unwritten.insert(0, kJournalFirstLine);
    flush_journal(f);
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

// A capture into a pipe or a device has nothing to flush (EINVAL).
int flush_error(int err) {
    return err == EINVAL ? 0 : err;
}

// The bytes in the file reach the disk before anything that counts them: a journal line.
bool make_durable(CaptureFile::State& f) {
    if (f.fd < 0 || f.synced == f.written) return true;
    if (const int err = flush_error(platform::sync_file_data(f.fd)); err != 0) {
        fail(f, cannot_write(err));
        return false;
    }
    f.synced = f.written;
    return true;
}

// An event after `at` bytes, once the bytes written so far are on the disk. False when the disk
// refused the journal line (it is held and written before anything else of this file).
bool record(CaptureFile::State& f, LinkEvent event, std::uint64_t at) {
    if (f.journal_fd < 0 || !make_durable(f)) return true;
    f.journal_unwritten += journal_line(event, at);
    return flush_journal(f);
}

void add_lost(CaptureFile::State& f, std::uint64_t bytes) {
    {
        std::lock_guard<std::mutex> g(f.status_mutex);
        f.status.lost_bytes += bytes;
    }
    tell_held(f);
}

void end_journal(CaptureFile::State& f) {
    if (f.journal_fd < 0) return;
    platform::sync_file(f.journal_fd);
    platform::close_file(f.journal_fd);
    f.journal_fd = -1;
    unhold(f);
}

enum class Creation { Made, Held, Failed };

bool is_full_disk(int err) {
#ifdef EDQUOT
    if (err == EDQUOT) return true;
#endif
    return err == ENOSPC;
}

// The capture file `path` and its journal, neither of which may exist yet.
int create_pair(const std::string& path, int& journal_fd, int& err) {
    journal_fd = platform::create_new_file(journal_path(path), err);
    if (journal_fd < 0 && err == EEXIST) return -1;
    const int fd = platform::create_new_file(path, err);
    if (fd < 0 && journal_fd >= 0) {
        platform::close_file(journal_fd);
        platform::remove_file(journal_path(path));
        journal_fd = -1;
    }
    return fd;
}

// The first byte arrived: the file is made in the first folder that takes it. A full disk
// holds the bytes until it takes them.
Creation create_file(CaptureFile::State& f) {
    std::string reason = "no folder to save in";
    bool full = false;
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
            int jfd = -1;
            const int fd = create_pair(path, jfd, err);
            if (fd >= 0) {
                f.fd = fd;
                f.journal_fd = jfd;
                f.journal_made = true;
                start_journal(f);
                sync_directory(folder);
                created(f, path);
                return Creation::Made;
            }
            if (err != EEXIST) {
                reason = "cannot create " + path + ": " + platform::error_text(err);
                full = full || is_full_disk(err);
                break;
            }
        }
    }
    if (full) {
        {
            std::lock_guard<std::mutex> g(f.status_mutex);
            f.status.folder = f.folders.empty() ? std::string() : f.folders.front();
        }
        hold(f, reason);
        return Creation::Held;
    }
    fail(f, reason);
    return Creation::Failed;
}

std::string read_whole(const std::string& path, std::uint64_t limit, bool& ok) {
    std::ifstream in(platform::os_path_of(path), std::ios::binary);
    std::string text;
    ok = static_cast<bool>(in);
    if (!ok) return text;
    char chunk[65536];
    while (text.size() < limit && (in.read(chunk, sizeof chunk) || in.gcount() > 0))
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (text.size() > limit) text.resize(static_cast<std::size_t>(limit));
    ok = text.size() == limit || limit == UINT64_MAX;
    return text;
}

// Save as: the file and its journal at `path`, with what was saved so far; the capture goes
// on there. Empty or why not.
std::string move_capture(CaptureFile::State& f, const std::string& path) {
    std::string old_path;
    {
        std::lock_guard<std::mutex> g(f.status_mutex);
        if (f.status.failed) return "the capture stopped: " + f.status.reason;
        old_path = f.status.path;
    }
    if (f.ended) return "the capture is saved already";
    bool ok = true;
    const std::string saved = f.fd >= 0 ? read_whole(old_path, f.written, ok) : std::string();
    if (!ok) return "cannot read " + old_path;
    // A capture whose journal could not be made gets none: a journal must miss no event.
    const bool with_journal = f.fd < 0 || f.journal_fd >= 0;
    std::string journal;
    if (f.fd < 0)
        journal = kJournalFirstLine;
    else if (with_journal)
        journal = read_whole(journal_path(old_path), UINT64_MAX, ok);
    if (!ok) return "cannot read " + journal_path(old_path);
    journal += f.journal_unwritten;

    int err = 0;
    int jfd = -1;
    const int fd = create_pair(path, jfd, err);
    if (fd < 0) {
        if (err == EEXIST) return path + " exists already";
        return "cannot create " + path + ": " + platform::error_text(err);
    }
    if (with_journal && jfd < 0) {
        platform::close_file(fd);
        platform::remove_file(path);
        return "cannot create " + journal_path(path) + ": " + platform::error_text(err);
    }
    if (!with_journal && jfd >= 0) {
        platform::close_file(jfd);
        platform::remove_file(journal_path(path));
        jfd = -1;
    }
    // The bytes on the disk before the journal that counts them.
    if (!platform::write_all(fd, saved, err) || (err = platform::sync_file_data(fd)) != 0 ||
        (jfd >= 0 &&
         (!platform::write_all(jfd, journal, err) || (err = platform::sync_file_data(jfd)) != 0))) {
        platform::close_file(fd);
        if (jfd >= 0) platform::close_file(jfd);
        platform::remove_file(path);
        platform::remove_file(journal_path(path));
        return "cannot write " + path + ": " + platform::error_text(err);
    }
    sync_directory(folder_of(path));
    if (f.fd >= 0) {
        platform::close_file(f.fd);
        if (f.journal_fd >= 0) platform::close_file(f.journal_fd);
        // The unfinished copy the writer named is all in the new file now.
        if (f.own_name) {
            platform::remove_file(old_path);
            platform::remove_file(journal_path(old_path));
        }
    }
    f.fd = fd;
    f.journal_fd = jfd;
    f.journal_made = true;
    f.journal_unwritten.clear();
    f.synced = f.written;
    f.own_name = false;
    created(f, path);
    unhold(f);
    return {};
}

}  // namespace

bool CaptureWriter::Core::handle(Command& c) {
    CaptureFile::State& f = *c.file;
    bool failed;
    {
        std::lock_guard<std::mutex> g(f.status_mutex);
        failed = f.status.failed;
    }
    if (failed && c.kind != Kind::SaveAs) {
        if (c.kind == Kind::Bytes) f.held -= c.bytes.size();
        return true;
    }
    // Journal lines the disk refused go first.
    if (!f.journal_unwritten.empty() && c.kind != Kind::SaveAs && !flush_journal(f)) return false;
    switch (c.kind) {
        case Kind::Bytes: {
            if (c.bytes.empty()) return true;
            if (f.fd < 0 && f.closed) {
                f.held -= c.bytes.size();
                return true;
            }
            if (f.fd < 0) {
                const Creation made = create_file(f);
                if (made == Creation::Held) return false;
                if (made == Creation::Failed) {
                    f.held -= c.bytes.size();
                    return true;
                }
            }
            if (!f.journal_made) make_journal_beside(f);
            if (f.gap_first) {
                f.gap_first = false;
                if (!record(f, LinkEvent::Outage, f.written)) return false;
            }
            int err = 0;
            const std::size_t n = platform::write_prefix(f.fd, c.bytes, err);
            f.written += n;
            f.held -= n;
            c.bytes.erase(0, n);
            if (!c.bytes.empty()) {
                hold(f, cannot_write(err));
                return false;
            }
            unhold(f);
            return true;
        }
        case Kind::Lost:
            add_lost(f, c.count);
            // A gap in the bytes, as the link's outage leaves one.
            if (f.fd < 0) {
                f.gap_first = !f.closed;
                return true;
            }
            if (record(f, LinkEvent::Outage, f.written)) return true;
            c.kind = Kind::Journal;  // the line is held: not recorded twice
            return false;
        case Kind::Event:
            // Before the first byte there is nothing an event could follow.
            if (f.fd < 0) return true;
            if (record(f, static_cast<LinkEvent>(c.bytes.at(0)), f.written)) return true;
            c.kind = Kind::Journal;
            return false;
        case Kind::Ending:
            f.ending = JournalEntry{static_cast<LinkEvent>(c.bytes.at(0)), c.count};
            return true;
        case Kind::Journal:
            // Flushed above; a capture that ended closes its journal now.
            if (f.ended) end_journal(f);
            return true;
        case Kind::Sync:
            if (!make_durable(f)) return true;
            if (f.journal_fd >= 0) platform::sync_file_data(f.journal_fd);
            return true;
        case Kind::Close:
            f.closed = true;  // a file that had no byte stays uncreated
            if (f.fd < 0) return true;
            if (const int err = flush_error(platform::sync_file(f.fd)); err != 0) {
                fail(f, cannot_write(err));
                return true;
            }
            if (const int err = platform::close_file(f.fd); err != 0) {
                f.fd = -1;
                fail(f, cannot_write(err));
                return true;
            }
            f.fd = -1;
            f.synced = f.written;
            f.ended = true;
            // Only a capture whose bytes all reached the disk ends as asked.
            if (f.journal_fd >= 0) {
                const JournalEntry e = f.ending.value_or(JournalEntry{LinkEvent::End, f.written});
                f.journal_unwritten += journal_line(e.event, e.at);
                if (!flush_journal(f)) {
                    c.kind = Kind::Journal;  // the journal is closed once the disk takes it
                    return false;
                }
                end_journal(f);
            }
            return true;
        case Kind::SaveAs:
            c.answer->set_value(move_capture(f, c.bytes));
            return true;
    }
    return true;
}

// Gives up the oldest held bytes that wait in the queue (a disk that does not keep up or
// refuses them), then the oldest of `incoming`; each gap is told at its place.
void CaptureWriter::Core::give_up_oldest(std::deque<Command>& queue, std::size_t excess,
                                         Command& incoming) {
    for (std::size_t i = 0; excess > 0 && i < queue.size(); ++i) {
        if (queue[i].kind != Kind::Bytes) continue;
        const std::shared_ptr<CaptureFile::State> file = queue[i].file;
        const std::size_t n = std::min(excess, queue[i].bytes.size());
        queue[i].bytes.erase(0, n);
        file->held -= n;
        queued_bytes -= n;
        excess -= n;
        if (i > 0 && queue[i - 1].kind == Kind::Lost && queue[i - 1].file == file) {
            queue[i - 1].count += n;
        } else {
            queue.insert(queue.begin() + static_cast<std::ptrdiff_t>(i),
                         Command{Kind::Lost, file, {}, n, nullptr});
            ++i;
        }
        if (queue[i].bytes.empty()) queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i--));
    }
    if (excess == 0) return;
    const std::size_t n = std::min(excess, incoming.bytes.size());
    incoming.bytes.erase(0, n);
    incoming.file->held -= n;
    queue.push_back({Kind::Lost, incoming.file, {}, n, nullptr});
}

CaptureWriter::Core::Core(std::size_t max_held)
    : max_held(max_held),
      worker({[this](const std::deque<Command>& batch) {
                  // The batch's bytes stay counted until they are written: the bound holds for
                  // all unwritten data, not only for what waits behind it.
                  batch_bytes = kept_bytes = 0;
                  again = false;
                  for (const Command& c : batch)
                      if (c.kind == Kind::Bytes) batch_bytes += c.bytes.size();
              },
              [this](Command& c, std::uint64_t pass) { return handle_in_pass(c, pass); },
              [this](std::deque<Command>& kept, bool last) {
                  if (last) {
                      for (Command& c : kept) {
                          const std::string why = status_of(*c.file).held_reason;
                          fail(*c.file,
                               "the program ended before the disk took the download: " + why);
                      }
                      kept_bytes = 0;
                  }
                  return again;
              },
              [this](const std::deque<Command>&) {
                  queued_bytes = queued_bytes - batch_bytes + kept_bytes;
              }},
             kRetryInterval) {}

void CaptureWriter::Core::push(Command c) {
    const bool queued = worker.change([&](std::deque<Command>& queue) {
        if (c.kind == Kind::Bytes) {
            c.file->held += c.bytes.size();
            if (queued_bytes + c.bytes.size() > max_held)
                give_up_oldest(queue, queued_bytes + c.bytes.size() - max_held, c);
            queued_bytes += c.bytes.size();
            // Consecutive pieces of one file travel as one write.
            if (!queue.empty() && queue.back().kind == Kind::Bytes && queue.back().file == c.file) {
                queue.back().bytes += c.bytes;
                return true;
            }
        }
        if (c.kind == Kind::SaveAs)
            queue.push_front(std::move(c));  // ahead of the held bytes it saves
        else
            queue.push_back(std::move(c));
        return true;
    });
    // The writer is gone (the program is closing): the caller writes it itself.
    if (!queued && !handle(c)) fail(*c.file, status_of(*c.file).held_reason);
}

// A file the disk refused keeps its later commands, in order, for the next try.
bool CaptureWriter::Core::handle_in_pass(Command& c, std::uint64_t pass) {
    const bool stuck = c.file->stuck_pass == pass && c.kind != Kind::SaveAs;
    if (stuck || !handle(c)) {
        c.file->stuck_pass = pass;
        if (c.kind == Kind::Bytes) kept_bytes += c.bytes.size();
        return false;
    }
    if (c.kind == Kind::SaveAs) {
        c.file->stuck_pass = 0;
        again = true;
    }
    return true;
}

CaptureFile::CaptureFile(std::shared_ptr<State> state) : state_(std::move(state)) {}

CaptureFile::~CaptureFile() {
    close();
}

void CaptureFile::close() {
    state_->core->push({CaptureWriter::Core::Kind::Close, state_, {}, 0, nullptr});
}

void CaptureFile::write(std::string_view bytes) {
    if (bytes.empty()) return;
    state_->core->push({CaptureWriter::Core::Kind::Bytes, state_, std::string(bytes), 0, nullptr});
}

void CaptureFile::link_event(LinkEvent event) {
    state_->core->push({CaptureWriter::Core::Kind::Event, state_,
                        std::string(1, static_cast<char>(event)), 0, nullptr});
}

void CaptureFile::connection_ended(LinkEvent how, std::uint64_t at) {
    state_->core->push({CaptureWriter::Core::Kind::Ending, state_,
                        std::string(1, static_cast<char>(how)), at, nullptr});
}

void CaptureFile::dataset_closed() {
    state_->core->push({CaptureWriter::Core::Kind::Sync, state_, {}, 0, nullptr});
}

CaptureStatus CaptureFile::status() const {
    return status_of(*state_);
}

CaptureWriter::CaptureWriter(std::size_t max_held_bytes)
    : core_(std::make_shared<Core>(max_held_bytes)) {
    core_->worker.start();
}

CaptureWriter::~CaptureWriter() {
    core_->worker.stop();
}

namespace {

std::shared_ptr<CaptureFile::State> new_state(const std::shared_ptr<CaptureWriter::Core>& core,
                                              CaptureEvents events) {
    auto state = std::make_shared<CaptureFile::State>();
    state->core = core;
    state->events = std::move(events);
    std::lock_guard<std::mutex> g(core->files_mutex);
    state->id = state->status.id = core->next_id++;
    std::erase_if(core->files, [](const auto& w) { return w.expired(); });
    core->files.push_back(state);
    return state;
}

}  // namespace

std::shared_ptr<CaptureFile> CaptureWriter::create_on_first_byte(std::vector<std::string> folders,
                                                                 std::string file_name,
                                                                 CaptureEvents events) {
    auto state = new_state(core_, std::move(events));
    state->folders = std::move(folders);
    state->file_name = std::move(file_name);
    state->own_name = true;
    return std::make_shared<CaptureFile>(std::move(state));
}

std::shared_ptr<CaptureFile> CaptureWriter::adopt(int fd, std::string path, CaptureEvents events) {
    auto state = new_state(core_, std::move(events));
    state->fd = fd;
    state->status.folder = folder_of(path);
    state->status.path = std::move(path);
    return std::make_shared<CaptureFile>(std::move(state));
}

void CaptureWriter::drain() {
    core_->worker.drain();
}

void CaptureWriter::retry() {
    core_->worker.retry();
}

std::vector<CaptureStatus> CaptureWriter::unsaved() const {
    std::vector<std::shared_ptr<CaptureFile::State>> files;
    {
        std::lock_guard<std::mutex> g(core_->files_mutex);
        for (const auto& w : core_->files)
            if (auto f = w.lock()) files.push_back(std::move(f));
    }
    std::vector<CaptureStatus> found;
    for (const auto& f : files) {
        CaptureStatus s = status_of(*f);
        // Bytes merely on their way to a slow disk are not unsaved: only those the disk refused.
        if (!s.held_reason.empty() && !s.failed) found.push_back(std::move(s));
    }
    return found;
}

std::string CaptureWriter::save_as(std::uint64_t id, const std::string& path) {
    std::shared_ptr<CaptureFile::State> file;
    {
        std::lock_guard<std::mutex> g(core_->files_mutex);
        for (const auto& w : core_->files)
            if (auto f = w.lock(); f && f->id == id) file = std::move(f);
    }
    if (core_->worker.stopped()) return "the writer has ended";
    if (!file) return "no such capture";
    auto answer = std::make_shared<std::promise<std::string>>();
    std::future<std::string> result = answer->get_future();
    core_->push({Core::Kind::SaveAs, file, path, 0, answer});
    return result.get();
}

}  // namespace nivaro::link
