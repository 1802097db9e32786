#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/paths.h"
#include "storage/stored_file.h"

namespace lumerith {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throw_errno(int err, const std::string& what) {
    throw std::system_error(err, std::generic_category(), what);
}

void write_all(int fd, std::string_view bytes, const std::string& name) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_errno(errno, "cannot write " + name);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Removes the temporary file unless the rename has taken it over.
struct TempFile {
    std::string path;
    int fd = -1;
    bool keep = false;
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!keep && !path.empty()) ::unlink(path.c_str());
    }
};

// "config.json.tmp-1234-7": the process id and a counter of the writer.
constexpr std::string_view TEMP_MARK = ".tmp-";

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename is only durable once the folder's entry is on disk too.
void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the file itself is safe; nothing more can be done
    ::fsync(fd);
    ::close(fd);
}

// Temporary files that writers killed part-way left beside `target`. A file
// of a process that still runs is its write in progress and stays.
void remove_leftovers(const std::string& target) {
    const std::string folder = folder_of(target);
    const std::string prefix = std::string(base_name(target)) + std::string(TEMP_MARK);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix)) continue;
        const std::string_view rest = name.substr(prefix.size());
        const std::string pid_text(rest.substr(0, rest.find('-')));
        if (pid_text.empty() || pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
        const long pid = std::strtol(pid_text.c_str(), nullptr, 10);
        const bool alive = pid == ::getpid() || (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM));
        if (!alive) ::unlink((folder + "/" + std::string(name)).c_str());
    }
    ::closedir(dir);
}

}  // namespace

void replace_stored_file(const std::string& path, std::string_view bytes) {
    // Through a link, replace the file it points to, not the link.
    std::string target = path;
    std::error_code ec;
    if (fs::is_symlink(fs_path(path), ec)) {
        const fs::path resolved = fs::weakly_canonical(fs_path(path), ec);
        if (!ec) target = utf8_path(resolved);
    }

    // A rename would go around a read-only file; its owner made it read-only
    // to keep it as it is, so respect that as a failed write.
    struct stat old_st {};
    const bool existed = ::stat(target.c_str(), &old_st) == 0;
    if (existed) {
        const int probe = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0) throw_errno(errno, "cannot write " + target);
        ::close(probe);
    } else if (errno != ENOENT) {
        throw_errno(errno, "cannot write " + target);
    }

    static std::atomic<unsigned> counter{0};
    TempFile temp;
    for (int attempt = 0; temp.fd < 0; ++attempt) {
        temp.path = target + std::string(TEMP_MARK) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        temp.fd = ::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (temp.fd < 0) {
            const int err = errno;
            temp.path.clear();
            if (err != EEXIST || attempt >= 100) throw_errno(err, "cannot create a temporary file beside " + target);
        }
    }
    if (existed) ::fchmod(temp.fd, old_st.st_mode & 07777);
    write_all(temp.fd, bytes, temp.path);
    if (::fsync(temp.fd) != 0) throw_errno(errno, "cannot write " + temp.path);
    const int fd = temp.fd;
    temp.fd = -1;
    if (::close(fd) != 0) throw_errno(errno, "cannot write " + temp.path);
    if (::rename(temp.path.c_str(), target.c_str()) != 0) throw_errno(errno, "cannot replace " + target);
    temp.keep = true;
    sync_folder(folder_of(target));
    remove_leftovers(target);
}

}  // namespace lumerith
