#include <windows.h>
#include <io.h>

#include <cerrno>
#include <cstdio>

#include "platform/regular_file.h"

namespace lumerith {

OpenedFile open_regular_file(const std::string& path) {
    OpenedFile opened;
    // Opening never waits on Windows; a device (a name such as CON.txt on older
    // systems) or a pipe would wait at the first read.
    errno = 0;
    FilePtr file = open_file(path, "rb");
    if (!file) {
        opened.error = errno != 0 ? errno : EIO;
        return opened;
    }
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file.get())));
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) {
        opened.not_regular = true;
        return opened;
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(handle, &size)) opened.size = static_cast<std::uint64_t>(size.QuadPart);
    opened.file = std::move(file);
    return opened;
}

}  // namespace lumerith
