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
// The folder of the running executable, or an empty text when the system
// cannot tell.
std::string executable_dir();
// Where the program's own data files (the window icon) are looked for: beside
// the executable in a packaged build (LUMERITH_PACKAGED), otherwise the current
// working directory, so that a development build finds them in the checkout.
std::string resource_dir();
// The program's arguments as UTF-8 (on Windows read anew as UTF-16, since argv
// holds them in the ANSI code page), and a console that shows UTF-8 output.
std::vector<std::string> utf8_arguments(int argc, char** argv);

}  // namespace lumerith
