// The child modes of the test executable (see main.cpp).
#pragma once

#include <string>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace lumerith::testing {

// --report-start OUT ARG: writes the executable's folder and ARG to OUT.
inline constexpr const char* REPORT_START_FLAG = "--report-start";
// --stay: runs until it is ended.
inline constexpr const char* STAY_FLAG = "--stay";
// --close-window TITLE SECONDS: waits up to SECONDS for a visible top-level
// window of that title (another program's), writes "shown WxH maximised=0|1",
// asks it to close, and exits with 0; 1 when none came.
inline constexpr const char* CLOSE_WINDOW_FLAG = "--close-window";

// A copy of this executable started with `arguments` (a command-line tail);
// ended when the object goes.
class Child {
public:
    explicit Child(const std::wstring& arguments, const std::wstring& executable = L"");
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    DWORD pid() const { return info_.dwProcessId; }
    // Waits for the child to end by itself; its exit code.
    DWORD wait();

private:
    PROCESS_INFORMATION info_{};
};

}  // namespace lumerith::testing
