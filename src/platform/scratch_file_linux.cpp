#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/scratch_file.h"

namespace lumerith {

std::FILE* open_scratch_file() noexcept {
    try {
        std::error_code ec;
        std::string dir = std::filesystem::temp_directory_path(ec).string();
        if (ec || dir.empty()) dir = "/tmp";
        // O_TMPFILE: a file that never has a name; O_EXCL: nor can it be given one.
        int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // A file system without unnamed files: a private name, removed at once.
            std::string name = dir + "/lumerith-rows-XXXXXX";
            fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd < 0) return nullptr;
            ::unlink(name.c_str());
        }
        std::FILE* f = ::fdopen(fd, "w+b");
        if (!f) {
            const int err = errno;
            ::close(fd);
            errno = err;
        }
        return f;
    } catch (...) {
        errno = ENOMEM;
        return nullptr;
    }
}

int seek_file(std::FILE* f, long long offset) noexcept { return ::fseeko(f, static_cast<off_t>(offset), SEEK_SET); }

long long tell_file(std::FILE* f) noexcept { return static_cast<long long>(::ftello(f)); }

}  // namespace lumerith
