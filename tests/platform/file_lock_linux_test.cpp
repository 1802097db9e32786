// The lock between processes: another process holding it makes the wait run
// out (and says so), and it is free again once that process is gone, however
// it ended.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "platform/file_lock.h"
#include "support/temp_dir.h"

namespace lumerith::testing {
namespace {

using std::chrono::milliseconds;

TEST(FileLock, HeldByAnotherProcessUntilItIsKilled) {
    const TempDir dir;
    const std::string path = dir.str() + "/a.lock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const FileLock held(path, milliseconds(1000));
        const char c = held.held() ? 'y' : 'n';
        if (::write(ready[1], &c, 1) != 1) _exit(1);
        ::pause();  // until killed, the lock still held
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    {
        const auto start = std::chrono::steady_clock::now();
        const FileLock other(path, milliseconds(200));
        EXPECT_FALSE(other.held());
        EXPECT_TRUE(other.timed_out());
        EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(200));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const FileLock after(path, milliseconds(200));
    EXPECT_TRUE(after.held());
    EXPECT_FALSE(after.timed_out());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::close(ready[0]);
    ::close(ready[1]);
}

// A lock file that cannot be made is no wait at all: neither held nor timed out.
TEST(FileLock, AFileThatCannotBeMadeIsNoWait) {
    const TempDir dir;
    const FileLock lock(dir.str() + "/missing/a.lock", milliseconds(5000));
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(lock.timed_out());
}

}  // namespace
}  // namespace lumerith::testing
