#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <system_error>

#include "platform/paths.h"
#include "platform/replace_file.h"
#include "platform/utf16_win.h"

namespace lumerith::replace_detail {

namespace {
[[noreturn]] void throw_error(DWORD code, const std::string& what) {
    throw std::system_error(static_cast<int>(code), std::system_category(), what);
}
// The error code is read before anything else can overwrite it.
[[noreturn]] void throw_last_error(const std::string& what) { throw_error(GetLastError(), what); }

std::wstring wide(const std::string& path) { return fs_path(path).make_preferred().wstring(); }

// Attributes that the new file takes over from the one it replaces.
constexpr DWORD KEPT_ATTRIBUTES =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
}  // namespace

bool create_new_file(const std::string& path, const std::string& target) {
    const DWORD old_attributes = GetFileAttributesW(wide(target).c_str());
    const DWORD attributes = old_attributes != INVALID_FILE_ATTRIBUTES && (old_attributes & KEPT_ATTRIBUTES) != 0
                                 ? old_attributes & KEPT_ATTRIBUTES
                                 : FILE_ATTRIBUTE_NORMAL;
    const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_EXISTS) return false;
        throw_error(err, "cannot create a temporary file " + path);
    }
    CloseHandle(h);
    return true;
}

void sync_file(const std::string& path) {
    const HANDLE h =
        CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw_last_error("cannot open " + path);
    const BOOL flushed = FlushFileBuffers(h);
    const DWORD err = GetLastError();
    CloseHandle(h);
    if (!flushed) throw_error(err, "cannot write " + path);
}

void rename_over(const std::string& from, const std::string& to) {
    // Its owner made a read-only file so to keep it as it is. Windows refuses
    // to move a file over a read-only one, but not every implementation of
    // the call does (Wine replaces it), so the rule is kept here.
    const DWORD old_attributes = GetFileAttributesW(wide(to).c_str());
    if (old_attributes != INVALID_FILE_ATTRIBUTES && (old_attributes & FILE_ATTRIBUTE_READONLY) != 0)
        throw_error(ERROR_ACCESS_DENIED, "cannot write " + to);
    // Fails while another program holds the target open (always when it did
    // not share delete access): the target then keeps its old content. With
    // write-through the move is on disk when the call returns.
    if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw_last_error("cannot replace " + to);
}

void remove_file(const std::string& path) noexcept {
    if (!path.empty()) DeleteFileW(wide(path).c_str());
}

unsigned long process_id() noexcept { return GetCurrentProcessId(); }

bool process_alive(unsigned long pid) noexcept {
    if (pid == GetCurrentProcessId()) return true;
    if (pid > MAXDWORD) return false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;  // there, but not ours to look at
    DWORD code = 0;
    const bool alive = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return alive;
}

std::vector<std::string> names_starting_with(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> out;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(wide(join_windows(folder, prefix + "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return out;
    do {
        // The pattern matches short (8.3) names too: look at the long name.
        std::string name = to_utf8(found.cFileName);
        if (std::string_view(name).starts_with(prefix)) out.push_back(std::move(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return out;
}

}  // namespace lumerith::replace_detail
