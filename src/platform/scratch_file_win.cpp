/*
 * Creates a temporary file that Windows itself deletes once its handle is closed, even when the
 * process is killed. Ownership climbs from HANDLE to descriptor to FILE, so the caller's fclose
 * releases all three. A step that fails closes what the one before it opened and returns nullptr.
 */
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <string>

#include "platform/scratch_file.h"

namespace lumerith {

std::FILE* open_scratch_file() noexcept {
    try {
        wchar_t dir[MAX_PATH + 1];
        const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
        // When the buffer is too small, GetTempPathW returns the size it needs, and the buffer
        // holds no usable path.
        if (n == 0 || n > MAX_PATH) return nullptr;
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            // A name nobody uses: the process, the tick count and the attempt.
            const std::wstring name = std::wstring(dir) + L"lumerith-rows-" + std::to_wstring(GetCurrentProcessId()) +
                                      L"-" + std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(attempt) +
                                      L".tmp";
            const HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            if (h == INVALID_HANDLE_VALUE) {
                // Only a taken name is worth another attempt; other errors, such as a denied
                // folder, would just repeat.
                if (GetLastError() == ERROR_FILE_EXISTS) continue;
                return nullptr;
            }
            const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
            if (fd < 0) {
                CloseHandle(h);
                return nullptr;
            }
            std::FILE* f = _fdopen(fd, "w+b");
            // The descriptor owns the handle by now, so _close releases both; a CloseHandle as
            // well would close it twice.
            if (!f) _close(fd);
            return f;
        }
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

int seek_file(std::FILE* f, long long offset) noexcept { return _fseeki64(f, offset, SEEK_SET); }

long long tell_file(std::FILE* f) noexcept { return _ftelli64(f); }

}  // namespace lumerith
