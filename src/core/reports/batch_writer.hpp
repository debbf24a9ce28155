// Writing many export files into one folder at the disk's speed: with the guarantees of
// write_file_atomically, but one flush to the disk for the whole batch instead of two per file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/reports/file_writer.hpp"
#include "core/reports/temp_files.hpp"

namespace nivaro {

// Each file is written to a temporary file beside its name (add); commit() then flushes them
// all to the disk at once, renames each to its name in the order added and flushes the folder
// once. So no name ever shows a file whose bytes are not on the disk, and when commit() returns
// every renamed file is on the disk. An existing file is replaced only with `replace`, a
// read-only one never, and a file another program created meanwhile is kept. Temporary files
// not renamed are removed, also by SIGINT and SIGTERM (remove_temp_files_on_stop_signals).
class BatchWriter {
  public:
    // Room for `max_files` files in the folder `dir`; every path added lies in `dir`.
    BatchWriter(std::string dir, bool replace, std::size_t max_files);
    ~BatchWriter();
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    // Writes `content` to a temporary file for `path`. On failure nothing is left of this file;
    // the files added before it can still be committed.
    WriteResult add(const std::string& path, std::string_view content);

    // Flushes, then renames the files added, in order, calling `renamed` with each path. Stops at
    // the first file that cannot take its name (its failure is returned; it and the files after
    // it are removed). Then flushes the folder.
    WriteResult commit(const std::function<void(const std::string&)>& renamed);

  private:
    struct Pending {
        std::string temp;
        std::string path;
    };
    void remove_pending(std::size_t from);

    std::string dir_;
    bool replace_;
    std::size_t max_files_;
    std::vector<Pending> pending_;
    std::optional<TempFileBatchRegistration> registration_;
};

}  // namespace nivaro
