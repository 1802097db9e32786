// Which shared index a search uses: --index, then LUMERITH_INDEX_URL, then
// index.json in the data folder; never config.json.
#include <gtest/gtest.h>

#include "platform/paths.h"
#include "storage/index_url.h"
#include "storage_fixture.h"

namespace lumerith::testing {
namespace {

class IndexChoice : public StorageTest {};

TEST_F(IndexChoice, FlagThenEnvironmentThenIndexJson) {
    const std::string flag_url = "postgresql://flag/db";
    const std::string env_url = "postgresql://env/db";
    const std::string file_url = "postgresql://u@ファイル/db?sslmode=verify-full";
    struct Case {
        const char* what;
        std::optional<std::string> flag;
        const char* env;                  // nullptr: unset
        std::optional<std::string> file;  // index.json's bytes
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
        std::filesystem::remove(data_dir() + "/index.json");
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

// The cache window names the server: never with its password, in a URL's
// user part, in its parameters or among key=value settings.
TEST(IndexAddressShown, HoldsNoPassword) {
    struct Case {
        const char* address;
        const char* shown;
    } cases[] = {
        {"postgresql://search:s3cret@db.example:5432/lumerith?sslmode=verify-full",
         "postgresql://search@db.example:5432/lumerith?sslmode=verify-full"},
        {"postgres://search:s3cret@db.example/lumerith", "postgres://search@db.example/lumerith"},
        {"postgresql://search@db.example/lumerith", "postgresql://search@db.example/lumerith"},
        {"postgresql://db.example/lumerith", "postgresql://db.example/lumerith"},
        {"postgresql://:s3cret@db.example/lumerith", "postgresql://@db.example/lumerith"},
        // '@' and '/' inside the password: the last '@' ends the user part.
        {"postgresql://search:s3@c/ret@[::1]:5432/lumerith", "postgresql://search@[::1]:5432/lumerith"},
        {"postgresql:///lumerith?host=/run/pg&password=s3cret&sslmode=require",
         "postgresql:///lumerith?host=/run/pg&sslmode=require"},
        {"postgresql://u@h/db?password=s3cret", "postgresql://u@h/db"},
        // The key's passphrase too, and names written percent-encoded.
        {"postgresql://u@h/db?sslmode=verify-full&sslpassword=s3cret", "postgresql://u@h/db?sslmode=verify-full"},
        {"postgresql://u@h/db?pass%77ord=s3cret&%70assword=cret", "postgresql://u@h/db"},
        {"host=h sslkey=/k.pem sslpassword=s3cret", "host=h sslkey=/k.pem"},
        {"host=db.example user=search password=s3cret dbname=lumerith", "host=db.example user=search dbname=lumerith"},
        {"password = s3cret host=db.example", "host=db.example"},
        {"host=db.example password='s3 \\'cret' sslmode=verify-full", "host=db.example sslmode=verify-full"},
        {"host='my host' password=s3\\ cret", "host='my host'"},
        {"dbname=lumerith", "dbname=lumerith"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const std::string shown = index_address_without_password(c.address);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(shown.find("s3"), std::string::npos);
        EXPECT_EQ(shown.find("cret"), std::string::npos);
    }
}

}  // namespace
}  // namespace lumerith::testing
