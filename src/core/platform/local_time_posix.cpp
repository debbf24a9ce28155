/*
 * Converts a time to local calendar time with the reentrant localtime_r.
 */
#include "core/platform/local_time.hpp"

namespace nivaro::platform {

std::tm local_time(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

}  // namespace nivaro::platform
