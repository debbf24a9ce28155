// A real disk that fills up: a tmpfs of a few KiB mounted in a scratch folder. Mounting needs
// root (CI runs the tests as root); elsewhere mounted() is false and the test skips.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace nivaro::testing {

class SmallDisk {
  public:
    explicit SmallDisk(std::size_t kib) {
        std::filesystem::create_directory(path());
        const std::string size = "size=" + std::to_string(kib) + "k";
        if (::mount("tmpfs", path().c_str(), "tmpfs", 0, size.c_str()) == 0)
            mounted_ = true;
        else
            why_not_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path().c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why_not() const { return why_not_; }
    std::filesystem::path path() const { return scratch_.path() / "disk"; }

  private:
    TempDir scratch_;
    bool mounted_ = false;
    std::string why_not_;
};

}  // namespace nivaro::testing
