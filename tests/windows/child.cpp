/*
 * Starts a process, waits up to 60 seconds for its exit code, and on destruction ends it if it
 * still runs before closing both handles.
 */
#include "child.h"

#include <stdexcept>

namespace lumerith::testing {

Child::Child(const std::wstring& arguments, const std::wstring& executable) {
    std::wstring exe = executable;
    if (exe.empty()) {
        wchar_t self[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) throw std::runtime_error("cannot name this executable");
        exe.assign(self, n);
    }
    // The quotes keep a path with spaces together as the first argument. CreateProcessW may write
    // to the command line, so it gets a mutable buffer.
    std::wstring command = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &info_))
        throw std::runtime_error("cannot start a child");
}

Child::~Child() {
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(info_.hProcess, 1);
        // TerminateProcess returns before the process is gone, so this waits up to 10 seconds for
        // its end.
        WaitForSingleObject(info_.hProcess, 10000);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
}

DWORD Child::wait() {
    if (WaitForSingleObject(info_.hProcess, 60000) != WAIT_OBJECT_0) throw std::runtime_error("the child did not end");
    DWORD code = 1;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
}

}  // namespace lumerith::testing
