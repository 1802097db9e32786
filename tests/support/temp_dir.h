// A temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumerith::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path as UTF-8 (on Windows, path::string() would use the ANSI code page).
    std::string str() const;
    // Writes `bytes` to the relative path `name`, creating folders on the way;
    // returns the full path.
    std::string create(std::string_view name, std::string_view bytes = {}) const;
    std::string mkdir(std::string_view name) const;
    // `zeros` zero bytes, then `tail`. The zeros are a hole that takes no room
    // on disk, so a file of gigabytes, long to search, is made at once.
    std::string create_sparse(std::string_view name, std::uintmax_t zeros, std::string_view tail) const;

private:
    std::filesystem::path path_;
};

std::string read_file(const std::string& path);

}  // namespace lumerith::testing
