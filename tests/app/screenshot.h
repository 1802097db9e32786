// `test_app --screenshot=PATH`: renders the main window offscreen after a
// search over a small sample folder and writes it as PNG (make screenshot);
// `--settings-screenshot=PATH` does the same for the display settings window.
#pragma once

#include <string>

namespace lumerith::testing {

// Returns the process exit status: 0 when the file was written.
int write_screenshot(const std::string& png_path);
int write_settings_screenshot(const std::string& png_path);
// `--overlay-settings-screenshot=PATH`: the overlay settings window with
// settings a user might have made.
int write_overlay_settings_screenshot(const std::string& png_path);

}  // namespace lumerith::testing
