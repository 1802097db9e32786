// `test_app --screenshots=FOLDER` (make screenshot): renders the windows
// offscreen after a search over a copy of samples/ and writes them as PNG:
//   screenshot.png             the main window at 1480x940 (the README's picture)
//   screenshot-1366x768.png    maximised on a 1366x768 screen
//   screenshot-1920x1080.png   maximised on a 1920x1080 screen
//   highlight.png              result rows with their keywords highlighted
//   settings_window.png        the display settings window
//   overlay_settings_window.png the overlay settings window
// The samples are searched in /home/user/Documents/サンプル, made for the
// run and removed afterwards, so that no picture shows a path of the machine
// that made it.
#pragma once

#include <string>

namespace lumerith::testing {

// Returns the process exit status: 0 when every file was written.
int write_screenshots(const std::string& folder);

}  // namespace lumerith::testing
