// Helpers of the Windows tests: temporary folders, environment variables and
// file contents, all through the wide-character API so that a test sees the
// names exactly as the system stores them.
#pragma once

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumerith::testing {

// A new folder under the system's temporary folder, removed with everything
// in it (read-only files included) at the end of the test.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& wide() const { return path_; }
    std::string utf8() const;

private:
    std::wstring path_;
};

// Sets (or, with nothing, removes) one environment variable for the life of
// the object, then puts the old state back.
class ScopedEnv {
public:
    ScopedEnv(const wchar_t* name, std::optional<std::wstring> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::wstring name_;
    std::optional<std::wstring> old_;
};

// The system's own text for an error code, trimmed, as UTF-8.
std::string system_message(DWORD code);

void write_bytes(const std::wstring& path, std::string_view bytes);
// The file's bytes, or nothing when it cannot be opened.
std::optional<std::string> read_bytes(const std::wstring& path);
// The names in a folder as the system lists them, "." and ".." left out.
std::vector<std::wstring> list_names(const std::wstring& folder);
bool is_directory(const std::wstring& path);

// A name no other test of any run uses at the same time.
std::wstring unique_name();

// True when this process runs under Wine rather than Windows.
bool under_wine();
// A folder for tests that need a root of their own (a UNC share, another drive
// letter), named by an environment variable that `make check-windows` sets;
// nothing when it is not set.
std::optional<std::wstring> test_root(const wchar_t* variable);

}  // namespace lumerith::testing
