/*
 * Answers questions about the running process from the C library, the password database and /proc,
 * and replaces a failed look-up with a fallback value.
 */
#include "platform/env.h"

#include <pwd.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>

#include "platform/paths.h"

namespace lumerith {

std::optional<std::string> get_env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::string home_dir() {
    // An empty HOME counts as unset, so the password entry decides next.
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string current_dir() {
    std::error_code ec;
    const auto p = std::filesystem::current_path(ec);
    return ec ? std::string(".") : utf8_path(p);
}

std::string executable_dir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // The link names the executable itself; its parent is the folder wanted.
    return ec ? std::string() : utf8_path(exe.parent_path());
}

std::vector<std::string> utf8_arguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace lumerith
