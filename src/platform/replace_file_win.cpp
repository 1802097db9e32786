#include <windows.h>

#include <string>
#include <system_error>

#include "platform/paths.h"
#include "platform/replace_file.h"

namespace lumerith::replace_detail {

namespace {
[[noreturn]] void throw_last_error(const std::string& what) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}
std::wstring wide(const std::string& path) { return fs_path(path).wstring(); }
}  // namespace

bool create_new_file(const std::string& path) {
    const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_EXISTS) return false;
        throw_last_error("cannot create a temporary file " + path);
    }
    CloseHandle(h);
    return true;
}

void sync_file(const std::string& path) {
    const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
    if (h == INVALID_HANDLE_VALUE) throw_last_error("cannot open " + path);
    const BOOL flushed = FlushFileBuffers(h);
    const DWORD err = GetLastError();
    CloseHandle(h);
    if (!flushed) {
        SetLastError(err);
        throw_last_error("cannot write " + path);
    }
}

void rename_over(const std::string& from, const std::string& to) {
    // Fails on a read-only target, or one that a viewer holds open.
    if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw_last_error("cannot replace " + to);
}

void remove_file(const std::string& path) noexcept {
    if (!path.empty()) DeleteFileW(wide(path).c_str());
}

unsigned long process_id() noexcept { return GetCurrentProcessId(); }

}  // namespace lumerith::replace_detail
