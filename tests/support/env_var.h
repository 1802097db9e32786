// One environment variable set or unset for the life of an object, for tests
// that point the program somewhere else.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/utf16_win.h"
#endif

namespace lumerith::testing {

// Sets a variable (unsets it when value is null) for the rest of the process:
// on Windows through the wide-character API that the program reads it with.
inline void set_env(const char* name, const char* value) {
#ifdef _WIN32
    SetEnvironmentVariableW(to_wide(name).c_str(), value ? to_wide(value).c_str() : nullptr);
#else
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
#endif
}

// Sets or unsets one variable for the life of the object (on Windows through
// the wide-character API that the program reads it with: the values are UTF-8).
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
#ifdef _WIN32
        std::wstring old(32767, L'\0');
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(to_wide(name).c_str(), old.data(), static_cast<DWORD>(old.size()));
        if (n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND) old_ = to_utf8(std::wstring_view(old.data(), n));
#else
        if (const char* old = std::getenv(name)) old_ = old;
#endif
        set(value);
    }
    ~EnvVar() { set(old_ ? old_->c_str() : nullptr); }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    void set(const char* value) const { set_env(name_, value); }
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace lumerith::testing
