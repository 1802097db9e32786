// Permissions do not stop root, so these cases run the storage code as the
// user nobody: the test re-runs this executable under setpriv, selecting the
// disabled child test below, which does one action and prints what it saw.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "storage/config.h"
#include "storage/history.h"
#include "storage_fixture.h"
#include "support/process.h"

extern char** environ;

namespace lumerith {
namespace {

namespace fs = std::filesystem;
using testing::copy_runnable_by_anyone;
using testing::read_file;
using testing::TempDir;

constexpr const char* ACTION_VAR = "LUMERITH_STORAGE_CHILD_ACTION";

// The child's side: only does something when started by run_as_nobody.
TEST(DISABLED_StorageChild, Run) {
    const char* action = std::getenv(ACTION_VAR);
    ASSERT_NE(action, nullptr);
    const std::string a = action;
    if (a == "choose_folder") {
        update_config([](AppConfig& c) { set_folder_keys(c, {"/new"}); });
        add_history("new keyword");
    } else if (a == "start") {
        const StartupSettings s = read_startup_settings(load_config());
        std::cout << "RESULT folder1=" << s.folders[0] << " size=" << s.display.display_font_size
                  << " history=" << load_history().size() << std::endl;
    } else {
        FAIL() << "unknown action " << a;
    }
}

struct ChildRun {
    int status = -1;
    std::string out;
    std::string err;
};

ChildRun run_as_nobody(const std::string& action, const std::string& appdata) {
    const TempDir capture;  // root-only: the child's streams are opened before privileges drop
    const std::string out_file = capture.str() + "/out";
    const std::string err_file = capture.str() + "/err";
    const TempDir bin;
    const std::string self = copy_runnable_by_anyone(fs::read_symlink("/proc/self/exe").string(), bin);

    std::vector<std::string> args = {"/usr/bin/setpriv",
                                     "--reuid=nobody",
                                     "--regid=nogroup",
                                     "--clear-groups",
                                     self,
                                     "--gtest_filter=DISABLED_StorageChild.Run",
                                     "--gtest_also_run_disabled_tests"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view v(*e);
        if (!v.starts_with("APPDATA=") && !v.starts_with(ACTION_VAR) && !v.starts_with("GTEST_")) env.emplace_back(v);
    }
    env.push_back("APPDATA=" + appdata);
    env.push_back(std::string(ACTION_VAR) + "=" + action);

    auto pointers = [](std::vector<std::string>& v) {
        std::vector<char*> p;
        for (std::string& s : v) p.push_back(s.data());
        p.push_back(nullptr);
        return p;
    };
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    ChildRun run;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start setpriv: " << rc;
        return run;
    }
    waitpid(pid, &run.status, 0);
    run.out = read_file(out_file);
    run.err = read_file(err_file);
    return run;
}

class StorageAsOtherUser : public testing::StorageTest {
protected:
    void SetUp() override {
        ASSERT_EQ(::geteuid(), 0u) << "these tests change file owners' rights and need root";
        // The child must reach the data folder through the temporary root.
        fs::permissions(tmp_.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        fs::create_directories(data_dir());
        fs::permissions(tmp_.path() / "Corvanta",
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    }
    void set_mode(const std::string& path, fs::perms mode) { fs::permissions(path, mode); }
    std::size_t files_in_data_dir() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(data_dir()), fs::directory_iterator()));
    }
};

constexpr auto READ_ONLY_FOR_ALL = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr auto OPEN_FOLDER = fs::perms::all;
constexpr auto ROOTS_FOLDER = fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec;

// The user made config.json read-only: the folder is writable, so a rename
// could go around the file, but the write must fail and keep the old content.
TEST_F(StorageAsOtherUser, ReadOnlyConfigKeepsOldContent) {
    const std::string old = "{\n  \"folders\": [\n    \"/old\"\n  ]\n}";
    write_config(old);
    set_mode(config_file(), READ_ONLY_FOR_ALL);
    set_mode(data_dir(), OPEN_FOLDER);

    const ChildRun run = run_as_nobody("choose_folder", tmp_.str());
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out << run.err;
    EXPECT_NE(run.err.find("Error in writing config.json"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(config_file()), old);
    EXPECT_EQ(read_startup_settings(load_config()).folders[0], "/old");
    // history.json was new and the folder writable: that write went through.
    EXPECT_EQ(read_file(history_file()), "[\n  \"new keyword\"\n]");
    EXPECT_EQ(files_in_data_dir(), 2u);
}

// A data folder the user may read but not write: every write fails, reported,
// and nothing is left behind; the files keep their content.
TEST_F(StorageAsOtherUser, UnwritableFolderKeepsFilesAndReportsWrites) {
    const std::string old = R"({"folders": ["/old"]})";
    write_config(old);
    write_history(R"(["old keyword"])");
    for (const std::string& f : {config_file(), history_file()}) set_mode(f, fs::perms::all);
    set_mode(data_dir(), ROOTS_FOLDER);

    const ChildRun run = run_as_nobody("choose_folder", tmp_.str());
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out << run.err;
    EXPECT_NE(run.err.find("Error in writing config.json"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Error in writing history.json"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(config_file()), old);
    EXPECT_EQ(read_file(history_file()), R"(["old keyword"])");
    EXPECT_EQ(files_in_data_dir(), 2u);
}

// Files the user may not read: the settings fall back to the defaults
// silently, the history is empty with a report.
TEST_F(StorageAsOtherUser, UnreadableFilesAtStart) {
    write_config(R"({"folders": ["/old"], "display_font_size": 14})");
    write_history(R"(["old keyword"])");
    for (const std::string& f : {config_file(), history_file()}) set_mode(f, fs::perms::owner_read);
    set_mode(data_dir(), ROOTS_FOLDER);

    const ChildRun run = run_as_nobody("start", tmp_.str());
    EXPECT_NE(run.out.find("RESULT folder1= size=10 history=0"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.err.find("Error in reading history.json"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("config.json"), std::string::npos) << run.err;
}

// A data folder the user may not create: the program starts with defaults and
// goes on; nothing fails beyond the reports.
TEST_F(StorageAsOtherUser, DataFolderThatCannotBeCreated) {
    const TempDir appdata;
    fs::permissions(appdata.path(), ROOTS_FOLDER);
    const ChildRun start = run_as_nobody("start", appdata.str());
    EXPECT_NE(start.out.find("RESULT folder1= size=10 history=0"), std::string::npos) << start.out << start.err;
    const ChildRun choose = run_as_nobody("choose_folder", appdata.str());
    EXPECT_TRUE(WIFEXITED(choose.status) && WEXITSTATUS(choose.status) == 0) << choose.out << choose.err;
    EXPECT_NE(choose.err.find("Error in creating the data folder"), std::string::npos) << choose.err;
    EXPECT_NE(choose.err.find("Error in writing config.json"), std::string::npos) << choose.err;
    EXPECT_FALSE(fs::exists(appdata.path() / "Corvanta"));
}

}  // namespace
}  // namespace lumerith
