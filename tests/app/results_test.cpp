// Filtering the table, opening a row's file, exporting the results.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>

#include <filesystem>

#include "gated_search.h"
#include "platform/paths.h"
#include "ui/result_table_model.h"
#include "ui/texts.h"
#include "window_fixture.h"

namespace lumerith::testing {
namespace {

// Adds to the window fixture the steps these tests repeat: putting rows in without a search,
// setting the three filter controls, reading the paths on show and double-clicking at a height in
// the table. Most checks rest on the difference between app->results(), the rows of the search,
// and app->shown_rows(), what the table holds now.
class ResultsTest : public WindowTest {
protected:
    void set_results(std::vector<ResultRow> rows) { stand_in().show_results(std::move(rows)); }
    // Sets the controls only; callers apply the filter themselves, through the button or
    // app->apply_filter().
    void choose_filter(const std::string& ext, const std::string& name, bool unique) {
        const int i = view().w.filter_ext_combo->findText(QString::fromStdString(ext));
        // findText gives -1 for an extension that is not offered, such as .tiff while OCR is off.
        // The failed assertion then leaves this helper before a control is touched, but the
        // calling test runs on.
        ASSERT_GE(i, 0) << ext;
        view().w.filter_ext_combo->setCurrentIndex(i);
        view().w.filter_name_entry->setText(QString::fromStdString(name));
        view().w.filter_unique_check->setChecked(unique);
    }
    // Paths in the table's order with repeats kept, so a file with two rows appears twice.
    std::vector<std::string> shown_paths() const {
        std::vector<std::string> out;
        for (const ResultRow& r : app->shown_rows()) out.push_back(r.path);
        return out;
    }
    // y counts from the top of the viewport, which lies below the headings, so row 0 starts at 0.
    // The event goes to the viewport, where an item view receives its mouse events, and sendEvent
    // returns after it is handled, so callers can check the effects at once.
    void double_click(int y) {
        QWidget* viewport = view().w.tree->viewport();
        const QPointF pos(20, y);
        QMouseEvent event(QEvent::MouseButtonDblClick, pos, viewport->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    }
};

// Rows of image files come only from a search that reads pictures: their
// extensions are offered while the OCR choice is on, in code point order
// among the others, and rows of them can be narrowed to. With it off the
// list is the one of every start; a choice no longer offered goes back to
// "(すべて)" without filtering anything by itself.
TEST_F(ResultsTest, ImageExtensionsAreOfferedWhileOcrIsOn) {
    // Reads the list anew on each call, because it changes during the test.
    const auto choices = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < view().w.filter_ext_combo->count(); ++i)
            out.push_back(view().w.filter_ext_combo->itemText(i).toStdString());
        return out;
    };
    const std::vector<std::string> without = {"(すべて)", ".csv", ".doc",  ".docx", ".htm", ".html", ".md",
                                              ".pdf",     ".ppt", ".pptx", ".txt",  ".xls", ".xlsx", ".xml"};
    const std::vector<std::string> with = {"(すべて)", ".csv", ".doc", ".docx", ".htm", ".html", ".jpeg",
                                           ".jpg",     ".md",  ".pdf", ".png",  ".ppt", ".pptx", ".tif",
                                           ".tiff",    ".txt", ".xls", ".xlsx", ".xml"};
    start();
    ASSERT_EQ(choices(), without);
    // The upper-case .TIFF has to be found by the .tiff choice below, so the extension is compared
    // without regard to case.
    const std::vector<ResultRow> rows = {make_row(1, "/d/a.pdf", "1（OCR）"), make_row(2, "/d/fax.TIFF", "2（OCR）"),
                                         make_row(3, "/d/b.png", "1（OCR）")};
    set_results(rows);
    choose_filter(".pdf", "", false);
    // The choice has to be kept by its text, not its index: .pdf moves from index 7 to 9, and
    // index 7 of the longer list is .jpg.
    view().w.ocr_check->setChecked(true);
    EXPECT_EQ(choices(), with);
    EXPECT_EQ(view().w.filter_ext_combo->currentText().toStdString(), ".pdf");  // still chosen

    choose_filter(".tiff", "", false);
    view().w.apply_filter_button->click();
    EXPECT_EQ(shown_paths(), (std::vector<std::string>{"/d/fax.TIFF"}));

