#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/paths.h"
#include "platform/replace_file.h"

namespace lumerith::replace_detail {

namespace {
[[noreturn]] void throw_errno(int err, const std::string& what) {
    throw std::system_error(err, std::generic_category(), what);
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}
}  // namespace

bool create_new_file(const std::string& path, const std::string& target) {
    Fd f{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)};
    if (f.fd < 0) {
        if (errno == EEXIST) return false;
        throw_errno(errno, "cannot create a temporary file " + path);
    }
    // The replacement keeps the permissions its owner gave the file.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) ::fchmod(f.fd, st.st_mode & 07777);
    return true;
}

void sync_file(const std::string& path) {
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) throw_errno(errno, "cannot open " + path);
    if (::fsync(f.fd) != 0) throw_errno(errno, "cannot write " + path);
}

void rename_over(const std::string& from, const std::string& to) {
    // A rename would go around a file that its owner made read-only to keep
    // it as it is; on Windows the move fails there, so it fails here too.
    struct stat st {};
    if (::stat(to.c_str(), &st) == 0 && ::access(to.c_str(), W_OK) != 0) throw_errno(errno, "cannot write " + to);
    if (::rename(from.c_str(), to.c_str()) != 0) throw_errno(errno, "cannot replace " + to);
    // The new name reaches the disk with the folder.
    Fd dir{::open(folder_of(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) ::fsync(dir.fd);
}

void remove_file(const std::string& path) noexcept {
    if (!path.empty()) ::unlink(path.c_str());
}

unsigned long process_id() noexcept { return static_cast<unsigned long>(::getpid()); }

bool process_alive(unsigned long pid) noexcept {
    if (pid == process_id()) return true;
    if (pid == 0 || pid > 0x7FFFFFFFul) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;  // EPERM: there, but not ours
}

std::vector<std::string> names_starting_with(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return out;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::string_view(entry->d_name).starts_with(prefix)) out.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return out;
}

}  // namespace lumerith::replace_detail
