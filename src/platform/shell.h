// The desktop shell: open a file with the application associated with its
// type, or ask that application to print it. Both return once the shell has
// accepted the request; they do not wait for the application.
#pragma once

#include <memory>
#include <string>

namespace lumerith {

class Shell {
public:
    virtual ~Shell() = default;
    // Throws std::runtime_error whose what() is the platform's description of
    // the refusal.
    virtual void open(const std::string& path) = 0;
    virtual void print(const std::string& path) = 0;
};

// The shell of this platform: ShellExecuteW on Windows; xdg-open and the CUPS
// command lp elsewhere.
std::unique_ptr<Shell> make_system_shell();

}  // namespace lumerith
