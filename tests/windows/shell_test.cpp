// Opening and printing through ShellExecuteW, and showing a file in its
// folder: a refusal comes back as a failure whose text is the system's own
// description of it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/shell.h"
#include "platform/utf16_win.h"
#include "win_support.h"

namespace lumerith {
namespace {

using testing::TempFolder;

std::string refusal(void (Shell::*verb)(const std::string&), const std::string& path) {
    const auto shell = make_system_shell();
    try {
        ((*shell).*verb)(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(accepted)";
}

struct Verb {
    const char* name;
    void (Shell::*call)(const std::string&);
};
const Verb VERBS[] = {{"open", &Shell::open}, {"print", &Shell::print}};

TEST(WindowsShell, MissingFileIsAFailureWithTheSystemsText) {
    TempFolder tmp;
    for (const Verb& verb : VERBS) {
        SCOPED_TRACE(verb.name);
        EXPECT_EQ(refusal(verb.call, tmp.utf8() + "\\存在しない 見積.pdf"),
                  testing::system_message(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(refusal(verb.call, tmp.utf8() + "/存在しない.pdf"), testing::system_message(ERROR_FILE_NOT_FOUND));
        // A missing folder on the way: the system says so in one of its two words.
        const std::string in_missing_folder = refusal(verb.call, tmp.utf8() + "\\無いフォルダ\\a.pdf");
        EXPECT_TRUE(in_missing_folder == testing::system_message(ERROR_FILE_NOT_FOUND) ||
                    in_missing_folder == testing::system_message(ERROR_PATH_NOT_FOUND))
            << in_missing_folder;
    }
}

// The file exists (under a Japanese name, so the name must reach the system
// intact to be found) but no application prints its type: the failure names
// the missing association, not some step the shell tried on the way.
TEST(WindowsShell, TypeWithoutAnApplicationIsAFailureWithTheSystemsText) {
    TempFolder tmp;
    const std::wstring file = tmp.wide() + L"\\見積書 第2版.lumerith-no-such-type";
    testing::write_bytes(file, "x");
    EXPECT_EQ(refusal(&Shell::print, to_utf8(file)), testing::system_message(ERROR_NO_ASSOCIATION));
}

// The folder of a file that is gone is not opened: the failure says why.
TEST(WindowsShell, ShowInFolderOfAMissingFileIsAFailureWithTheSystemsText) {
    TempFolder tmp;
    EXPECT_EQ(refusal(&Shell::show_in_folder, tmp.utf8() + "\\存在しない 見積.pdf"),
              testing::system_message(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace lumerith
