// The local calendar time of a moment, thread-safe, one implementation per platform.
#pragma once

#include <ctime>

namespace nivaro::platform {

std::tm local_time(std::time_t when);

}  // namespace nivaro::platform
