#include <windows.h>

#include <atomic>
#include <string>
#include <system_error>
#include <vector>

#include "platform/paths.h"
#include "storage/stored_file.h"

namespace lumerith {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throw_last_error(const std::string& what) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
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
    const std::wstring target = fs_path(path).wstring();

    static std::atomic<unsigned> counter{0};
    TempFile temp;
    for (int attempt = 0; temp.handle == INVALID_HANDLE_VALUE; ++attempt) {
        temp.path = target + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
        temp.handle = CreateFileW(temp.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (temp.handle == INVALID_HANDLE_VALUE) {
            const DWORD err = GetLastError();
            temp.path.clear();
            if (err != ERROR_FILE_EXISTS || attempt >= 100) {
                SetLastError(err);
                throw_last_error("cannot create a temporary file beside " + path);
            }
        }
    }
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(temp.handle, bytes.data(), chunk, &written, nullptr)) throw_last_error("cannot write " + path);
        bytes.remove_prefix(written);
    }
    if (!FlushFileBuffers(temp.handle)) throw_last_error("cannot write " + path);
    CloseHandle(temp.handle);
    temp.handle = INVALID_HANDLE_VALUE;
    // Fails on a read-only target, which then keeps its content.
    if (!MoveFileExW(temp.path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw_last_error("cannot replace " + path);
    temp.keep = true;
}

}  // namespace lumerith
