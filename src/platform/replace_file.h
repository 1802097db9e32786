// Writing a file so that a failure never leaves half of it under its name:
// the content goes to a new file beside the target, which then takes the
// target's place in one step.
#pragma once

#include <string>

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
    // one step (Linux: fsync, then rename; Windows: MoveFileExW with
    // MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). A target that may
    // not be written (read-only, locked) keeps its content and this throws.
    void commit();

private:
    std::string target_;
    std::string path_;
    bool committed_ = false;
};

// The system's pieces of the above, one file per system.
namespace replace_detail {
// Creates `path` exclusively; false when something exists there already;
// throws for any other failure.
bool create_new_file(const std::string& path);
void sync_file(const std::string& path);
void rename_over(const std::string& from, const std::string& to);
void remove_file(const std::string& path) noexcept;
unsigned long process_id() noexcept;
}  // namespace replace_detail

}  // namespace lumerith
