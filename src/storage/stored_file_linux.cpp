#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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
        temp.path = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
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
}

}  // namespace lumerith
