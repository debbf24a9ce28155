/*
 * Builds the data folder's path from the environment: an absolute XDG_DATA_HOME wins, a relative
 * or empty one is passed over for HOME, then /tmp.
 */
#include <cstdlib>
#include <filesystem>

#include "core/platform/user_folders.hpp"

namespace nivaro::platform {

std::string user_data_folder() {
    namespace fs = std::filesystem;
    const char* data = std::getenv("XDG_DATA_HOME");
    fs::path base;
    if (data && *data == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home && *home ? home : "/tmp") / ".local" / "share";
    }
    return (base / "nivaro-downloader").string();
}

}  // namespace nivaro::platform