    view().w.ocr_check->setChecked(false);
    EXPECT_EQ(choices(), without);
    EXPECT_EQ(view().w.filter_ext_combo->currentIndex(), 0);
    EXPECT_EQ(shown_paths(), (std::vector<std::string>{"/d/fax.TIFF"}));  // until the filter is applied again
    // Index 0 with an empty name lets everything through. All three rows come back although only
    // one was on show, so the filter works from the search's rows and not from the table.
    view().w.apply_filter_button->click();
    EXPECT_EQ(shown_paths(), (std::vector<std::string>{"/d/a.pdf", "/d/fax.TIFF", "/d/b.png"}));

    // A start with the choice stored as on offers them at once.
    write_config(data, {{"ocr_enabled", true}});
    start();
    EXPECT_EQ(choices(), with);
}

TEST_F(ResultsTest, FilterNarrowsByExtensionAndFileNameAndRenumbers) {
    struct Case {
        const char* ext;
        const char* name;
        bool unique;
        std::vector<std::string> paths;
    };
    // The rows are picked to tell near misses apart: .htm beside .html for a match on a prefix,
    // two places in one .docx for the one-row-per-file choice, "Report" in a folder name only, and
    // a name in full-width letters.
    const std::vector<ResultRow> rows = {
        make_row(1, "/d/a.htm"),
        make_row(2, "/d/a.html"),
        make_row(3, "/d/REPORT.PDF"),
        make_row(4, "/d/annual_report.docx", "段落2", 3, 4, "first"),
        make_row(5, "/d/annual_report.docx", "段落5", 1, 4, "second"),
        make_row(6, "/d/Report/a.pdf"),
        make_row(7, "/d/ｒｅｐｏｒｔ.txt"),
    };
    const Case cases[] = {
        {"(すべて)",
         "",
         false,
         {"/d/a.htm", "/d/a.html", "/d/REPORT.PDF", "/d/annual_report.docx", "/d/annual_report.docx", "/d/Report/a.pdf",
          "/d/ｒｅｐｏｒｔ.txt"}},
        {".htm", "", false, {"/d/a.htm"}},
        {".pdf", "", false, {"/d/REPORT.PDF", "/d/Report/a.pdf"}},
        // Trimmed and lower-cased; only the file name counts, never the folder.
        {"(すべて)", "  Report ", false, {"/d/REPORT.PDF", "/d/annual_report.docx", "/d/annual_report.docx"}},
        // Full-width letters stay full-width.
        {"(すべて)", "ＲＥＰＯＲＴ", false, {"/d/ｒｅｐｏｒｔ.txt"}},
        {".docx", "", true, {"/d/annual_report.docx"}},
        {".xml", "", false, {}},
    };
    start();
    set_results(rows);
    for (const Case& c : cases) {
        // Names the case in the message of any check that fails inside the loop.
        SCOPED_TRACE(std::string(c.ext) + " / " + c.name);
        choose_filter(c.ext, c.name, c.unique);
        view().w.apply_filter_button->click();
        EXPECT_EQ(shown_paths(), c.paths);
        const std::vector<ResultRow> shown = app->shown_rows();
        // Shown rows count from 1 whatever their numbers in the search: for .pdf, rows 3 and 6
        // appear as 1 and 2.
        for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i].no, static_cast<long long>(i) + 1);
        EXPECT_EQ(app->status_text(), "絞り込み: " + std::to_string(c.paths.size()) + " 件を表示");
        EXPECT_EQ(app->results(), rows);  // never changed by filtering
    }
    EXPECT_TRUE(dialogs.calls.empty());
    // One row per file: "複数箇所", the first place's count and preview, the file's total.
    choose_filter(".docx", "", true);
    app->apply_filter();
    ASSERT_EQ(app->shown_rows().size(), 1u);
    // Rows 4 and 5 share a path and become one row. Its count stays at the 3 of row 4; the 1 of
    // row 5 is not added, since the file's total of 4 already covers both.
    const ResultRow r = app->shown_rows()[0];
    EXPECT_EQ(r.location, "複数箇所");
    EXPECT_EQ(r.count_unit, 3);
    EXPECT_EQ(r.count_file, 4);
    EXPECT_EQ(r.preview, "first");
}

