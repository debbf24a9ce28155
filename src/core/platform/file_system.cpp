// The file calls go to the system, or to a test's stand-in (FileCalls).
#include "core/platform/file_system.hpp"

#include <atomic>

namespace nivaro::platform {

namespace {

// Null means the system's own calls. Atomic because file calls on any thread read it; the object
// is not owned here.
std::atomic<FileCalls*> g_stand_in{nullptr};

}  // namespace

// A switch between creating and closing a file would hand a descriptor from one implementation to
// the other.
void stand_in_for_file_calls(FileCalls* calls) {
    g_stand_in.store(calls);
}

int create_new_file(const std::string& path, int& err) {
    // Loaded once into a local, so the null test and the call use the same pointer even if it is
    // changed in between. The functions below do likewise.
    if (FileCalls* c = g_stand_in.load()) return c->create_new_file(path, err);
    return os::create_new_file(path, err);
}

std::size_t write_prefix(int fd, std::string_view bytes, int& err) {
    if (FileCalls* c = g_stand_in.load()) return c->write_prefix(fd, bytes, err);
    return os::write_prefix(fd, bytes, err);
}

bool write_all(int fd, std::string_view bytes, int& err) {
    return write_prefix(fd, bytes, err) == bytes.size();
}

int sync_file(int fd) {
    if (FileCalls* c = g_stand_in.load()) return c->sync_file(fd, false);
    return os::sync_file(fd, false);
}

int sync_file_data(int fd) {
    if (FileCalls* c = g_stand_in.load()) return c->sync_file(fd, true);
    return os::sync_file(fd, true);
}

int sync_files(const std::string& dir, const std::vector<std::string>& paths) {
    if (FileCalls* c = g_stand_in.load()) return c->sync_files(dir, paths);
    return os::sync_files(dir, paths);
}

int close_file(int fd) {
    if (FileCalls* c = g_stand_in.load()) return c->close_file(fd);
    return os::close_file(fd);
}

int remove_file(const std::string& path) {
    if (FileCalls* c = g_stand_in.load()) return c->remove_file(path);
    return os::remove_file(path);
}

int rename_file(const std::string& from, const std::string& to, bool replace) {
    if (FileCalls* c = g_stand_in.load()) return c->rename_file(from, to, replace);
    return os::rename_file(from, to, replace);
}

void sync_directory(const std::string& dir) {
    if (FileCalls* c = g_stand_in.load()) return c->sync_directory(dir);
    os::sync_directory(dir);
}

}  // namespace nivaro::platform
