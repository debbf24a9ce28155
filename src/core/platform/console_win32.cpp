/*
 * Switches the standard streams to raw bytes and rebuilds the arguments as UTF-8 from the wide
 * command line.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "core/platform/console.hpp"
#include "core/platform/win32_text.hpp"
// After windows.h:
#include <shellapi.h>

namespace nivaro::platform {

void prepare_console() {
    ::SetConsoleOutputCP(CP_UTF8);
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // If the split fails, the arguments are taken from argv in the encoding they arrived in.
    if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> args;
    // Starts at 1 to leave out the program name. The strings are copied before the block holding
    // them is freed.
    for (int i = 1; i < count; ++i) args.push_back(narrow(wide[i]));
    ::LocalFree(wide);
    return args;
}

}  // namespace nivaro::platform
