/*
 * Reads a stored file whole and replaces one through a second file, as raw bytes with no knowledge
 * of the JSON inside. Both functions signal failure by throwing; only a missing file on reading is
 * an ordinary result.
 */
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "storage/stored_file.h"

#include "platform/file_open.h"
#include "platform/paths.h"
#include "platform/replace_file.h"

namespace lumerith {

namespace fs = std::filesystem;

std::optional<std::string> read_stored_file(const std::string& path) {
    const fs::path p = fs_path(path);
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    // A missing file, or a missing folder on the way to it, is no failure.
    if (st.type() == fs::file_type::not_found) return std::nullopt;
    // Tested after the missing case, because status may set `ec` for a missing file as well.
    if (ec) throw fs::filesystem_error("cannot read the file", p, ec);
    if (fs::is_directory(st))
        throw fs::filesystem_error("cannot read the file", p, std::make_error_code(std::errc::is_a_directory));

    // Cleared first so that an older error is not taken for this one; if opening fails without
    // setting errno, EIO stands in.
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

void replace_stored_file(const std::string& path, std::string_view bytes) {
    // Through a link, replace the file it points to, not the link.
    std::string target = path;
    std::error_code ec;
    if (fs::is_symlink(fs_path(path), ec)) {
        const fs::path resolved = fs::weakly_canonical(fs_path(path), ec);
        // If the link cannot be resolved, the path as given stays the target.
        if (!ec) target = utf8_path(resolved);
    }
    ReplacementFile file(target);
    FilePtr out = open_file(file.path(), "wb");
    if (!out) throw std::system_error(errno ? errno : EIO, std::generic_category(), "cannot write " + file.path());
    if (std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size())
        throw std::system_error(errno ? errno : EIO, std::generic_category(), "cannot write " + file.path());
    // Closing flushes what is still buffered, so it has to come before the commit puts the new
    // file in place.
    close_file(std::move(out), file.path());
    file.commit();
}

}  // namespace lumerith
