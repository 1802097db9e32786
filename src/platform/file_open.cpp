/*
 * Opens C streams from UTF-8 paths and closes them with the result checked, which the deleter of
 * FilePtr cannot do.
 */
#include "platform/file_open.h"

#include <cerrno>
#include <system_error>

#include "platform/paths.h"

namespace lumerith {

FilePtr open_file(const std::string& path, const char* mode) {
#ifdef _WIN32
    const std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
    return FilePtr(_wfopen(fs_path(path).c_str(), wmode.c_str()));
#else
    return FilePtr(std::fopen(path.c_str(), mode));
#endif
}

void close_file(FilePtr file, const std::string& path) {
    // Released first, so that FileCloser does not close the stream a second time when this throws.
    std::FILE* raw = file.release();
    if (raw && std::fclose(raw) != 0) throw std::system_error(errno, std::generic_category(), path);
}

}  // namespace lumerith
