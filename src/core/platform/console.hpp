// Console programs the same everywhere: UTF-8 arguments and output, bytes passed unchanged.
#pragma once

#include <string>
#include <vector>

namespace nivaro::platform {

// Windows: standard input, output and error in binary mode (no CR added before a line feed,
// none taken away from piped input), and the console's output code page UTF-8. Elsewhere
// nothing to do.
void prepare_console();

// The program's arguments after its name, in UTF-8 (Windows hands `argv` over in the ANSI
// code page: they are taken from the wide command line instead).
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace nivaro::platform