// The lack of results is noticed before the status line is written: it keeps the idle text,
// whereas a filter that matches none of the existing rows, like .xml above, reports 0 rows there
// and opens no dialog.
TEST_F(ResultsTest, FilterWithoutResultsOnlyInforms) {
    start();
    view().w.apply_filter_button->click();
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0], (DialogCall{"information", "情報", "絞り込み対象の検索結果がありません。", {}}));
    EXPECT_EQ(app->status_text(), texts::STATUS_IDLE);
}

// Puts messages into the queue by hand and calls process_queue() itself, so that the filter falls
// exactly between two batches of rows.
TEST_F(ResultsTest, RowsArrivingAfterAFilterAreAppendedUnfiltered) {
    start();
    start_posted_search();
    for (int i = 1; i <= 3; ++i) {
        // Row 2 is the .md file; rows 1 and 3 are .txt and pass the filter.
        stand_in().search().queue()->put(
            SearchMessage::make_row(make_row(i, "/d/f" + std::to_string(i) + (i == 2 ? ".md" : ".txt"))));
    }
    app->process_queue();
    choose_filter(".txt", "", false);
    app->apply_filter();
    EXPECT_EQ(table_lines(), (std::vector<std::string>{"1|f1.txt|行1|1|1", "2|f3.txt|行1|1|1"}));
    stand_in().search().queue()->put(SearchMessage::make_row(make_row(4, "/d/f4.md")));
    stand_in().search().queue()->put(SearchMessage::make_row(make_row(5, "/d/f5.txt")));
    stand_in().search().queue()->put(SearchMessage::make_done({5, 5, false}));
    app->process_queue();
    // The filter renumbered f3.txt from 3 to 2, while the later rows keep the search's own 4 and
    // 5, so the numbers on show jump from 2 to 4. f4.md appears although the controls still say
    // .txt.
    EXPECT_EQ(table_lines(), (std::vector<std::string>{"1|f1.txt|行1|1|1", "2|f3.txt|行1|1|1", "4|f4.md|行1|1|1",
                                                       "5|f5.txt|行1|1|1"}));
    EXPECT_EQ(app->results().size(), 5u);
    // The next filter starts again from every row of the search.
    app->apply_filter();
    EXPECT_EQ(shown_paths(), (std::vector<std::string>{"/d/f1.txt", "/d/f3.txt", "/d/f5.txt"}));
}

TEST_F(ResultsTest, AFilteredTableIsEmptiedByTheNextSearchWhoseRowsAloneAreShownAndExported) {
    // One row per matching line: two in a.txt and one in b.csv make the three results expected
    // below. With .txt and one row per file they shrink to a single row.
    files.create("one/a.txt", "alpha\nalpha beta\n");
    files.create("one/b.csv", "alpha\n");
    files.create("two/c.txt", "x\nalpha 2\n");
    start();
    set_keyword("alpha");
    set_folder(0, files.str() + "/one");
    view().w.search_button->click();
    ASSERT_TRUE(wait_until_idle());
    ASSERT_EQ(app->results().size(), 3u);
    choose_filter(".txt", "", true);
    view().w.apply_filter_button->click();
    ASSERT_EQ(app->shown_rows().size(), 1u);
    EXPECT_EQ(app->shown_rows()[0].location, "複数箇所");

    set_folder(0, files.str() + "/two");
    view().w.search_button->click();
    ASSERT_TRUE(wait_until_idle());
    // The number starts again at 1, and neither the .txt choice nor the one-row-per-file choice
    // left in the controls touches the new rows: the place reads "行2", not "複数箇所".
    const std::vector<ResultRow> expected = {
        // the line end counts as white space in the preview
        {1, "c.txt", "行2", 1, 1, "alpha 2 ", join_native(files.str() + "/two", "c.txt")}};
    EXPECT_EQ(app->results(), expected);
    EXPECT_EQ(app->shown_rows(), expected);

    const std::string out = (files.path() / "next.csv").string();
    dialogs.paths.push_back(out);
    view().w.export_button->click();
    const std::string bytes = read_file(out);
    // Compares from the line end before row 1 to the end of the file. That passes over the line
    // with the time of the export, and a row left from the first search would still show up after
    // the expected one.
    EXPECT_EQ(bytes.substr(bytes.find("\r\n\"1\",")), "\r\n\"1\",\"c.txt\",\"行2\",\"1\",\"1\",\"alpha 2 \",\"" +
                                                          join_native(files.str() + "/two", "c.txt") + "\"\r\n");
}

