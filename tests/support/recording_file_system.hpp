// A stand-in for the file calls (platform::FileCalls) that makes the system's calls and records
// them in order: what was written to which file, which flushes and renames followed. It can
// also be a disk with little room: writes beyond `room` to files under a folder fail with ENOSPC,
// as a full disk does.
#pragma once

#include <cerrno>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/platform/file_system.hpp"

namespace nivaro::testing {

class RecordingFileSystem : public platform::FileCalls {
  public:
    enum class Op { Create, Write, Sync, SyncFiles, Close, Remove, Rename, SyncDirectory };
    struct Call {
        Op op;
        std::string path;   // the file (Rename: from; SyncFiles, SyncDirectory: the folder)
        std::string bytes;  // Write: what was written; Rename: to
        // Write, Sync: the bytes of `path` written so far; Rename: those on the disk
        std::uint64_t size = 0;
        bool durable = false;  // Rename: every byte of `path` was flushed before it
    };

    RecordingFileSystem() { platform::stand_in_for_file_calls(this); }
    ~RecordingFileSystem() override { platform::stand_in_for_file_calls(nullptr); }
    RecordingFileSystem(const RecordingFileSystem&) = delete;
    RecordingFileSystem& operator=(const RecordingFileSystem&) = delete;

    // Bytes the disk of `folder` (every folder when empty) still takes; kNoLimit: as many as
    // the real disk takes.
    static constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
    void set_room(std::uint64_t bytes, const std::string& folder = {}) {
        std::lock_guard<std::mutex> g(mutex_);
        room_ = bytes;
        limited_ = folder;
    }

    std::vector<Call> calls() const {
        std::lock_guard<std::mutex> g(mutex_);
        return calls_;
    }

    int create_new_file(const std::string& path, int& err) override {
        const int fd = platform::os::create_new_file(path, err);
        std::lock_guard<std::mutex> g(mutex_);
        if (fd >= 0) {
            open_[fd] = path;
            files_[path] = {};
        }
        calls_.push_back({Op::Create, path, {}, 0, false});
        return fd;
    }

    std::size_t write_prefix(int fd, std::string_view bytes, int& err) override {
        std::lock_guard<std::mutex> g(mutex_);
        const std::string& path = open_[fd];
        const bool limited = room_ != kNoLimit && path.rfind(limited_, 0) == 0;
        std::string_view taken = bytes;
        if (limited && taken.size() > room_)
            taken = taken.substr(0, static_cast<std::size_t>(room_));
        const std::size_t n = platform::os::write_prefix(fd, taken, err);
        if (n < bytes.size() && n == taken.size()) err = ENOSPC;
        if (limited) room_ -= n;
        File& f = files_[path];
        f.written += n;
        calls_.push_back({Op::Write, path, std::string(bytes.substr(0, n)), f.written, false});
        return n;
    }

    int sync_file(int fd, bool data_only) override {
        const int result = platform::os::sync_file(fd, data_only);
        std::lock_guard<std::mutex> g(mutex_);
        const std::string& path = open_[fd];
        File& f = files_[path];
        if (result == 0) f.durable = f.written;
        calls_.push_back({Op::Sync, path, {}, f.written, false});
        return result;
    }

    int sync_files(const std::string& dir, const std::vector<std::string>& paths) override {
        const int result = platform::os::sync_files(dir, paths);
        std::lock_guard<std::mutex> g(mutex_);
        if (result == 0)
            for (const std::string& p : paths) files_[p].durable = files_[p].written;
        calls_.push_back({Op::SyncFiles, dir, {}, 0, false});
        return result;
    }

    int close_file(int fd) override {
        std::lock_guard<std::mutex> g(mutex_);
        calls_.push_back({Op::Close, open_[fd], {}, 0, false});
        open_.erase(fd);
        return platform::os::close_file(fd);
    }

    int remove_file(const std::string& path) override {
        std::lock_guard<std::mutex> g(mutex_);
        calls_.push_back({Op::Remove, path, {}, 0, false});
        return platform::os::remove_file(path);
    }

    int rename_file(const std::string& from, const std::string& to, bool replace) override {
        std::lock_guard<std::mutex> g(mutex_);
        const File& f = files_[from];
        calls_.push_back({Op::Rename, from, to, f.durable, f.durable == f.written});
        return platform::os::rename_file(from, to, replace);
    }

    void sync_directory(const std::string& dir) override {
        std::lock_guard<std::mutex> g(mutex_);
        calls_.push_back({Op::SyncDirectory, dir, {}, 0, false});
        platform::os::sync_directory(dir);
    }

  private:
    struct File {
        std::uint64_t written = 0;
        std::uint64_t durable = 0;
    };
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::map<int, std::string> open_;
    std::map<std::string, File> files_;
    std::uint64_t room_ = kNoLimit;
    std::string limited_;
};

}  // namespace nivaro::testing
