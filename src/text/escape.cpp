#include "text/escape.h"

#include <cstdio>

#include "text/text.h"

namespace lumerith {

namespace {
void append_hex(std::string& out, const char* prefix, unsigned value, int digits) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%s%0*X", prefix, digits, value);
    out += buf;
}
// The bidirectional marks, embeddings, overrides and isolates, which make a
// terminal show the text around them in another order (a name ending in
// "fdp.exe" behind U+202E reads as "exe.pdf"), and the line and paragraph
// separators, which some terminals break the line at.
bool reorders_or_breaks(char32_t cp) {
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 || cp == 0x2029;
}
}  // namespace

std::string escape_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t cp = next_code_point(text, pos);
        const std::string_view bytes = text.substr(start, pos - start);
        if (cp == 0xFFFD && bytes != "\xEF\xBF\xBD") {
            append_hex(out, "\\x", static_cast<unsigned char>(bytes[0]), 2);
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp < 0x20 || cp == 0x7F) {
            append_hex(out, "\\x", static_cast<unsigned>(cp), 2);
        } else if ((cp >= 0x80 && cp <= 0x9F) || reorders_or_breaks(cp)) {
            append_hex(out, "\\u", static_cast<unsigned>(cp), 4);
        } else {
            out += bytes;
        }
    }
    return out;
}

bool looks_like_formula(std::string_view field) noexcept {
    return !field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos;
}

std::string first_line(std::string_view message) {
    std::string_view line = message.substr(0, message.find_first_of("\r\n"));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    std::string out;
    out.reserve(line.size());
    for (char c : line) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
    return out;
}

}  // namespace lumerith
