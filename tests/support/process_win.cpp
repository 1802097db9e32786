// run_process and thread_count on Windows: CreateProcessW with a command line
// quoted by the C runtime's rules, both output streams read on threads of
// their own so that neither pipe fills up and blocks the child.
#include "support/process.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <tlhelp32.h>

#include <cwctype>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/utf16_win.h"

namespace lumerith::testing {

namespace {

// One argument as the C runtime's command-line parser reads it back.
std::wstring quote_argument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

struct Handle {
    HANDLE h = nullptr;
    ~Handle() {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

void drain(HANDLE pipe, std::string* sink) {
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) sink->append(buf, n);
}

}  // namespace

int thread_count() {
    Handle snapshot{CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0)};
    if (snapshot.h == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateToolhelp32Snapshot failed");
    const DWORD self = GetCurrentProcessId();
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int n = 0;
    for (BOOL more = Thread32First(snapshot.h, &entry); more; more = Thread32Next(snapshot.h, &entry)) {
        if (entry.th32OwnerProcessID == self) ++n;
    }
    return n;
}

ProcessResult run_process(const std::vector<std::string>& argv) { return run_process(argv, {}); }

namespace {

// The environment block for CreateProcessW: this process's variables with
// `changes` applied (names compared without regard to case, as Windows does).
std::wstring environment_with(const std::vector<std::string>& changes) {
    std::vector<std::wstring> vars;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p; p += std::wcslen(p) + 1) vars.emplace_back(p);
        FreeEnvironmentStringsW(block);
    }
    auto name_of = [](const std::wstring& var) {
        // "=C:=C:\..." entries name a drive's folder: their name starts after the first "=".
        const std::size_t eq = var.find(L'=', 1);
        std::wstring name = var.substr(0, eq);
        for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
        return name;
    };
    for (const std::string& change : changes) {
        const std::wstring wide = to_wide(change);
        const std::wstring name = name_of(wide);
        std::erase_if(vars, [&](const std::wstring& var) { return name_of(var) == name; });
        if (wide.find(L'=') != std::wstring::npos) vars.push_back(wide);
    }
    std::wstring out;
    for (const std::wstring& var : vars) {
        out += var;
        out += L'\0';
    }
    out += L'\0';
    return out;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env_changes) {
    if (argv.empty()) throw std::invalid_argument("run_process: no program");
    std::wstring command_line;
    for (const std::string& a : argv) {
        if (!command_line.empty()) command_line += L' ';
        command_line += quote_argument(to_wide(a));
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Handle out_read, out_write, err_read, err_write, null_in;
    if (!CreatePipe(&out_read.h, &out_write.h, &inherit, 0) || !CreatePipe(&err_read.h, &err_write.h, &inherit, 0))
        throw std::runtime_error("CreatePipe failed");
    SetHandleInformation(out_read.h, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read.h, HANDLE_FLAG_INHERIT, 0);
    null_in.h =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_in.h;
    startup.hStdOutput = out_write.h;
    startup.hStdError = err_write.h;
    PROCESS_INFORMATION info{};
    const std::wstring program = to_wide(argv[0]);
    // A path is started as it is; a bare name is looked up as a shell would.
    const bool has_folder = program.find_first_of(L"\\/") != std::wstring::npos;
    std::wstring environment = environment_with(env_changes);
    // Under Wine a start can fail for the moment while many tests start
    // programs at once; a program that is not there fails at once.
    DWORD error = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (CreateProcessW(has_folder ? program.c_str() : nullptr, command_line.data(), nullptr, nullptr, TRUE,
                           CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &info))
            break;
        error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) break;
        Sleep(200);
    }
    if (!info.hProcess) throw std::runtime_error("cannot start " + argv[0] + " (error " + std::to_string(error) + ")");
    Handle process{info.hProcess}, thread{info.hThread};
    // Only the child holds the write ends now: reading ends when it exits.
    CloseHandle(out_write.h);
    out_write.h = nullptr;
    CloseHandle(err_write.h);
    err_write.h = nullptr;

    ProcessResult result;
    std::thread err_reader(drain, err_read.h, &result.err);
    drain(out_read.h, &result.out);
    err_reader.join();
    WaitForSingleObject(process.h, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.h, &code);
    result.exit_code = static_cast<int>(code);
    return result;
}

}  // namespace lumerith::testing
