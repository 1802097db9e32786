// Printing the listed documents through the shell, and the print log.
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

#include <filesystem>

#include "ui/result_table_model.h"
#include "window_fixture.h"

namespace lumerith::testing {
namespace {

namespace fs = std::filesystem;

// log() returns the file's raw bytes, so the expected start of the log has to include this mark.
const std::string BOM = "\xEF\xBB\xBF";

// Starts the app for each test, fills the list directly and checks three results of a print: the
// shell's calls, the dialogs and the log.
class PrintTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        start();
    }
    void show_rows(std::vector<ResultRow> rows) { stand_in().show_results(std::move(rows)); }
    // The Rows flag widens the cell in column 0 to its whole row. Select adds to what is already
    // selected, so the rows of one call accumulate.
    void select(std::initializer_list<int> rows) {
        for (int r : rows)
            view().w.tree->selectionModel()->select(view().w.model->index(r, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    std::string log_path() const { return data.str() + "/Corvanta/FileSearchTool/print_history.csv"; }
    // A missing log reads as "none", which tells it apart from a log that exists but is empty.
    std::string log() const { return fs::exists(log_path()) ? read_file(log_path()) : "none"; }
    // The log's records after the header, as "mode|keyword|name|ext|path".
    std::vector<std::string> records() const {
        // Needs a log that exists, has its header and ends each record with CRLF. It splits at
        // CRLF without parsing quotes, so no field may contain a line break.
        std::vector<std::string> out;
        std::string text = log();
        std::size_t pos = text.find("\r\n") + 2;  // past the header
        while (pos < text.size()) {
            const std::size_t end = text.find("\r\n", pos);
            std::string line = text.substr(pos, end - pos);
            // Cuts at the first comma, which ends the time. Later commas, such as the one inside a
            // quoted keyword, stay in the record.
            out.push_back(line.substr(line.find(',') + 1));  // the time varies
            pos = end + 2;
        }
        return out;
    }
};

TEST_F(PrintTest, SelectedRowsOfOneFilePrintOnceAndLogOnce) {
    const std::string a = files.create("見積/a.pdf", "x");
    const std::string b = files.create("b.txt", "x");
    show_rows({make_row(1, a, "1"), make_row(2, a, "2"), make_row(3, b), make_row(4, a, "3")});
    // The comma and quotes force CSV quoting: the field is wrapped in quotes and each inner quote
    // doubled, giving "見積, ""至急""" in the log.
    stand_in().set_last_keyword("見積, \"至急\"");
    // These three rows all point to a, so the count in the question is 1, not 3.
    select({0, 1, 3});
    dialogs.answers = {true};
    view().w.print_selected_button->click();

    EXPECT_EQ(shell.printed, (std::vector<std::string>{a}));
    ASSERT_EQ(dialogs.boxes().size(), 2u);
    EXPECT_EQ(dialogs.boxes()[0], (DialogCall{"question", "印刷確認", "1件のファイルを印刷しますか？", {}}));
    EXPECT_EQ(dialogs.boxes()[1], (DialogCall{"information", "印刷", "1件のファイルの印刷を開始しました。", {}}));
    EXPECT_TRUE(log().starts_with(BOM + "印刷日時,モード,検索キーワード,ファイル名,拡張子,ファイルパス\r\n")) << log();
    EXPECT_EQ(records(), (std::vector<std::string>{"個別印刷,\"見積, \"\"至急\"\"\",a.pdf,.pdf," + a}));

    // A later batch adds records only.
    dialogs.answers = {true};
    view().w.print_all_button->click();
    // Four rows are listed but they name two files, a and b.
    EXPECT_EQ(dialogs.boxes().back().text, "2件のファイルの印刷を開始しました。");
    // The first batch left calls 0 and 1, its question and its result, so the second question is
    // call 2.
    EXPECT_EQ(dialogs.calls[2].text, "一覧に表示されている 2件のファイルを一括印刷しますか？");
    // A repeated header would show up here as an extra record.
    EXPECT_EQ(records(), (std::vector<std::string>{"個別印刷,\"見積, \"\"至急\"\"\",a.pdf,.pdf," + a,
                                                   "一括印刷,\"見積, \"\"至急\"\"\",a.pdf,.pdf," + a,
                                                   "一括印刷,\"見積, \"\"至急\"\"\",b.txt,.txt," + b}));
}

// Each case ends in one box, before any question is asked. The selected flag decides which of the
// two print buttons is pressed.
TEST_F(PrintTest, NothingToPrintStopsWithItsBox) {
    const std::string gone = files.str() + "/deleted.pdf";
    struct Case {
        const char* name;
        std::vector<ResultRow> rows;
        bool selected;
        DialogCall box;
    } cases[] = {
        {"no selection", {make_row(1, gone)}, true, {"information", "印刷", "印刷する行を選択してください。", {}}},
        {"empty list", {}, false, {"information", "印刷", "印刷対象のファイルがありません。", {}}},
        {"selected file deleted",
         {make_row(1, gone)},
         true,
         {"error", "エラー", "選択された行に有効なファイルがありません。", {}}},
        {"listed file deleted",
         {make_row(1, gone), make_row(2, "")},
         false,
         {"error", "エラー", "有効なファイルがありません。", {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.calls.clear();
        show_rows(c.rows);
        // The first case has a row but leaves it unselected, which separates "nothing selected"
        // from "selected but deleted".
        if (c.selected && std::string(c.name) != "no selection") select({0});
        (c.selected ? view().w.print_selected_button : view().w.print_all_button)->click();
        // Comparing the whole call list also proves that no confirmation came up before the box.
        EXPECT_EQ(dialogs.calls, (std::vector<DialogCall>{c.box}));
    }
    EXPECT_TRUE(shell.printed.empty());
    EXPECT_EQ(log(), "none");
}

TEST_F(PrintTest, AnsweringNoPrintsAndLogsNothing) {
    show_rows({make_row(1, files.create("a.pdf", "x"))});
    dialogs.answers = {false};
    view().w.print_all_button->click();
    EXPECT_TRUE(shell.printed.empty());
    // The single box is the question itself; no result box follows a refusal.
    EXPECT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(log(), "none");
}

TEST_F(PrintTest, FailuresAreListedLoggedAndTheBatchGoesOn) {
    const std::string a = files.create("a.pdf", "x");
    const std::string b = files.create("b.pdf", "x");
    const std::string c = files.create("c.pdf", "x");
    show_rows({make_row(1, a), make_row(2, b), make_row(3, c)});
    // b vanishes while a is being printed; c is refused by the shell.
    shell.on_print = [&](const std::string& path) {
        // b still exists when the batch is confirmed, so it passes any check made up front and
        // fails when its own turn comes.
        if (path == a) fs::remove(b);
        if (path == c) throw std::runtime_error("no application prints this");
    };
    dialogs.answers = {true};
    ::testing::internal::CaptureStderr();
    view().w.print_all_button->click();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ファイルが存在しません: " + b), std::string::npos) << err;
    EXPECT_NE(err.find("no application prints this"), std::string::npos) << err;
    // b is found missing and c throws, so a is the one path recorded as printed.
    EXPECT_EQ(shell.printed, (std::vector<std::string>{a}));
    // The failed paths follow a blank line, one per line, in list order.
    EXPECT_EQ(dialogs.boxes().back(),
              (DialogCall{"warning", "印刷", "一部のファイルの印刷に失敗しました。\n\n" + b + "\n" + c, {}}));
    EXPECT_EQ(records().size(), 3u);  // failed ones logged too
}

TEST_F(PrintTest, UnwritableLogStillPrintsEverythingAndCloses) {
    const std::string a = files.create("a.pdf", "x");
    // A directory standing at the log's own path makes opening it for append fail, while the
    // folder around it stays usable.
    fs::create_directories(log_path());  // no file can be appended there
    show_rows({make_row(1, a)});
    dialogs.answers = {true};
    ::testing::internal::CaptureStderr();
    view().w.print_all_button->click();
    // The log failure goes to stderr; the user still gets the normal success box checked below.
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("print log"), std::string::npos);
    EXPECT_EQ(shell.printed, (std::vector<std::string>{a}));
    EXPECT_EQ(dialogs.boxes().back(), (DialogCall{"information", "印刷", "1件のファイルの印刷を開始しました。", {}}));
}

}  // namespace
}  // namespace lumerith::testing