TEST_F(ResultsTest, DoubleClickOpensTheRowUnderThePointer) {
    const std::string present = files.create("there.txt", "x");
    const std::string deleted = files.create("gone.txt", "x");
    // Created and then removed, so the path is well formed and only the file is missing.
    std::filesystem::remove(deleted);
    start();
    // The height of the click is turned into a row by the table's geometry, so the window has to
    // be shown, sized and laid out (pump_events() below) before the row height is read.
    root->showNormal();
    root->resize(1200, 800);
    set_results({make_row(1, present), make_row(2, deleted)});
    pump_events();
    const int row_h = view().w.tree->rowHeight(0);
    ASSERT_GT(row_h, 0);

    double_click(row_h * 5);  // below the last row
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_TRUE(shell.opened.empty());

    double_click(row_h / 2);
    EXPECT_EQ(shell.opened, (std::vector<std::string>{present}));
    EXPECT_TRUE(dialogs.calls.empty());

    // One and a half row heights is the middle of the second row. The missing file is noticed
    // before the shell is asked, so the list of opened files stays at one.
    double_click(row_h + row_h / 2);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0], (DialogCall{"error", "エラー", "ファイルが存在しません。", {}}));
    EXPECT_EQ(shell.opened.size(), 1u);

    // The shell's own reason has to reach the user, on the line after the general message. The
    // file exists here, so only the refusal can cause the dialog.
    shell.refusal = "no application for .txt";
    app->on_tree_double_click(row_h / 2);
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1],
              (DialogCall{"error", "エラー", "ファイルを開けませんでした。\nno application for .txt", {}}));
}

TEST_F(ResultsTest, ExportWritesEveryRowOfTheSearchWhateverTheTableShows) {
    start();
    dialogs.calls.clear();
    app->export_csv();
    ASSERT_EQ(dialogs.calls.size(), 1u);  // no chooser before the warning
    EXPECT_EQ(dialogs.calls[0], (DialogCall{"warning", "警告", "出力する検索結果がありません。", {}}));

    set_results({make_row(1, "/d/a.txt", "行1", 3, 3, "say \"hi\""), make_row(2, "/d/b.txt", "行2", 1, 1, "")});
    // No search ran to set the keyword that the first line of the CSV quotes, so it is set by
    // hand.
    stand_in().set_last_keyword("見積 invoice");
    // Leaves only b.txt on show, renumbered to 1. The export further down still has to write both
    // rows, with b.txt as number 2.
    choose_filter(".txt", "b", false);
    app->apply_filter();
    ASSERT_EQ(app->shown_rows().size(), 1u);

    // Cancelled chooser: nothing written, nothing shown.
    dialogs.calls.clear();
    // No path has been put into dialogs.paths, which makes the scripted chooser answer as if
    // cancelled.
    view().w.export_button->click();
    ASSERT_EQ(dialogs.calls.size(), 1u);
    // A reference into dialogs.calls, good only until the list is cleared below.
    const DialogCall& chooser = dialogs.calls[0];
    EXPECT_EQ(chooser.kind, "save");
    EXPECT_EQ(chooser.title, "CSV出力先を指定");
    EXPECT_EQ(chooser.text, "csv");
    ASSERT_EQ(chooser.filters.size(), 2u);
    EXPECT_EQ(chooser.filters[0].name, "CSVファイル");
    EXPECT_EQ(chooser.filters[0].patterns, "*.csv");
    EXPECT_EQ(chooser.filters[1].name, "すべてのファイル");
    EXPECT_EQ(chooser.filters[1].patterns, "*.*");

    const std::string out = (files.path() / "out.csv").string();
    // 5000 bytes are more than the CSV needs, so any remains of the old content would trail the
    // last row and fail the comparison, which runs to the end of the file.
    files.create("out.csv", std::string(5000, 'z'));  // replaced entirely
    dialogs.calls.clear();
    dialogs.paths.push_back(out);
    app->export_csv();
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1], (DialogCall{"information", "完了", "CSV出力が完了しました。", {}}));
    const std::string bytes = read_file(out);
    const std::string head = "\"検索キーワード：見積 invoice\",\"出力日時：";
    ASSERT_EQ(bytes.rfind(head, 0), 0u) << bytes;
    // The first quote followed by a line end closes the time, because the keyword's closing quote
    // is followed by a comma. What lies between is 10 characters of date, a space and 8 of time:
    // 19.
    const std::size_t time_end = bytes.find("\"\r\n");
    ASSERT_NE(time_end, std::string::npos);
    EXPECT_EQ(time_end - head.size(), 19u);  // YYYY-MM-DD HH:MM:SS
    // From here on the text is fixed and can be compared whole. Each field is quoted, quotes
    // inside one are doubled (say "hi" becomes say ""hi""), and an empty preview is still written
    // as "".
    EXPECT_EQ(bytes.substr(time_end),
              "\"\r\n\"No\",\"ファイル名\",\"該当位置\",\"位置内の個数\",\"ファイル内の個数\",\"プレビュー\","
              "\"ファイルパス\"\r\n"
              "\"1\",\"a.txt\",\"行1\",\"3\",\"3\",\"say \"\"hi\"\"\",\"/d/a.txt\"\r\n"
              "\"2\",\"b.txt\",\"行2\",\"1\",\"1\",\"\",\"/d/b.txt\"\r\n");
}

