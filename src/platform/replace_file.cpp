/*
 * Replaces a file by way of a temporary one beside it, on the same file system so that a rename
 * can swap them. The constructor creates the temporary file, the caller writes to path(), and
 * commit() syncs, renames and then sweeps up what dead writers left. Without a successful commit()
 * the destructor deletes the temporary file and the target stays untouched.
 */
#include "platform/replace_file.h"

#include <atomic>
#include <system_error>
#include <utility>

#include "platform/paths.h"

namespace lumerith {

namespace {

// "config.json.tmp-1234-7": the writer's process id and a counter.
constexpr const char* TEMP_MARK = ".tmp-";

std::string folder_of(const std::string& path) {
    const std::string_view name = base_name(path);
    // The trailing separator stays: "docs/a.json" gives "docs/", to which join_native adds no
    // second one.
    const std::string folder = path.substr(0, path.size() - name.size());
    return folder.empty() ? std::string(".") : folder;
}

// Temporary files that writers killed part-way left beside `target`.
void remove_leftovers(const std::string& target) noexcept {
    try {
        const std::string folder = folder_of(target);
        const std::string prefix = std::string(base_name(target)) + TEMP_MARK;
        for (const std::string& name : replace_detail::names_starting_with(folder, prefix)) {
            const std::string_view rest = std::string_view(name).substr(prefix.size());
            // For "config.json.tmp-1234-7" the rest is "1234-7" and the digits are "1234"; names
            // that do not fit this form are left alone.
            const std::string_view digits = rest.substr(0, rest.find('-'));
            if (digits.empty() || digits.size() > 10 ||
                digits.find_first_not_of("0123456789") != std::string_view::npos)
                continue;
            const unsigned long pid = std::stoul(std::string(digits));
            // This process counts as alive, so replacements under way in its other threads keep
            // their files.
            if (!replace_detail::process_alive(pid)) replace_detail::remove_file(join_native(folder, name));
        }
    } catch (...) {
        // Cleaning up is a courtesy: the new file is in place already.
    }
}

}  // namespace

ReplacementFile::ReplacementFile(std::string target) : target_(std::move(target)) {
    // Shared by all instances, so that threads replacing the same target get different names under
    // one process id.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0;; ++attempt) {
        std::string candidate =
            target_ + TEMP_MARK + std::to_string(replace_detail::process_id()) + "-" + std::to_string(counter++);
        if (replace_detail::create_new_file(candidate, target_)) {
            path_ = std::move(candidate);
            return;
        }
        if (attempt >= 100) {
            throw std::system_error(std::make_error_code(std::errc::file_exists),
                                    "cannot create a temporary file beside " + target_);
        }
    }
}

ReplacementFile::~ReplacementFile() {
    if (!committed_) replace_detail::remove_file(path_);
}

void ReplacementFile::commit() {
    // Syncing comes before the rename, or a crash could leave the target's name on content that
    // never reached the disk.
    replace_detail::sync_file(path_);
    replace_detail::rename_over(path_, target_);
    committed_ = true;
    remove_leftovers(target_);
}

}  // namespace lumerith
