// A print batch: each path asked for in turn, failures listed and the batch
// going on, every path logged; and when the log is asked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "platform/shell.h"
#include "printing/print_batch.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using ::testing::HasSubstr;
using testing::TempDir;
namespace fs = std::filesystem;

class RecordingShell final : public Shell {
public:
    std::vector<std::string> printed;
    // Empty by default, so no real path is refused until a test sets it.
    std::string refused;  // this path is refused
    void open(const std::string&) override { throw std::logic_error("not asked for"); }
    void print(const std::string& path) override {
        // Thrown before the push, so printed holds accepted paths only.
        if (path == refused) throw std::runtime_error("no application prints this");
        printed.push_back(path);
    }
    void show_in_folder(const std::string&) override { throw std::logic_error("not asked for"); }
};

class PrintBatchTest : public ::testing::Test {
protected:
    TempDir d;
    RecordingShell shell;
    // Built from d, so it must stay declared after it: members are initialised in declaration
    // order.
    std::string log = d.str() + "/print_history.csv";
    int log_asked = 0;
    PrintLogBatch batch(std::string path) {
        // The callback copies path but keeps a pointer to the fixture for the counter, so the
        // batch must not outlive the test.
        return {[this, path] {
                    ++log_asked;
                    return path;
                },
                "一括印刷", "見積"};
    }
};

TEST_F(PrintBatchTest, FailuresAreListedInOrderAndEveryPathIsLogged) {
    const std::string a = d.create("a.pdf", "x"), refused = d.create("b.docx", "x"), c = d.create("c.txt", "x");
    const std::string gone = d.str() + "/gone.pdf";
    shell.refused = refused;
    const std::vector<std::string> paths = {a, gone, refused, c};
    const std::vector<std::string> failed = print_and_log(shell, paths, batch(log));

    EXPECT_EQ(shell.printed, (std::vector<std::string>{a, c}));  // the gone file never reaches the shell
    // Failures follow the order of the paths given, whichever way each failed: missing on disk
    // first, refused by the shell second.
    EXPECT_EQ(failed, (std::vector<std::string>{gone, refused}));
    EXPECT_EQ(log_asked, 1);
    const std::string bytes = testing::read_file(log);
    // The two failed paths are looked for as well, so a failure still leaves a record.
    for (const std::string& p : paths)
        EXPECT_THAT(bytes, HasSubstr(",一括印刷,見積," + fs::path(p).filename().string()));
}

TEST_F(PrintBatchTest, AFileThatIsGoneFailsWithItsPath) {
    const std::string gone = d.str() + "/gone.pdf";
    try {
        print_file(shell, gone);
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "ファイルが存在しません: " + gone);
    }
    EXPECT_TRUE(shell.printed.empty());
}

TEST_F(PrintBatchTest, NoPathsAskForNoLogAndWriteNothing) {
    EXPECT_TRUE(print_and_log(shell, {}, batch(log)).empty());
    EXPECT_EQ(log_asked, 0);
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(PrintBatchTest, TheLogsPlaceIsAskedForAfterThePrintingAndItsFailureEndsTheBatch) {
    const std::string a = d.create("a.pdf", "x");
    PrintLogBatch no_folder{[&]() -> std::string {
                                // Checked inside the callback, because a check after the call
                                // could not tell whether printing came before the question.
                                EXPECT_EQ(shell.printed, std::vector<std::string>{a});  // printed already
                                throw std::runtime_error("no data folder");
                            },
                            "一括印刷", ""};
    EXPECT_THROW(print_and_log(shell, std::vector<std::string>{a}, no_folder), std::runtime_error);
    EXPECT_EQ(shell.printed, std::vector<std::string>{a});
}

TEST_F(PrintBatchTest, ALogThatCannotBeWrittenOnlyGoesToTheErrorStream) {
    const std::string a = d.create("a.pdf", "x");
    // The callback succeeds here and only the writing fails, so the call returns normally and the
    // printed file is not counted as failed.
    const std::vector<std::string> failed =
        print_and_log(shell, std::vector<std::string>{a}, batch(d.str() + "/no/such/folder/print_history.csv"));
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(shell.printed, std::vector<std::string>{a});
    EXPECT_EQ(log_asked, 1);
}

}  // namespace
}  // namespace lumerith
