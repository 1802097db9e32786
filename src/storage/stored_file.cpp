#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "storage/stored_file.h"

#include "platform/paths.h"

namespace lumerith {

namespace fs = std::filesystem;

std::optional<std::string> read_stored_file(const std::string& path) {
    const fs::path p = fs_path(path);
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    // A missing file, or a missing folder on the way to it, is no failure.
    if (st.type() == fs::file_type::not_found) return std::nullopt;
    if (ec) throw fs::filesystem_error("cannot read the file", p, ec);
    if (fs::is_directory(st))
        throw fs::filesystem_error("cannot read the file", p, std::make_error_code(std::errc::is_a_directory));

    errno = 0;
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        const int err = errno ? errno : EIO;
        throw fs::filesystem_error("cannot open the file", p, std::error_code(err, std::generic_category()));
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw fs::filesystem_error("cannot read the file", p, std::make_error_code(std::errc::io_error));
    return bytes;
}

}  // namespace lumerith
