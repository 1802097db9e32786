// The name a file has in the shared index on Windows. A mapped network drive
// needs a network provider that Wine lacks; what runs here is every path that
// must come back as collected: a local drive, a drive letter with nothing
// behind it, a UNC path, a relative path, Japanese names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/shared_name.h"

namespace lumerith {
namespace {

TEST(WindowsSharedName, PathsOffAMappedDriveStayAsCollected) {
    std::vector<std::string> paths = {
        "C:\\見積\\a.pdf",
        "c:/見積/a.pdf",
        "Q:\\見積\\a.pdf",              // no drive there
        "\\\\nas\\share\\見積\\a.pdf",  // already UNC
        "\\\\?\\C:\\見積\\a.pdf",
        "見積\\a.pdf",
        "C:",
        "",
    };
    // check.sh's own drive letter, a local folder behind it.
    if (auto drive = get_env("LUMERITH_TEST_DRIVE"); drive && !drive->empty())
        paths.push_back(*drive + "\\見積\\a.pdf");
    for (const std::string& path : paths) EXPECT_EQ(shared_file_name(path), path);
}

}  // namespace
}  // namespace lumerith
