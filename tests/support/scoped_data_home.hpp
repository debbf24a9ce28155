// Points the programs' user data folder (saved downloads, the library) at a scratch folder for
// the life of a test, on every platform: Linux reads XDG_DATA_HOME, Windows LOCALAPPDATA.
#pragma once

#include <cstdlib>
#include <string>

namespace nivaro::testing {

#ifdef _WIN32
inline constexpr const char* kDataHomeVariable = "LOCALAPPDATA";
// The program's own folder inside it.
inline constexpr const char* kDataSubfolder = "NIVARO Downloader";
#else
inline constexpr const char* kDataHomeVariable = "XDG_DATA_HOME";
inline constexpr const char* kDataSubfolder = "nivaro-downloader";
#endif

class ScopedDataHome {
  public:
    explicit ScopedDataHome(const std::string& folder) {
        const char* old = std::getenv(kDataHomeVariable);
        had_ = old != nullptr;
        old_ = old ? old : "";
        set(folder.c_str());
    }
    ~ScopedDataHome() {
        if (had_)
            set(old_.c_str());
        else
            unset();
    }
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

  private:
#ifdef _WIN32
    static void set(const char* value) {
        ::_putenv_s(kDataHomeVariable, value);
    }
    static void unset() {
        ::_putenv_s(kDataHomeVariable, "");
    }
#else
    static void set(const char* value) {
        ::setenv(kDataHomeVariable, value, 1);
    }
    static void unset() {
        ::unsetenv(kDataHomeVariable);
    }
#endif
    bool had_ = false;
    std::string old_;
};

}  // namespace nivaro::testing
