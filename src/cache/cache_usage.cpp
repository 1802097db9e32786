/*
 * Adds up the sizes of the regular files in a folder and its subfolders, skipping those whose type
 * or size cannot be read.
 */
#include "cache/cache_usage.h"

#include <filesystem>
#include <system_error>

#include "platform/file_stamp.h"
#include "platform/paths.h"

namespace lumerith {

std::uint64_t text_cache_bytes(const std::string& folder) {
    namespace fs = std::filesystem;
    std::uint64_t total = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(fs_path(folder), fs::directory_options::skip_permission_denied, ec);
    // An error while stepping ends the walk instead of throwing, and the sum so far is returned.
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code size_ec;
        if (!it->is_regular_file(size_ec) || size_ec) continue;
        const std::uintmax_t n = it->file_size(size_ec);
        if (!size_ec) total += n;
    }
    return total;
}

std::uint64_t text_cache_bytes() { return text_cache_bytes(cache_folder()); }

}  // namespace lumerith
