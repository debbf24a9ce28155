/*
 * Maps a file type to a noun phrase that callers put after "is".
 */
#include "core/link/file_kind.hpp"

namespace nivaro {

std::string file_kind_text(std::filesystem::file_type type) {
    using std::filesystem::file_type;
    switch (type) {
        case file_type::regular:
            return "a file";
        case file_type::directory:
            return "a folder";
        case file_type::block:
        case file_type::character:
            return "a device";
        case file_type::fifo:
            return "a FIFO";
        case file_type::socket:
            return "a socket";
        case file_type::symlink:
            return "a symbolic link";
        // Covers none, not_found, unknown and types a platform adds. The symlink case needs a type
        // from symlink_status, as status follows links.
        default:
            return "not a file";
    }
}

}  // namespace nivaro
