// The environment, read through small functions so that tests can point the data
// and fonts folders at temporary directories by setting variables.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumerith {

// The variable's value (UTF-8), or nothing when it is unset.
std::optional<std::string> get_env(const char* name);
// The user's home folder as the platform reports it.
std::string home_dir();
// The process's current working directory, absolute.
std::string current_dir();
// The program's arguments as UTF-8 (on Windows read anew as UTF-16, since argv
// holds them in the ANSI code page), and a console that shows UTF-8 output.
std::vector<std::string> utf8_arguments(int argc, char** argv);

}  // namespace lumerith