// The folder of the chosen path does not exist, so the file cannot be opened for writing. The
// wording of the reason depends on the system, so only the fixed first line is compared, and that
// something follows it. The results have to survive the failure.
TEST_F(ResultsTest, ExportFailureShowsTheReason) {
    start();
    set_results({make_row(1, "/d/a.txt")});
    dialogs.paths.push_back((files.path() / "no-such-folder" / "out.csv").string());
    app->export_csv();
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1].kind, "error");
    EXPECT_EQ(dialogs.calls[1].title, "エラー");
    const std::string prefix = "CSV出力に失敗しました。\n";
    EXPECT_EQ(dialogs.calls[1].text.rfind(prefix, 0), 0u);
    EXPECT_GT(dialogs.calls[1].text.size(), prefix.size());
    EXPECT_EQ(app->results().size(), 1u);
}

// Rows arrive, the export is pressed while the search still runs: the file
// holds the rows received so far, numbered as the search numbered them.
TEST_F(ResultsTest, ExportDuringASearchWritesTheRowsReceivedSoFar) {
    // One match in each of four files, so each file let through the gate brings exactly one row.
    for (int i = 0; i < 4; ++i) files.create("docs/f" + std::to_string(i) + ".txt", "alpha");
    GatedSearch gate;
    start();
    // Has to be in place before the button starts the search, which would otherwise read all four
    // files at once.
    stand_in().search().use_file_search(gate.fn());
    set_folder(0, files.str() + "/docs");
    set_keyword("alpha");
    view().w.search_button->click();
    gate.release(2);
    // Rows reach the table only while events are handled, hence the pumping. The limit of ten
    // seconds turns a search that hangs into a failed assertion.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (app->shown_rows().size() < 2 && std::chrono::steady_clock::now() < end) pump_events();
    ASSERT_EQ(app->shown_rows().size(), 2u);
    ASSERT_TRUE(app->is_searching());

    const std::string out = (files.path() / "during.csv").string();
    dialogs.paths.push_back(out);
    view().w.export_button->click();
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[0].kind, "save");
    EXPECT_EQ(dialogs.calls[1], (DialogCall{"information", "完了", "CSV出力が完了しました。", {}}));
    const std::string bytes = read_file(out);
    // Each row starts with its number after a line end, so these patterns cannot match inside a
    // path or a preview. Number 3 must be missing, as two files are still held back.
    EXPECT_NE(bytes.find("\r\n\"1\",\""), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\r\n\"2\",\""), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("\r\n\"3\",\""), std::string::npos) << bytes;
    // More than the two files still waiting, so the search can run to its end; without it
    // wait_until_idle() would wait for files that are held.
    gate.release(10);
    ASSERT_TRUE(wait_until_idle());
}

}  // namespace
}  // namespace lumerith::testing
