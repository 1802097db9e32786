/*
 * Takes an exclusive lock by trying without blocking, sleeping 5 ms between tries until the
 * deadline; the open handle carries the lock until the destructor closes it.
 */
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <thread>

#include "platform/file_lock.h"
#include "platform/utf16_win.h"

namespace lumerith {

FileLock::FileLock(const std::string& path, std::chrono::milliseconds wait) noexcept {
    try {
        const HANDLE h = CreateFileW(to_wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        // handle_ stays null here, so the destructor has nothing to close.
        if (h == INVALID_HANDLE_VALUE) return;
        handle_ = h;
        const auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            // Zeroed, it places the one-byte lock at offset 0, the same byte for every process.
            OVERLAPPED at{};
            if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
                held_ = true;
                return;
            }
            // An error other than contention ends the wait with timed_out_ still false.
            if (GetLastError() != ERROR_LOCK_VIOLATION) return;
            if (std::chrono::steady_clock::now() >= until) {
                timed_out_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } catch (...) {
    }
}

FileLock::~FileLock() {
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));  // lets the lock go
}

}  // namespace lumerith
