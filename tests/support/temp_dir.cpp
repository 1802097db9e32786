#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/paths.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winioctl.h>
#endif

namespace lumerith::testing {

namespace {
// The text cache of the tests' searches (the window's, lumerith-search's they
// start) stays in the build, never in the user's own cache folder.
const bool TEST_CACHE_HOME = [] {
#ifdef _WIN32
    // %LOCALAPPDATA%\Lumerith\cache
    ::_putenv_s("LOCALAPPDATA", LUMERITH_TEST_CACHE_HOME);
#else
    ::setenv("XDG_CACHE_HOME", LUMERITH_TEST_CACHE_HOME, 1);
#endif
    return true;
}();
}  // namespace

TempDir::TempDir() {
    // A fresh name each time (no mkdtemp on Windows): creating the folder is
    // the test of whether another test holds the name.
    std::random_device seed;
    std::mt19937_64 random(seed());
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = base / ("lumerith-test-" + std::to_string(random() % 1000000000000ULL));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder in " + utf8_path(base));
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave folders without permissions behind; give them back first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
    }
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::str() const { return utf8_path(path_); }

std::string TempDir::create(std::string_view name, std::string_view bytes) const {
    const auto p = path_ / fs_path(name);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + utf8_path(p));
    return utf8_path(p);
}

std::string TempDir::create_sparse(std::string_view name, std::uintmax_t zeros, std::string_view tail) const {
    const std::string path = create(name);
#ifdef _WIN32
    // The C runtime's truncate refuses a size beyond the disk's free space,
    // though the file stays sparse; marked sparse, the end is set directly.
    HANDLE h = ::CreateFileW((path_ / fs_path(name)).wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
    DWORD unused = 0;
    ::DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);  // best effort
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(zeros);
    const bool sized = ::SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(h);
    ::CloseHandle(h);
    if (!sized) throw std::runtime_error("cannot size " + path);
#else
    std::filesystem::resize_file(path_ / fs_path(name), zeros);
#endif
    std::ofstream out(path_ / fs_path(name), std::ios::binary | std::ios::app);
    out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

std::string TempDir::mkdir(std::string_view name) const {
    const auto p = path_ / fs_path(name);
    std::filesystem::create_directories(p);
    return utf8_path(p);
}

std::string read_file(const std::string& path) {
    std::ifstream in(fs_path(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace lumerith::testing
