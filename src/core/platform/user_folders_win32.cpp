/*
 * Picks the base folder from the environment, falling back from LOCALAPPDATA to USERPROFILE to
 * TEMP.
 */
#include <cstdlib>

#include "core/platform/user_folders.hpp"
#include "core/platform/win32_text.hpp"

namespace nivaro::platform {

namespace {

std::wstring environment(const wchar_t* name) {
    // Asked for the size, the call counts the null; on success it does not: "C:\a" gives n = 5,
    // got = 4.
    const DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    const DWORD got = ::GetEnvironmentVariableW(name, value.data(), n);
    value.resize(got < n ? got : 0);
    return value;
}

}  // namespace

std::string user_data_folder() {
    std::wstring base = environment(L"LOCALAPPDATA");
    if (base.empty()) base = environment(L"USERPROFILE") + L"\\AppData\\Local";
    if (base == L"\\AppData\\Local") base = environment(L"TEMP");
    return narrow(base) + "\\NIVARO Downloader";
}

}  // namespace nivaro::platform
