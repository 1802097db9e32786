// A lock that every process of this user agrees on, held on a small file of
// its own beside what it guards (the text cache's file). The system lets it go
// when the process ends, however it ends, so a killed process never leaves it
// held.
#pragma once

#include <chrono>
#include <string>

namespace lumerith {

class FileLock {
public:
    // Waits up to `wait` for the lock on the file at the UTF-8 path (made,
    // 0600, when missing). held() says whether it came; timed_out() whether
    // another process held it all that time (rather than the file not opening).
    FileLock(const std::string& path, std::chrono::milliseconds wait) noexcept;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const noexcept { return held_; }
    bool timed_out() const noexcept { return timed_out_; }

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    bool held_ = false;
    bool timed_out_ = false;
};

}  // namespace lumerith
