// Plain-text files: UTF-8 when the bytes are valid UTF-8, otherwise code page
// 932; one unit per line.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/paths.h"
#include "search/search.h"
#include "text/text.h"

namespace lumerith {

namespace {
bool read_whole_file(const std::string& path, std::string& out) {
    std::ifstream in(fs_path(path), std::ios::binary);
    if (!in) return false;
    // One read of the stated size, then whatever else is there (a file that grew).
    std::error_code ec;
    const auto size = std::filesystem::file_size(fs_path(path), ec);
    if (!ec && size > 0) {
        out.resize(static_cast<std::size_t>(size));
        in.read(out.data(), static_cast<std::streamsize>(size));
        out.resize(static_cast<std::size_t>(in.gcount()));
        if (in.bad()) return false;
        if (!in) return true;
    }
    out.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}
}  // namespace

void read_text_units(const std::string& path, UnitSink& sink) {
    std::string bytes;
    // An unreadable file is no hit, and nothing is reported.
    if (!read_whole_file(path, bytes)) return sink.on_failure("reading " + path, false);
    std::string text;
    std::string_view view;
    if (is_valid_utf8(bytes)) {
        view = bytes;
        if (view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
    } else {
        text = decode_cp932(bytes);
        view = text;
    }

    // Lines end at CR LF, a lone CR or a lone LF. A unit keeps its line end: a
    // preview near the end of the line then shows it as one space, and "\r\n"
    // collapses to the same single space that "\n" would.
    std::string label;
    long long number = 0;
    std::size_t pos = 0;
    while (pos < view.size()) {
        std::size_t end = view.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            end = view.size();
        } else {
            end += (view[end] == '\r' && end + 1 < view.size() && view[end + 1] == '\n') ? 2 : 1;
        }
        label.assign("行");
        label += std::to_string(++number);
        sink.on_unit({label, view.substr(pos, end - pos)});
        pos = end;
    }
}

}  // namespace lumerith
