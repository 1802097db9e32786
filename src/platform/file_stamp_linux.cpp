/*
 * Reads a file's identity and times through stat or fstat and turns them into a FileState; both
 * ways end in state_of, which turns away anything but a regular file. The cache folder comes from
 * the environment alone.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/env.h"
#include "platform/file_stamp.h"

namespace lumerith {

namespace {
std::int64_t nanoseconds(const timespec& t) {
    // Widened before multiplying: 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(t.tv_nsec);
}

std::optional<FileState> state_of(const struct stat& st) noexcept {
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    FileState s;
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.mtime_ns = nanoseconds(st.st_mtim);
    s.ctime_ns = nanoseconds(st.st_ctim);
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    return s;
}

}  // namespace

std::optional<FileState> file_state(const std::string& path) noexcept {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return state_of(st);
}

std::optional<FileState> readable_file_state(const std::string& path) noexcept {
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang here; O_NOCTTY keeps
    // a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Asked of the descriptor, so the state belongs to the file just opened even if the path is
    // renamed meanwhile.
    const bool ok = ::fstat(fd, &st) == 0;
    ::close(fd);
    return ok ? state_of(st) : std::nullopt;
}

bool opens_for_reading(const std::string& path) noexcept {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::string cache_folder() {
    // An empty or relative XDG_CACHE_HOME is to be ignored.
    if (const auto xdg = get_env("XDG_CACHE_HOME"); xdg && !xdg->empty() && xdg->front() == '/')
        return *xdg + "/lumerith";
    std::string home = home_dir();
    // "/" gives "/.cache/lumerith", without a doubled slash.
    if (home.empty() || home.back() != '/') home += '/';
    return home + ".cache/lumerith";
}

}  // namespace lumerith
