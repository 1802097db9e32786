#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/regular_file.h"

namespace lumerith {

OpenedFile open_regular_file(const std::string& path) {
    OpenedFile opened;
    // Without O_NONBLOCK the open of a FIFO waits for a writer that never comes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        opened.error = errno;
        return opened;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        opened.error = errno;
        ::close(fd);
        return opened;
    }
    if (!S_ISREG(st.st_mode)) {
        opened.not_regular = true;
        ::close(fd);
        return opened;
    }
    opened.size = static_cast<std::uint64_t>(st.st_size);
    // Reads of a regular file never wait anyway; blocking is cleared so that
    // the C library sees a plain descriptor.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        opened.error = errno;
        ::close(fd);
        return opened;
    }
    opened.file.reset(::fdopen(fd, "rb"));
    if (!opened.file) {
        opened.error = errno;
        ::close(fd);
    }
    return opened;
}

}  // namespace lumerith
