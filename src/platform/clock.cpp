/*
 * Turns a time into local text, converting into a tm of its own rather than the C library's shared
 * one.
 */
#include "platform/clock.h"

namespace lumerith {

std::string format_local_time(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    char buf[32];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(buf, n);
}

std::string local_time_now() { return format_local_time(std::time(nullptr)); }

}  // namespace lumerith
