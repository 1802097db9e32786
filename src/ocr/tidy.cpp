#include <string>
#include <string_view>

#include "ocr/ocr.h"
#include "text/text.h"

namespace lumerith::ocr {

namespace {
// Characters of Japanese text, between which no space is written: kana,
// ideographs, the ideographic punctuation and the full-width forms.
bool is_japanese(char32_t c) noexcept {
    return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

// One line without its line end: spaces between Japanese characters dropped,
// other runs of spaces kept as they are, none at either end.
void tidy_line(std::string_view line, std::string& out) {
    std::size_t pos = 0;
    std::string pending;  // spaces not yet written: they go only before a character
    char32_t before = 0;  // the last character written
    bool any = false;
    while (pos < line.size()) {
        const std::size_t start = pos;
        const char32_t c = next_code_point(line, pos);
        if (c == U' ' || c == U'\t') {
            if (any) pending.append(line.substr(start, pos - start));
            continue;
        }
        if (!pending.empty() && !(is_japanese(before) && is_japanese(c))) out += pending;
        pending.clear();
        out.append(line.substr(start, pos - start));
        before = c;
        any = true;
    }
}
}  // namespace

std::string tidy_text(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    bool blank_due = false;
    while (!raw.empty()) {
        const std::size_t end = raw.find('\n');
        std::string_view line = raw.substr(0, end);
        raw = end == std::string_view::npos ? std::string_view{} : raw.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t before = out.size();
        if (blank_due) out += '\n';
        tidy_line(line, out);
        if (out.size() == before + (blank_due ? 1 : 0)) {
            // A line of nothing: it separates blocks, once, and never leads.
            out.resize(before);
            blank_due = !out.empty();
            continue;
        }
        out += '\n';
        blank_due = false;
    }
    return out;
}

}  // namespace lumerith::ocr
