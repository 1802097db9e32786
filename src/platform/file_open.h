// Opening a file named by UTF-8 text with the C library, on every platform
// (Windows takes the name as UTF-16, so Japanese names survive).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace lumerith {

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// fopen with a UTF-8 path; `mode` as fopen's ("wb", "ab"). Empty on failure,
// with errno set.
FilePtr open_file(const std::string& path, const char* mode);

// Closes the file, throwing std::system_error naming `path` when the last
// buffered bytes cannot be written.
void close_file(FilePtr file, const std::string& path);

}  // namespace lumerith
