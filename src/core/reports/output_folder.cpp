/*
 * Checks whether an export could write into a folder by asking about the folder itself or, while
 * it is missing, about each parent in turn until one exists. The answer is a message, empty when
 * no obstacle is found.
 */
#include "core/reports/output_folder.hpp"

#include <cerrno>
#include <filesystem>

#include "core/platform/file_system.hpp"
#include "core/platform/path_text.hpp"

namespace nivaro {

namespace fs = std::filesystem;

std::string output_folder_problem(const std::string& dir) {
    std::error_code ec;
    fs::path p = fs::absolute(platform::path_of(dir), ec);
    if (ec) return ec.message();
    bool missing = false;
    for (;;) {
        int err = 0;
        const std::string text = platform::text_of(p);
        const platform::PathKind kind = platform::path_kind(text, true, err);
        if (kind != platform::PathKind::Missing) {
            if (kind != platform::PathKind::Folder)
                return missing ? text + " is not a folder" : "not a folder";
            if (const int denied = platform::folder_write_error(text); denied != 0) {
                const std::string why = platform::error_text(denied);
                return missing ? "cannot create it in " + text + ": " + why : why;
            }
            return {};
        }
        // ENOTDIR means a file stands where a folder is needed higher up, so climbing goes on
        // until it reaches that file and names it.
        if (err != ENOENT && err != ENOTDIR) return platform::error_text(err);
        missing = true;
        // The root is its own parent, so without this stop a missing root would loop forever.
        if (!p.has_relative_path()) return platform::error_text(ENOENT);
        p = p.parent_path();
    }
}

}  // namespace nivaro
