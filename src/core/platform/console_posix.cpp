/*
 * Leaves the streams alone and copies the arguments as they come.
 */
#include "core/platform/console.hpp"

namespace nivaro::platform {

void prepare_console() {}

std::vector<std::string> program_arguments(int argc, char** argv) {
    // An argc of 0 skips nothing and gives an empty list.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace nivaro::platform
