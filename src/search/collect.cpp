#include "search/collect.h"

#include <filesystem>
#include <system_error>

#include "formats/formats.h"
#include "platform/paths.h"

namespace lumerith {

namespace fs = std::filesystem;

namespace {

struct Listing {
    std::vector<std::string> files;
    std::vector<std::string> folders;  // real folders only: linked ones are not walked
};

// Lists one folder whole first, so that a listing failing part-way contributes
// nothing, as one that cannot start.
bool list_folder(const std::string& folder, Listing& out) {
    std::error_code ec;
    fs::directory_iterator it(fs_path(folder), ec);
    if (ec) return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        const fs::directory_entry& entry = *it;
        const auto u8name = entry.path().filename().u8string();
        std::string name(u8name.begin(), u8name.end());
        std::error_code type_ec;
        if (entry.is_directory(type_ec)) {
            // A link to a folder counts as a folder but is not walked.
            if (!entry.is_symlink(type_ec)) out.folders.push_back(std::move(name));
        } else {
            out.files.push_back(std::move(name));
        }
    }
    return !ec;
}

void walk(const std::string& folder, std::vector<std::string>& found, std::vector<std::string>* unlistable,
          const std::atomic<bool>* cancel, bool ocr) {
    if (cancel && cancel->load(std::memory_order_relaxed)) return;
    Listing listing;
    if (!list_folder(folder, listing)) {
        if (unlistable) unlistable->push_back(folder);
        return;
    }
    for (const std::string& name : listing.files) {
        if (collected(file_extension(name), ocr)) found.push_back(join_native(folder, name));
    }
    for (const std::string& name : listing.folders) walk(join_native(folder, name), found, unlistable, cancel, ocr);
}

}  // namespace

std::vector<std::string> collect_files(const std::vector<std::string>& folders, std::vector<std::string>* unlistable,
                                       const std::atomic<bool>* cancel, bool ocr) {
    std::vector<std::string> found;
    for (const std::string& folder : folders) walk(folder, found, unlistable, cancel, ocr);
    return found;
}

}  // namespace lumerith
