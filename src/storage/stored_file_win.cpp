// Replacing a stored file on Windows: the bytes go to a new file beside the
// target, and MoveFileExW puts that file in the target's place. Whatever
// fails, the target holds either all of its old content or all of the new one.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/paths.h"
#include "storage/stored_file.h"

namespace lumerith {

namespace {

[[noreturn]] void throw_error(DWORD code, const char* what, const std::string& path) {
    throw std::system_error(static_cast<int>(code), std::system_category(), what + path);
}

// The error code is read before anything else can overwrite it.
[[noreturn]] void throw_last_error(const char* what, const std::string& path) {
    throw_error(GetLastError(), what, path);
}

// Attributes that the new file takes over from the one it replaces.
constexpr DWORD KEPT_ATTRIBUTES =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// "config.json.tmp-1234-7": the writer's process id and a counter.
constexpr std::wstring_view TEMP_MARK = L".tmp-";

bool process_alive(unsigned long long pid) {
    if (pid == GetCurrentProcessId()) return true;
    if (pid > MAXDWORD) return false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;  // there, but not ours to look at
    DWORD code = 0;
    const bool alive = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return alive;
}

// Temporary files that writers killed part-way left beside `target`. A file
// of a process that still runs is its write in progress and stays.
void remove_leftovers(const std::wstring& target) {
    const std::size_t slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1);
    const std::wstring prefix = target.substr(folder.size()) + std::wstring(TEMP_MARK);
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((target + std::wstring(TEMP_MARK) + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // The pattern matches short (8.3) names too: look at the long name.
        const std::wstring_view name = found.cFileName;
        if (!name.starts_with(prefix)) continue;
        const std::wstring_view rest = name.substr(prefix.size());
        const std::wstring_view digits = rest.substr(0, rest.find(L'-'));
        if (digits.empty() || digits.size() > 10 || digits.find_first_not_of(L"0123456789") != std::wstring_view::npos)
            continue;
        if (!process_alive(std::stoull(std::wstring(digits)))) DeleteFileW((folder + std::wstring(name)).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Removes the temporary file unless the move has taken it over.
struct TempFile {
    std::wstring path;
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool keep = false;
    ~TempFile() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        if (!keep && !path.empty()) DeleteFileW(path.c_str());
    }
};

}  // namespace

void replace_stored_file(const std::string& path, std::string_view bytes) {
    const std::wstring target = fs_path(path).make_preferred().wstring();

    // Its owner made a read-only file so to keep it as it is. Windows refuses
    // to move a file over a read-only one, but not every implementation of
    // the call does (Wine replaces it), so the rule is kept here.
    const DWORD old_attributes = GetFileAttributesW(target.c_str());
    const bool existed = old_attributes != INVALID_FILE_ATTRIBUTES;
    if (existed && (old_attributes & FILE_ATTRIBUTE_READONLY) != 0)
        throw_error(ERROR_ACCESS_DENIED, "cannot write ", path);
    const DWORD new_attributes = existed && (old_attributes & KEPT_ATTRIBUTES) != 0
                                     ? old_attributes & KEPT_ATTRIBUTES
                                     : FILE_ATTRIBUTE_NORMAL;

    static std::atomic<unsigned> counter{0};
    TempFile temp;
    for (int attempt = 0; temp.handle == INVALID_HANDLE_VALUE; ++attempt) {
        temp.path = target + std::wstring(TEMP_MARK) + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
        temp.handle = CreateFileW(temp.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, new_attributes, nullptr);
        if (temp.handle == INVALID_HANDLE_VALUE) {
            const DWORD err = GetLastError();
            temp.path.clear();
            if (err != ERROR_FILE_EXISTS || attempt >= 100)
                throw_error(err, "cannot create a temporary file beside ", path);
        }
    }
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(temp.handle, bytes.data(), chunk, &written, nullptr)) throw_last_error("cannot write ", path);
        bytes.remove_prefix(written);
    }
    if (!FlushFileBuffers(temp.handle)) throw_last_error("cannot write ", path);
    const HANDLE handle = temp.handle;
    temp.handle = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) throw_last_error("cannot write ", path);
    // Fails while another program holds the target open (always when it did
    // not share delete access; under Wine whatever it shared): the target then
    // keeps its old content and the new file is removed. With write-through
    // the move is on disk when the call returns.
    if (!MoveFileExW(temp.path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw_last_error("cannot replace ", path);
    temp.keep = true;
    remove_leftovers(target);
}

}  // namespace lumerith
