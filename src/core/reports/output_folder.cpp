#include "core/reports/output_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace nivaro {

namespace fs = std::filesystem;

std::string output_folder_problem(const std::string& dir) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(dir), ec);
    if (ec) return ec.message();
    bool missing = false;
    for (;;) {
        struct stat st;
        if (::stat(p.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return missing ? p.string() + " is not a folder" : "not a folder";
            // access() also tells a read-only file system and an immutable folder, for root.
            if (::access(p.c_str(), W_OK | X_OK) != 0) {
                const std::string why = std::strerror(errno);
                return missing ? "cannot create it in " + p.string() + ": " + why : why;
            }
            return {};
        }
        if (errno != ENOENT && errno != ENOTDIR) return std::strerror(errno);
        missing = true;
        if (!p.has_relative_path()) return std::strerror(ENOENT);
        p = p.parent_path();
    }
}

}  // namespace nivaro
