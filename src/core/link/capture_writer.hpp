// Saving what the link receives to capture files, on a thread of its own: the reader thread
// only copies bytes into a queue, so a slow or failing disk never slows the download.
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/link/serial_reader.hpp"

namespace nivaro::link {

// What became of one capture file. Read from any thread.
struct CaptureStatus {
    std::string path;     // empty until the file exists
    bool failed = false;  // writing stopped; the bytes from then on are not saved
    std::string reason;   // why, when failed
};

// Told on the writer thread: post to the UI thread, never block.
struct CaptureEvents {
    std::function<void(const std::string& path)> on_created;
    // Once per file: writing it failed and has stopped.
    std::function<void(const std::string& path, const std::string& reason)> on_failed;
};

class CaptureWriter;

// One capture file. The bytes written go to the file in order; at a dataset close what was
// written is flushed to the disk. When the last owner lets go, the rest is written, flushed
// and the file closed (the file is never deleted).
class CaptureFile : public CaptureSink, public std::enable_shared_from_this<CaptureFile> {
  public:
    struct State;
    explicit CaptureFile(std::shared_ptr<State> state);
    ~CaptureFile() override;
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    void write(std::string_view bytes) override;
    void dataset_closed() override;
    // Writes the rest, flushes it to the disk and closes the file now; later bytes are not
    // saved. (Letting go of the last owner does the same.)
    void close();
    CaptureStatus status() const;

  private:
    std::shared_ptr<State> state_;
};

class CaptureWriter {
  public:
    // A writer takes at most this much unwritten data; beyond it the disk does not keep up and
    // the capture fails rather than the memory running out.
    static constexpr std::size_t kMaxQueuedBytes = std::size_t{64} << 20;

    CaptureWriter();
    ~CaptureWriter();  // writes everything queued, then ends its thread
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;

    // A capture created when its first byte arrives (no bytes, no file): `file_name` in the
    // first of `folders` that can be made and written (created when missing), with "-2", "-3",
    // ... before the extension when the name is taken. Never replaces a file.
    std::shared_ptr<CaptureFile> create_on_first_byte(std::vector<std::string> folders,
                                                      std::string file_name,
                                                      CaptureEvents events = {});
    // A capture into `fd`, a file the caller created at `path` (the writer closes it).
    std::shared_ptr<CaptureFile> adopt(int fd, std::string path, CaptureEvents events = {});

    // Waits until everything queued so far is written (and closed files are closed).
    void drain();

    struct Core;

  private:
    std::shared_ptr<Core> core_;
};

// A capture file the caller names (nivaro-cli download --capture FILE).
struct NewCaptureFile {
    int fd = -1;         // open for writing, or -1
    std::string reason;  // why not
};
// Says why `path` cannot become a capture file, without touching anything: it exists and
// `replace` is not set, it is read-only or not a file, or its folder is missing or not
// writable. Empty when it can.
std::string capture_path_problem(const std::string& path, bool replace);
// Creates `path` for a capture. An existing file is refused unless `replace`, and a read-only
// one always; with `replace` a symbolic link at `path` is replaced itself, not its target.
NewCaptureFile create_capture_file(const std::string& path, bool replace);

// A capture file name: local date and time and the device, safe in any folder:
// "2024-05-20_11-32-02_ttyUSB0.txt". Only letters, digits, '.', '_' and '-' of the device are
// kept (others become '_'), without its "/dev/" and at most 80 characters of it.
std::string capture_file_name(const std::string& device, std::time_t when);

// The folder of saved downloads: $XDG_DATA_HOME (else ~/.local/share) +
// "/nivaro-downloader/downloads", where the window keeps its captures too.
std::string saved_downloads_folder();

}  // namespace nivaro::link
