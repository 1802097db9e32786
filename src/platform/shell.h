// The desktop shell: open a file with the application associated with its
// type, ask that application to print it, or show the folder that holds it.
// Each returns once the shell has accepted the request; none waits for the
// application.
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
    // Opens the folder holding `path` in the file manager, with the file
    // selected where the platform can do that (Windows Explorer).
    virtual void show_in_folder(const std::string& path) = 0;
};

// The shell of this platform: ShellExecuteW and SHOpenFolderAndSelectItems on
// Windows; xdg-open and the CUPS command lp elsewhere.
std::unique_ptr<Shell> make_system_shell();

}  // namespace lumerith
