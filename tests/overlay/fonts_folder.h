// A temporary Windows fonts folder: WINDIR points at a temporary folder whose
// "Fonts" sub-folder holds the files a test names (empty files, or links to
// real fonts of this machine; copies on Windows, where links need privileges).
// WINDIR is as before afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/fonts.h"
#include "platform/paths.h"
#include "support/env_var.h"
#include "support/temp_dir.h"

namespace lumerith::testing {

class FontsFolder {
public:
    explicit FontsFolder(bool with_fonts_folder = true) : windir_("WINDIR", dir_.str().c_str()) {
        if (with_fonts_folder) dir_.mkdir("Fonts");
    }
    FontsFolder(const FontsFolder&) = delete;
    FontsFolder& operator=(const FontsFolder&) = delete;

    std::string folder() const { return join_native(dir_.str(), "Fonts"); }
    // An empty file: resolution only asks whether something exists.
    std::string add(const std::string& name) const { return dir_.create("Fonts/" + name); }
    // A link named `name` to a real font file.
    std::string link(const std::string& name, const std::string& target) const;

private:
    TempDir dir_;
    EnvVar windir_;
};

// A font file of this machine for a family: on Linux found through fontconfig
// with WINDIR unset (fonts-noto-cjk gives "Noto Sans CJK JP"), on Windows in
// the system's fonts folder.
std::optional<std::string> installed_font(const std::string& family);

}  // namespace lumerith::testing
