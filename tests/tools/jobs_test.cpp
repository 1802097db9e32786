// lumerith-search --jobs: the number of reading threads never changes what is written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/process.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using testing::ProcessResult;
using testing::run_process;
using testing::TempDir;

ProcessResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), LUMERITH_SEARCH_BIN);
    return run_process(args);
}

// The run with one thread is the reference. The others must equal it byte for byte, so the order
// of the rows may not depend on which thread finishes first.
TEST(CommandLineJobs, SameRowsWhateverTheNumberAndBadNumbersRefused) {
    TempDir d;
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        // Every fourth file has no match, which leaves 30 of the 40 with rows, spread over five
        // folders. f39 is one of them, since 39 % 4 is 3.
        d.create("docs/d" + std::to_string(i % 5) + "/f" + n + ".txt",
                 i % 4 ? "見積 " + n + "\ninvoice\n見積 見積\n" : "nothing\n");
    }
    const std::vector<std::string> base{"--keywords", "見積 invoice", "--mode", "OR", "--format", "table"};
    // An empty string leaves the option out, so the default number of threads is compared too.
    auto run = [&](const std::string& jobs) {
        std::vector<std::string> args = base;
        if (!jobs.empty()) args.insert(args.end(), {"--jobs", jobs});
        args.push_back(d.str() + "/docs");
        return cli(args);
    };
    const ProcessResult one = run("1");
    ASSERT_EQ(one.exit_code, 0) << one.err;
    EXPECT_THAT(one.out, ::testing::HasSubstr("f39.txt"));
    for (const char* jobs : {"", "2", "7"}) {
        const ProcessResult r = run(jobs);
        EXPECT_EQ(r.exit_code, 0) << jobs;
        EXPECT_EQ(r.out, one.out) << jobs;
    }
    // 1025 shows that there is an upper limit as well as the lower one that 0 and -1 test.
    for (const char* bad : {"0", "-1", "x", "1025", "99999"}) {
        const ProcessResult r = run(bad);
        EXPECT_EQ(r.exit_code, 2) << bad;
        EXPECT_THAT(r.err, ::testing::HasSubstr("--jobs takes a number")) << bad;
    }
    EXPECT_THAT(cli({"--help"}).out, ::testing::HasSubstr("--jobs N"));
}

}  // namespace
}  // namespace lumerith
