// Writing a file so that a failure never leaves half of it under its name:
// the content goes to a new file beside the target, which then takes the
// target's place in one step.
#pragma once

#include <string>
#include <vector>

namespace lumerith {

class ReplacementFile {
public:
    // Reserves a new, empty file beside `target` under a name nobody uses
    // (created exclusively). Throws std::system_error when it cannot.
    explicit ReplacementFile(std::string target);
    // Removes the file unless commit() has put it in the target's place.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Where to write the content (by path: the writer may remove and create
    // the file anew).
    const std::string& path() const noexcept { return path_; }
    const std::string& target() const noexcept { return target_; }

    // Flushes the written file to the disk and renames it over the target in
    // one step (Linux: fsync, rename, fsync of the folder; Windows: MoveFileExW
    // with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). A target that
    // may not be written (read-only, locked) keeps its content and this
    // throws. The new file keeps the old one's permissions (Linux) or its
    // hidden, system and archive attributes (Windows). Afterwards the
    // temporary files that killed writers left beside the target are removed;
    // those of processes that still run stay.
    void commit();

private:
    std::string target_;
    std::string path_;
    bool committed_ = false;
};

// The system's pieces of the above, one file per system.
namespace replace_detail {
// Creates `path` exclusively, with what it takes over from `target`; false
// when something exists there already; throws for any other failure.
bool create_new_file(const std::string& path, const std::string& target);
void sync_file(const std::string& path);
// Refuses a read-only target, then renames and makes the rename durable.
void rename_over(const std::string& from, const std::string& to);
void remove_file(const std::string& path) noexcept;
unsigned long process_id() noexcept;
bool process_alive(unsigned long pid) noexcept;
// The names of the folder's entries that begin with `prefix`.
std::vector<std::string> names_starting_with(const std::string& folder, const std::string& prefix);
}  // namespace replace_detail

}  // namespace lumerith
