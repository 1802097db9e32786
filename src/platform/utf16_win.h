// UTF-8, our text everywhere, to and from the UTF-16 that the wide-character
// Windows API takes, so that names outside the ANSI code page (Japanese file
// and user names) reach the system and come back intact.
#pragma once

#include <string>
#include <string_view>

namespace lumerith {

// Bytes that are not UTF-8 become U+FFFD.
std::wstring to_wide(std::string_view utf8);
// A lone surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view wide);

}  // namespace lumerith
