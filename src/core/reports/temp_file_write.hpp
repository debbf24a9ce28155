// The steps both export writers take for each file (write_file_atomically, BatchWriter): the
// checks before a file is written, and its temporary file beside it, created, registered for
// removal at a stop signal, written and closed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/reports/file_writer.hpp"

namespace nivaro {

// What is checked before `path` is written: a read-only file is never replaced, an existing
// one only with `replace`. Written when it may be written.
WriteResult check_target(const std::string& path, bool replace);

// A temporary file being written in place of a file.
struct TempFile {
    int fd = -1;
    std::string path;
    std::string name;  // its name in the folder
};

// Creates a temporary file for the file named `final_name` in the folder `dir`, named with a
// number from `number` (another one when the name is taken). `keep` runs before SIGINT or SIGTERM
// can end the program, so that it can register the file for removal at such a stop; a failure from
// it removes the file again and is returned.
WriteResult create_temp_file(const std::string& dir, const std::string& final_name,
                             const std::function<unsigned()>& number, TempFile& file,
                             const std::function<WriteResult(const TempFile&)>& keep);

// Writes `content` into `file` and closes it, flushed to the disk first with `sync`. On a
// failure the file is removed.
WriteResult fill_temp_file(const TempFile& file, std::string_view content, bool sync);

}  // namespace nivaro
