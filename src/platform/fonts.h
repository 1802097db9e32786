// Where the system keeps its font files: the Windows fonts folder, or, on a
// system without one, the font files that the system's font configuration
// knows. The overlay's watermark picks its font file from here.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumerith {

// One installed font file and the family names of its faces.
struct InstalledFont {
    std::string path;
    std::vector<std::string> families;
};

struct SystemFonts {
    // The fonts folder: %WINDIR%\Fonts, or C:\Windows\Fonts when WINDIR is
    // unset. Empty where the system keeps no such folder (Linux without
    // WINDIR); `installed` then lists the font files instead.
    std::string folder;
    // Only without a folder: the installed font files in the order the font
    // configuration lists them, each file once.
    std::vector<InstalledFont> installed;
};

// The fonts folder named by WINDIR ("Fonts" joined to its value), or the
// Windows default C:\Windows\Fonts; nothing on a system other than Windows
// while WINDIR is unset.
std::optional<std::string> windows_fonts_folder();

// Where fonts are to be found right now. Asks the system anew on every call
// (fonts may be installed while the program runs). Never throws: a font
// configuration that cannot be asked gives an empty list.
SystemFonts system_fonts();

// The system's own choice of a font file for `family`, asked for a face that
// covers every character of `text` (Japanese text: a Japanese face), for a
// family that no installed file carries. Linux: fontconfig's matching, which
// always names some installed file while there is one. Windows: nothing, its
// fonts folder decides there. Never throws.
std::optional<std::string> match_font_file(const std::string& family, const std::string& text);

// The platform's own look-up of a font file by its bare file name
// ("arial.ttf"): the file in the fonts folder; elsewhere an installed file
// of that name, letters compared without regard to case as Windows does.
std::optional<std::string> find_font_file(const std::string& file_name);

}  // namespace lumerith
