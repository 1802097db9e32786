// The environment on Windows, read through the wide-character API: a value
// outside the ANSI code page (a Japanese user name inside APPDATA) arrives
// intact as UTF-8.
#include "platform/env.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <filesystem>
#include <vector>

#include "platform/paths.h"
#include "platform/utf16_win.h"

namespace lumerith {

std::optional<std::string> get_env(const char* name) {
    const std::wstring wide_name = to_wide(name);
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        // 0 means unset, or set to the empty text.
        if (n == 0) return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string>("");
        if (n < value.size()) return to_utf8(std::wstring_view(value.data(), n));
        value.resize(n);  // too small: n is the size needed, terminator included
    }
}

std::string home_dir() {
    PWSTR path = nullptr;
    std::string out;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &path))) out = to_utf8(path);
    CoTaskMemFree(path);
    return out;
}

std::string current_dir() {
    std::error_code ec;
    const auto p = std::filesystem::current_path(ec);
    return ec ? std::string(".") : utf8_path(p);
}

std::string executable_dir() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) return utf8_path(std::filesystem::path(std::wstring(buf.data(), n)).parent_path());
        buf.resize(buf.size() * 2);  // the name was cut short
    }
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    SetConsoleOutputCP(CP_UTF8);
    int n = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(to_utf8(wide[i]));
    LocalFree(wide);
    return out;
}

}  // namespace lumerith
