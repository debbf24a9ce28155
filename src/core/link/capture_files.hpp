// Capture files: their names and folder, and a capture file the user names.
#pragma once

#include <ctime>
#include <string>

namespace nivaro::link {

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

// The folder of saved downloads: "downloads" in the user's data folder ($XDG_DATA_HOME, else
// ~/.local/share, + "/nivaro-downloader"; %LOCALAPPDATA%\NIVARO Downloader on Windows), where
// the window keeps its captures too.
std::string saved_downloads_folder();

// The program's data folder: $XDG_DATA_HOME (else ~/.local/share) + "/nivaro-downloader", the
// parent of the saved downloads and the home of the library.
std::string program_data_folder();
// The library database: program_data_folder() + "/library.sqlite3".
std::string library_file();

}  // namespace nivaro::link
