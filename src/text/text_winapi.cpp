// to_lower for the build without ICU (the mingw-w64 cross build whose tests
// run under Wine): the system's invariant-locale lower-case mapping. It maps
// each UTF-16 unit on its own, so it agrees with ICU's full mapping except in
// the few cases that depend on context or change the length (a final capital
// sigma, U+0130). The Windows build that ships uses ICU (text_icu.cpp).
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <climits>
#include <stdexcept>
#include <string>

#include "text/text.h"

namespace lumerith {

std::string to_lower(std::string_view s) {
    if (s.empty()) return {};
    if (s.size() > INT_MAX / 2) throw std::length_error("text too long to lower-case");
    const int in_len = static_cast<int>(s.size());
    // Invalid UTF-8 becomes U+FFFD, as with ICU.
    const int wide_len = MultiByteToWideChar(CP_UTF8, 0, s.data(), in_len, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_len), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), in_len, wide.data(), wide_len);

    const int lower_len = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), wide_len, nullptr, 0,
                                        nullptr, nullptr, 0);
    if (lower_len <= 0) throw std::runtime_error("the system cannot lower-case the text");
    std::wstring lower(static_cast<std::size_t>(lower_len), L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), wide_len, lower.data(), lower_len, nullptr,
                  nullptr, 0);

    const int out_len = WideCharToMultiByte(CP_UTF8, 0, lower.data(), lower_len, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(out_len), '\0');
    WideCharToMultiByte(CP_UTF8, 0, lower.data(), lower_len, out.data(), out_len, nullptr, nullptr);
    return out;
}

}  // namespace lumerith
