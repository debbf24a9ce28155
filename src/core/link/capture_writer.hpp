// Saving what the link receives to capture files, on a thread of its own: the reader thread
// only copies bytes into a queue, so a slow or failing disk never slows the download.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/link/serial_reader.hpp"

namespace nivaro::link {

// What became of one capture file. Read from any thread.
struct CaptureStatus {
    std::uint64_t id = 0;  // the capture's number in its writer (CaptureWriter::save_as)
    std::string path;      // empty until the file exists
    bool failed = false;   // writing stopped; the bytes from then on are not saved
    std::string reason;    // why, when failed
    // Received bytes (and journal lines) not on the disk yet, kept in memory while the disk
    // refuses them (a full disk): the writer tries again every few seconds.
    std::uint64_t held_bytes = 0;
    std::string held_reason;  // why the disk refuses them; empty while writing goes on
    std::string folder;       // where the capture is (to be) saved
    // Received bytes given up: the oldest held ones, beyond the bound of held bytes. The journal
    // marks the gap as an outage.
    std::uint64_t lost_bytes = 0;
    bool unsaved() const { return held_bytes > 0 || !held_reason.empty(); }
};

// Told on the writer thread: post to the UI thread, never block.
struct CaptureEvents {
    std::function<void(const std::string& path)> on_created;
    // Once per file: writing it failed and has stopped.
    std::function<void(const std::string& path, const std::string& reason)> on_failed;
    // The disk refused bytes (they are held), refused them again after a loss of held bytes,
    // or took them all again (held_reason empty).
    std::function<void(const CaptureStatus& status)> on_held;
};

class CaptureWriter;

// One capture file and its journal (link_journal.hpp). The bytes written go to the file in
// order, the link's events to the journal with the number of bytes before them; at a dataset
// close both are flushed to the disk. When the last owner lets go, the rest is written, the
// journal ends with how the connection ended ("end" after all bytes unless told otherwise),
// both are flushed and closed (the files are never deleted). A capture that stops for a
// failure, or a program that dies, leaves a journal without "end" or "cut". A journal line
// reaches the file only once the bytes it counts are on the disk, so after a power cut no
// event names bytes that were lost.
class CaptureFile : public CaptureSink {
  public:
    struct State;
    explicit CaptureFile(std::shared_ptr<State> state);
    ~CaptureFile() override;
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    void write(std::string_view bytes) override;
    void dataset_closed() override;
    void link_event(LinkEvent event) override;
    // Kept for the close: only a capture whose bytes all reached the disk ends as asked.
    void connection_ended(LinkEvent how, std::uint64_t at) override;
    // Writes the rest, flushes it to the disk and closes the file now; later bytes are not
    // saved. (Letting go of the last owner does the same.)
    void close();
    CaptureStatus status() const;

  private:
    std::shared_ptr<State> state_;
};

class CaptureWriter {
  public:
    // A writer holds at most this much unwritten data (a slow or full disk); beyond it the
    // oldest held bytes are given up (CaptureStatus::lost_bytes) rather than the memory.
    static constexpr std::size_t kMaxHeldBytes = std::size_t{256} << 20;

    explicit CaptureWriter(std::size_t max_held_bytes = kMaxHeldBytes);
    // Writes everything queued, then ends its thread; bytes the disk still refuses then are
    // not saved (the capture fails).
    ~CaptureWriter();
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;

    // A capture created when its first byte arrives (no bytes, no file): `file_name` in the
    // first of `folders` that can be made and written (created when missing), with "-2", "-3",
    // ... before the extension when the name or its journal's name is taken. Never replaces a
    // file.
    std::shared_ptr<CaptureFile> create_on_first_byte(std::vector<std::string> folders,
                                                      std::string file_name,
                                                      CaptureEvents events = {});
    // A capture into `fd`, a file the caller created at `path` (the writer closes it). Its
    // journal is made beside it when the first byte arrives (replacing an old one).
    std::shared_ptr<CaptureFile> adopt(int fd, std::string path, CaptureEvents events = {});

    // Waits until everything queued so far was tried: written (and closed files closed), or
    // held because the disk refused it.
    void drain();
    // Tries the held bytes again now (it also happens every few seconds and with new bytes).
    void retry();

    // The captures whose bytes are not all on the disk.
    std::vector<CaptureStatus> unsaved() const;
    // Saves the capture `id` as the new file `path` (never replacing one) with its journal:
    // the bytes already saved, then the held ones and everything after them go there, and the
    // unfinished file the writer made is removed. Empty, or why not (the capture stays as it
    // was). Waits for the writer thread.
    std::string save_as(std::uint64_t id, const std::string& path);

    struct Core;

  private:
    std::shared_ptr<Core> core_;
};

}  // namespace nivaro::link
