#include <windows.h>

#include "platform/env.h"
#include "platform/file_stamp.h"
#include "platform/paths.h"
#include "platform/utf16_win.h"

namespace lumerith {

namespace {
// FILETIME and LARGE_INTEGER times count 100 ns since 1601; in nanoseconds
// since 1970, as on Linux (a 64-bit count of nanoseconds from 1601 would
// overflow).
constexpr std::int64_t UNIX_EPOCH_IN_FILETIME = 116444736000000000;
// The epoch is taken off before multiplying, to stay in range: 116444736010000000 leaves 10000000
// units, which are 1000000000 ns, one second after 1970.
std::int64_t nanoseconds(std::int64_t hundreds) { return (hundreds - UNIX_EPOCH_IN_FILETIME) * 100; }

// Closes the handle on every way out, early returns and exceptions included.
struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

// The state of the file opened with `access`.
std::optional<FileState> state_opened(const std::string& path, DWORD access) noexcept {
    try {
        Handle file;
        file.h = CreateFileW(to_wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file.h == INVALID_HANDLE_VALUE) return std::nullopt;
        // A device or a pipe has no state to keep an entry under.
        if (GetFileType(file.h) != FILE_TYPE_DISK) return std::nullopt;
        BY_HANDLE_FILE_INFORMATION info{};
        FILE_BASIC_INFO basic{};
        if (!GetFileInformationByHandle(file.h, &info) ||
            !GetFileInformationByHandleEx(file.h, FileBasicInfo, &basic, sizeof basic))
            return std::nullopt;
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
        FileState s;
        s.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        s.mtime_ns = nanoseconds(basic.LastWriteTime.QuadPart);
        s.ctime_ns = nanoseconds(basic.ChangeTime.QuadPart);
        s.device = info.dwVolumeSerialNumber;
        s.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        return s;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

// Attributes only: a file that another program holds open, or that this user
// may not read, still tells its state.
std::optional<FileState> file_state(const std::string& path) noexcept {
    return state_opened(path, FILE_READ_ATTRIBUTES);
}

std::optional<FileState> readable_file_state(const std::string& path) noexcept {
    // Asking for read access makes the open itself the test of whether the user may read.
    return state_opened(path, GENERIC_READ);
}

bool opens_for_reading(const std::string& path) noexcept {
    try {
        Handle file;
        file.h =
            CreateFileW(to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return file.h != INVALID_HANDLE_VALUE;
    } catch (...) {
        return false;
    }
}

std::string cache_folder() {
    if (const auto local = get_env("LOCALAPPDATA"); local && !local->empty())
        return join_windows(join_windows(*local, "Lumerith"), "cache");
    return join_windows(join_windows(join_windows(home_dir(), "AppData\\Local"), "Lumerith"), "cache");
}

}  // namespace lumerith
