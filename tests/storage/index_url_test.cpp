// Which shared index a search uses: --index, then LUMERITH_INDEX_URL, then
// index.json in the data folder; never config.json.
#include <gtest/gtest.h>

#include "platform/paths.h"
#include "storage/index_url.h"
#include "storage_fixture.h"

namespace lumerith::testing {
namespace {

class IndexChoice : public StorageTest {};

// Each row sets the three sources and names the URL that should win; nullopt means no shared
// index. The rows with an unusable index.json expect the same result as having no file, not an
// exception.
TEST_F(IndexChoice, FlagThenEnvironmentThenIndexJson) {
    const std::string flag_url = "postgresql://flag/db";
    const std::string env_url = "postgresql://env/db";
    const std::string file_url = "postgresql://u@ファイル/db?sslmode=verify-full";
    struct Case {
        const char* what;
        std::optional<std::string> flag;
        const char* env;                   // nullptr: unset
        std::optional<std::string> file;   // index.json's bytes
        std::optional<std::string> expected;
    } cases[] = {
        {"nothing set: the local cache", std::nullopt, nullptr, std::nullopt, std::nullopt},
        {"the flag wins", flag_url, env_url.c_str(), R"({"url": ")" + file_url + R"("})", flag_url},
        {"then the environment", std::nullopt, env_url.c_str(), R"({"url": ")" + file_url + R"("})", env_url},
        {"then index.json", std::nullopt, nullptr, R"({"url": ")" + file_url + R"("})", file_url},
        {"empty flag and variable count as unset", std::string(), "", R"({"url": ")" + file_url + R"("})", file_url},
        {"an empty url in the file", std::nullopt, nullptr, R"({"url": ""})", std::nullopt},
        {"not JSON", std::nullopt, nullptr, "postgresql://bare/line", std::nullopt},
        {"no url", std::nullopt, nullptr, R"({"server": "x"})", std::nullopt},
        {"url not text", std::nullopt, nullptr, R"({"url": 5})", std::nullopt},
        {"not an object", std::nullopt, nullptr, R"(["postgresql://x/db"])", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnvVar env("LUMERITH_INDEX_URL", c.env);
        // Without this, a row that has no file would read the index.json of the row before it.
        // Removing a file that does not exist is not an error.
        std::filesystem::remove(data_dir() + "/index.json");
        // This path is relative to the temporary root and must name the same file as data_dir() +
        // "/index.json", or the rows with a file would test nothing.
        if (c.file) tmp_.create("Corvanta/FileSearchTool/index.json", *c.file);
        EXPECT_EQ(shared_index_url(c.flag), c.expected);
    }
}

TEST_F(IndexChoice, NeverFromConfigJson) {
    // The variable is unset so that a value from the machine running the tests cannot supply a
    // URL.
    EnvVar env("LUMERITH_INDEX_URL", nullptr);
    // The URL is planted under two plausible keys, so a fallback to either one would show up as a
    // result other than nullopt.
    write_config(R"({"url": "postgresql://config/db", "index": "postgresql://config/db"})");
    EXPECT_EQ(shared_index_url(), std::nullopt);
    EXPECT_EQ(get_index_config_path(), join_native(data_dir(), "index.json"));
}

}  // namespace
}  // namespace lumerith::testing
