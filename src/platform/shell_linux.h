// The Linux shell with a wait of the caller's choice: how long a launcher may
// run before the request counts as accepted and the shell stops waiting for it
// (make_system_shell gives the window's five seconds).
#pragma once

#include <chrono>
#include <memory>

#include "platform/shell.h"

namespace lumerith {

std::unique_ptr<Shell> make_linux_shell(std::chrono::milliseconds launch_wait);

}  // namespace lumerith
