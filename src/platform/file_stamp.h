// What the text cache asks of the system: the state of a file that tells one
// version of it from the next, whether this user can still open it, and the
// folder the cache lives in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lumerith {

// Everything that changes when a file's bytes may have changed. The status
// change time is set by the system on every write, rename and permission
// change, and no program can set it back.
struct FileState {
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;  // last write
    std::int64_t ctime_ns = 0;  // status change (ChangeTime on Windows)
    std::uint64_t device = 0;   // device (volume serial number on Windows)
    std::uint64_t inode = 0;    // inode (file index on Windows)

    bool operator==(const FileState&) const = default;
};

// The state of the regular file at the UTF-8 path, or nothing when it is
// gone, is not a regular file, or the system will not say.
std::optional<FileState> file_state(const std::string& path) noexcept;

// Whether this user can open the file at the UTF-8 path for reading now
// (opened and closed at once; nothing is read).
bool opens_for_reading(const std::string& path) noexcept;

// Both at once: the state of the regular file at the UTF-8 path, read from
// the file opened for reading, or nothing when this user cannot open it (or
// it is no regular file).
std::optional<FileState> readable_file_state(const std::string& path) noexcept;

// The folder of the text cache: $XDG_CACHE_HOME/lumerith (default
// ~/.cache/lumerith); %LOCALAPPDATA%\Lumerith\cache on Windows, never the
// roaming profile, which networks copy at every logon. Not created here.
std::string cache_folder();

}  // namespace lumerith
