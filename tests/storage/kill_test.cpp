// A writer killed at any moment leaves each stored file with its old or its
// new content, never a mix or nothing; what it leaves behind is cleaned up by
// the next save and never read as the real file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "storage/config.h"
#include "storage/history.h"
#include "storage/stored_file.h"
#include "storage_fixture.h"

namespace lumerith::testing {
namespace {

namespace fs = std::filesystem;

class KillTest : public StorageTest {};

// Two contents of each file, large enough that a write takes a while.
AppConfig config_version(int v) {
    AppConfig c = AppConfig::object();
    c["version"] = v;
    c["display_text"] = std::string(200000, v ? 'b' : 'a');
    return c;
}
std::vector<std::string> history_version(int v) {
    return std::vector<std::string>(20, std::string(5000, v ? 'y' : 'x'));
}

TEST_F(KillTest, EveryKillLeavesTheOldOrTheNewFile) {
    save_config(config_version(0));
    save_history(history_version(0));
    const std::string configs[] = {serialize_config(config_version(0)), serialize_config(config_version(1))};
    const std::string history_a = read_file(history_file());
    save_history(history_version(1));
    const std::string history_b = read_file(history_file());

    std::mt19937 random(12345);
    constexpr int KILLS = 300;
    int mixed = 0;
    for (int kill = 0; kill < KILLS; ++kill) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child saves both files in a loop until it is killed.
            for (int v = 0;; v ^= 1) {
                save_config(config_version(v));
                save_history(history_version(v));
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::string config = read_file(config_file());
        const std::string history = read_file(history_file());
        if ((config != configs[0] && config != configs[1]) || (history != history_a && history != history_b)) {
            ++mixed;
            ADD_FAILURE() << "after kill " << kill << ": config " << config.size() << " bytes, history "
                          << history.size() << " bytes";
        }
    }
    EXPECT_EQ(mixed, 0);

    // Leftovers of the killed writers go with the next save of each file.
    save_config(config_version(0));
    save_history(history_version(0));
    for (const auto& entry : fs::directory_iterator(data_dir())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
    EXPECT_EQ(load_config(), config_version(0));
}

TEST_F(KillTest, ALeftoverOfALiveWriterStaysAndNoneIsReadAsTheFile) {
    save_config(config_version(0));
    // One of a process that still runs (this one's parent), one of a gone one.
    const std::string live = config_file() + ".tmp-" + std::to_string(::getppid()) + "-0";
    const std::string dead = config_file() + ".tmp-999999999-3";
    for (const std::string& p : {live, dead}) {
        std::ofstream(p) << "{\"version\": 7";  // half-written
    }
    EXPECT_EQ(load_config(), config_version(0));
    save_config(config_version(1));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_FALSE(fs::exists(dead));
    fs::remove(live);
}

}  // namespace
}  // namespace lumerith::testing
