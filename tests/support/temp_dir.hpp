// Scratch folders and file contents for tests: every test that needs a folder of its own uses
// TempDir (engine, link, window and program tests alike).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#ifdef QT_CORE_LIB
#include <QString>
#endif

namespace nivaro::testing {

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh folder of its own (mkdtemp: a new name, only the owner may enter) under the system's
// temporary folder, removed with everything in it at the end, also what a test made read-only.
class TempDir {
  public:
    TempDir() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "nivaro-test-XXXXXX").string();
        if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
        path_ = templ;
    }
    ~TempDir() {
        namespace fs = std::filesystem;
        std::error_code ec, ignored;
        // Folders a test made read-only or closed are opened again (before the walk enters
        // them), and read-only files made writable (Windows removes no read-only file).
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (auto it = fs::recursive_directory_iterator(path_, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_symlink(ignored)) continue;
            fs::permissions(
                it->path(),
                it->is_directory(ignored) ? fs::perms::owner_all : fs::perms::owner_write,
                fs::perm_options::add, ignored);
        }
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
#ifdef QT_CORE_LIB
    // The folder, and a name inside it, as Qt code takes them.
    QString qpath() const {
        return QString::fromStdString(path_.string());
    }
    QString file_path(const QString& name) const {
        return qpath() + QLatin1Char('/') + name;
    }
#endif

  private:
    std::filesystem::path path_;
};

}  // namespace nivaro::testing
