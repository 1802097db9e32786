// The Linux shell starts xdg-open and lp with an argument vector and turns a
// refusal into a failure carrying the tool's own error text. Fake tools on
// PATH stand in for the real ones.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/shell.h"
#include "support/temp_dir.h"

namespace lumerith::testing {
namespace {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        saved_path_ = path ? path : "";
        ::setenv("PATH", (bin.str() + ":/usr/bin:/bin").c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", saved_path_.c_str(), 1); }

    // A tool that writes its arguments, one a line, to args.txt.
    void fake_tool(const std::string& name, const std::string& body) {
        const std::string path = bin.create(name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                                                      bin.str() + "/args.txt\n" + body);
        ::chmod(path.c_str(), 0755);
    }
    std::string args() const { return read_file(bin.str() + "/args.txt"); }

    TempDir bin;
    std::unique_ptr<Shell> shell = make_system_shell();

private:
    std::string saved_path_;
};

TEST_F(ShellTest, OpenAndPrintHandTheAbsolutePathToTheirTools) {
    fake_tool("xdg-open", "exit 0\n");
    fake_tool("lp", "exit 0\n");
    shell->open("/tmp/a file; with 'quotes'.pdf");
    EXPECT_EQ(args(), "/tmp/a file; with 'quotes'.pdf\n");
    shell->print("/tmp/x.pdf");
    EXPECT_EQ(args(), "--\n/tmp/x.pdf\n");
    // A relative name that looks like an option reaches the tool as a path.
    shell->open("-h.pdf");
    const std::string got = args();
    EXPECT_EQ(got.front(), '/');
    EXPECT_NE(got.find("/-h.pdf\n"), std::string::npos);
}

TEST_F(ShellTest, RefusalCarriesTheToolsErrorText) {
    fake_tool("xdg-open", "echo 'xdg-open: no method available for opening' >&2\nexit 3\n");
    fake_tool("lp", "exit 4\n");
    try {
        shell->open("/tmp/a.pdf");
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "xdg-open: no method available for opening");
    }
    try {
        shell->print("/tmp/a.pdf");
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "lp exited with status 4");
    }
}

TEST_F(ShellTest, MissingToolIsAFailure) {
    ::setenv("PATH", bin.str().c_str(), 1);
    EXPECT_THROW(shell->open("/tmp/a.pdf"), std::runtime_error);
    EXPECT_THROW(shell->print("/tmp/a.pdf"), std::runtime_error);
}

}  // namespace
}  // namespace lumerith::testing
