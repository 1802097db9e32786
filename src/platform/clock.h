// The local clock, as the stored files write it.
#pragma once

#include <ctime>
#include <string>

namespace lumerith {

// "%Y-%m-%d %H:%M:%S" in local time, e.g. 2025-04-01 09:05:00.
std::string format_local_time(std::time_t t);
std::string local_time_now();

}  // namespace lumerith
