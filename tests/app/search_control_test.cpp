// Starting, running and cancelling a search from the window.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <gmock/gmock.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "gated_search.h"
#include "platform/paths.h"
#include "results/search_texts.h"
#include "support/env_var.h"
#include "support/pdf_builder.h"
#include "support/process.h"
#include "support/scan_builder.h"
#include "ui/failed_files.h"
#include "ui/result_table_model.h"
#include "ui/texts.h"
#include "window_fixture.h"

namespace lumerith::testing {
namespace {

using nlohmann::json;

class SearchControlTest : public WindowTest {
protected:
    // Three text files below one folder, two of them holding "alpha".
    void make_documents() {
        files.create("docs/a.txt", "alpha beta alpha\nnothing\nalpha\n");
        files.create("docs/b.md", "no hit here\n");
        files.create("docs/sub/c.csv", "x,alpha\n");
        files.create("docs/ignored.bin", "alpha");
    }
    std::string docs() const { return files.str() + "/docs"; }
};

TEST_F(SearchControlTest, RefusalsComeInOrderAndChangeNothing) {
    struct Case {
        const char* name;
        std::string keyword;
        std::string folder;
        bool searching;
        const char* kind;
        const char* title;
        const char* text;
    };
    const std::string folder = files.str();
    const Case cases[] = {
        {"blank keyword", " \t\u3000 ", folder, false, "warning", "警告", search_texts::MSG_NO_KEYWORD},
        {"nothing at all", "", "", false, "warning", "警告", search_texts::MSG_NO_KEYWORD},
        {"keyword first even while searching", "", folder, true, "warning", "警告", search_texts::MSG_NO_KEYWORD},
        {"no folder", "alpha", "   ", false, "warning", "警告", search_texts::MSG_NO_FOLDER},
        {"folder before running", "alpha", "", true, "warning", "警告", search_texts::MSG_NO_FOLDER},
        {"already running", "alpha", folder, true, "information", "情報", search_texts::MSG_ALREADY_RUNNING},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.calls.clear();
        set_keyword(c.keyword);
        set_folder(2, c.folder);
        hold_search_running(c.searching);
        view().w.search_button->setEnabled(true);  // as if clicked regardless
        view().w.search_button->click();
        ASSERT_EQ(dialogs.calls.size(), 1u);
        EXPECT_EQ(dialogs.calls[0], (DialogCall{c.kind, c.title, c.text, {}}));
        EXPECT_EQ(config_json(), "null");
        EXPECT_EQ(history_json(), "null");
        EXPECT_TRUE(app->last_keyword().empty());
        EXPECT_EQ(app->status_text(), texts::STATUS_IDLE);
    }
    hold_search_running(false);
}

TEST_F(SearchControlTest, SearchFillsTheTableAndEndsWithTheCompletionBox) {
    make_documents();
    files.create("docs/d.txt", "alpha");
    start();
    set_keyword("  alpha  ");
    set_folder(1, "  " + docs() + "  ");
    view().w.search_button->click();
    ASSERT_TRUE(wait_until_idle());

    // Rows as delivered, numbered from 1; the file order is the file system's.
    std::vector<std::string> lines = table_lines();
    ASSERT_EQ(lines.size(), 4u);
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].substr(0, 2), std::to_string(i + 1) + "|");
    for (std::string& l : lines) l = l.substr(2);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"a.txt|行1|2|3", "a.txt|行3|1|3", "c.csv|行1|1|1", "d.txt|行1|1|1"}));
    EXPECT_EQ(app->results(), app->shown_rows());
    EXPECT_EQ(app->status_text(), "検索完了: 4 ファイル中 3 ファイルにヒット");
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0], (DialogCall{"information", "検索完了", "検索が完了しました。\nヒット件数: 4 件", {}}));
    EXPECT_FALSE(view().w.cancel_button->isEnabled());
    EXPECT_TRUE(view().w.search_button->isEnabled());

    // Folders stored trimmed (the entry keeps its spaces), keyword remembered.
    EXPECT_EQ(json::parse(config_json())["folders"], (json{"", docs(), "", "", ""}));
    EXPECT_EQ(view().w.folder_entries[1]->text().toStdString(), "  " + docs() + "  ");
    EXPECT_EQ(app->last_keyword(), "alpha");
    EXPECT_EQ(history_items(), (std::vector<std::string>{"alpha"}));
}

// A team's index named in index.json whose server is not there: the window
// searches as without any cache, and says nothing new (no text, no box); nor
// does it make a local cache in the server's stead.
TEST_F(SearchControlTest, ASharedIndexThatIsNotThereChangesNothingInTheWindow) {
    make_documents();
    write_pdf(docs() + "/p.pdf", {text_page({"alpha in a PDF", "alpha"})});
    const std::string cache_home = data.str() + "/cache";
#ifdef _WIN32
    const char* const cache_home_var = "LOCALAPPDATA";
#else
    const char* const cache_home_var = "XDG_CACHE_HOME";
#endif
    const EnvVar cache_home_set(cache_home_var, cache_home.c_str());
    set_env("LUMERITH_INDEX_URL", nullptr);
    start();
    set_keyword("alpha");
    set_folder(1, docs());
    auto search = [&] {
        view().w.search_button->click();
        EXPECT_TRUE(wait_until_idle());
        return std::make_pair(table_lines(), app->status_text());
    };
    set_env("LUMERITH_CACHE", "off");
    const auto without_cache = search();
    set_env("LUMERITH_CACHE", nullptr);
    EXPECT_FALSE(std::filesystem::exists(cache_home + "/lumerith"));
    data.create("Corvanta/FileSearchTool/index.json",
                json{{"url", "postgresql:///postgres?host=" + files.str() + "/no-server&connect_timeout=2"}}.dump());
    const auto with_index = search();

    EXPECT_THAT(without_cache.first, ::testing::Contains(::testing::HasSubstr("p.pdf")));
    EXPECT_EQ(with_index, without_cache);
    ASSERT_EQ(dialogs.calls.size(), 2u);  // the completion box of each search, nothing else
    EXPECT_EQ(dialogs.calls[1], dialogs.calls[0]);
    EXPECT_FALSE(std::filesystem::exists(cache_home + "/lumerith"));
}

// A search that could not read every file says so in the status area; the
// button lists each such file with its reason in Japanese. The next search
// starts without them.
TEST_F(SearchControlTest, FilesThatCouldNotBeReadAreListedWithTheirReasons) {
    make_documents();
    files.create("docs/broken.docx", "this is no Word document");
    files.create("docs/cut.pdf", "%PDF-1.7\n1 0 obj");
    start();
    EXPECT_TRUE(view().w.failed_files_button->isHidden());
    set_keyword("alpha");
    set_folder(0, docs());
    view().w.search_button->click();
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(table_lines().size(), 3u);  // the readable files' rows all the same
    ASSERT_FALSE(view().w.failed_files_button->isHidden());
    EXPECT_EQ(view().w.failed_files_button->text().toStdString(), "読み込めなかったファイル: 2件");
    // Drawn as a link, not as status text: underlined, in the link colour,
    // under the pointing hand.
    QPushButton* link = view().w.failed_files_button;
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(link->font().underline());
    const QColor link_colour = QApplication::palette().color(QPalette::Link);
    EXPECT_EQ(link->palette().color(QPalette::ButtonText), link_colour);
    EXPECT_NE(link_colour, view().w.status_label->palette().color(QPalette::WindowText));

    view().w.failed_files_button->click();
    ASSERT_TRUE(view().failed_files_window);
    EXPECT_EQ(view().failed_files_window->windowTitle().toStdString(), "読み込めなかったファイル");
    const QTableWidget* list = view().failed_files_window->table();
    ASSERT_EQ(list->rowCount(), 2);
    std::vector<std::string> rows;
    for (int r = 0; r < 2; ++r) {
        rows.push_back(list->item(r, 0)->text().toStdString() + "|" + list->item(r, 1)->text().toStdString() + "|" +
                       list->item(r, 2)->text().toStdString());
        // The engine's own words stay at hand, as the row's tooltip.
        EXPECT_FALSE(list->item(r, 1)->toolTip().isEmpty());
    }
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "broken.docx|" + failure_reason_text(FailureKind::not_this_kind) + "|" +
                            join_native(docs(), "broken.docx"),
                        "cut.pdf|" + failure_reason_text(FailureKind::damaged) + "|" + join_native(docs(), "cut.pdf"),
                    }));
    // Pressed again, the open list comes to the front: never two.
    view().w.failed_files_button->click();
    EXPECT_EQ(root->findChildren<FailedFilesWindow*>().size(), 1u);

    // A search with nothing unread hides the button and closes the old list.
    std::filesystem::remove(docs() + "/broken.docx");
    std::filesystem::remove(docs() + "/cut.pdf");
    view().w.search_button->click();
    ASSERT_TRUE(wait_until_idle());
    pump_events();
    EXPECT_TRUE(view().w.failed_files_button->isHidden());
    EXPECT_FALSE(view().failed_files_window);
}

TEST_F(SearchControlTest, SeveralKeywordsInOrModeAndTheHistoryListAfterwards) {
    make_documents();
    start();
    // Two keywords separated by an ideographic space: one history entry.
    set_keyword("nothing\u3000x,alpha");
    set_folder(0, docs());
    view().w.or_radio->setChecked(true);
    app->start_search();
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(app->last_keyword(), "nothing\u3000x,alpha");
    EXPECT_EQ(app->results().size(), 2u);  // a.txt line 2, c.csv line 1
    EXPECT_EQ(json::parse(history_json()), (json{"nothing\u3000x,alpha"}));

    // Picking an entry copies it into the keyword field and starts nothing.
    set_keyword("b");
    app->start_search();
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(history_items(), (std::vector<std::string>{"b", "nothing\u3000x,alpha"}));
    dialogs.calls.clear();
    view().w.history_combo->setCurrentIndex(1);
    emit view().w.history_combo->activated(1);
    EXPECT_EQ(app->keyword_text(), "nothing\u3000x,alpha");
    EXPECT_FALSE(app->is_searching());
    EXPECT_TRUE(dialogs.calls.empty());

    // A refill keeps the text picked last, wherever the entry moved to.
    set_keyword("c");
    app->start_search();
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(history_items(), (std::vector<std::string>{"c", "b", "nothing\u3000x,alpha"}));
    EXPECT_EQ(view().w.history_combo->currentText().toStdString(), "nothing\u3000x,alpha");

    // Clearing empties file, list and keyword field; the picked text stays shown.
    dialogs.calls.clear();
    view().w.clear_history_button->click();
    EXPECT_EQ(history_json(), "[]");
    EXPECT_EQ(view().w.history_combo->count(), 0);
    EXPECT_TRUE(app->keyword_text().empty());
    EXPECT_EQ(app->history_shown_text(), "nothing\u3000x,alpha");
    EXPECT_EQ(view().w.history_combo->placeholderText().toStdString(), "nothing\u3000x,alpha");
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0], (DialogCall{"information", "履歴クリア", "検索履歴をクリアしました。", {}}));
}

// A keyword text of thousands of characters is shown elided in the history
// list, whose drop-down stays narrow; picking it gives the whole text back.
TEST_F(SearchControlTest, LongHistoryEntriesAreElidedInTheListAndKeptWhole) {
    std::string long_entry;
    for (int i = 0; i < 1000; ++i) long_entry += "見積書 ";
    long_entry += "end";
    data.create("Corvanta/FileSearchTool/history.json", json::array({long_entry, "short"}).dump());
    start();
    root->show();
    pump_events();
    QComboBox* combo = view().w.history_combo;
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(history_items(), (std::vector<std::string>{long_entry, "short"}));
    EXPECT_EQ(combo->itemText(1).toStdString(), "short");
    const QString shown = combo->itemText(0);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(combo->fontMetrics().horizontalAdvance(shown), 3 * combo->width());

    combo->showPopup();
    pump_events();
    EXPECT_LE(combo->view()->window()->width(), 3 * combo->width());
    combo->hidePopup();

    combo->setCurrentIndex(0);
    emit combo->activated(0);
    EXPECT_EQ(app->keyword_text(), long_entry);
    EXPECT_EQ(app->history_shown_text(), long_entry);
    // A refill finds the picked entry by its whole text.
    app->refresh_history();
    EXPECT_EQ(combo->currentIndex(), 0);
}

// The table scrolled sideways (the No column out of sight) shows a new
// search's rows from its left edge.
TEST_F(SearchControlTest, ANewSearchShowsTheTableFromItsLeftEdge) {
    make_documents();
    start();
    root->resize(900, 700);
    root->show();
    std::vector<ResultRow> rows;
    for (int i = 1; i <= 40; ++i) rows.push_back(make_row(i, docs() + "/a.txt"));
    stand_in().show_results(rows);
    pump_events();
    QScrollBar* sideways = view().w.tree->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0);
    sideways->setValue(sideways->maximum());
    set_keyword("alpha");
    set_folder(0, docs());
    view().w.search_button->click();
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(table_lines().size(), 3u);
    EXPECT_EQ(sideways->value(), 0);
}

TEST_F(SearchControlTest, CancelEndsAfterTheCurrentFileWithTheCancelBox) {
    make_documents();
    GatedSearch gate;
    start();
    stand_in().search().use_file_search(gate.fn());
    view().w.filter_unique_check->setChecked(true);
    view().w.filter_name_entry->setText("x");
    view().w.filter_ext_combo->setCurrentIndex(3);
    set_keyword("alpha");
    set_folder(0, docs());
    app->start_search();
    ASSERT_TRUE(gate.wait_for_worker());
    ASSERT_TRUE(wait_until_collected());

    EXPECT_TRUE(app->is_searching());
    EXPECT_TRUE(view().w.cancel_button->isEnabled());
    EXPECT_FALSE(view().w.search_button->isEnabled());
    EXPECT_EQ(app->status_text(), "検索中...");
    // The filter controls are back at their defaults.
    EXPECT_FALSE(view().w.filter_unique_check->isChecked());
    EXPECT_TRUE(view().w.filter_name_entry->text().isEmpty());
    EXPECT_EQ(view().w.filter_ext_combo->currentIndex(), 0);

    view().w.cancel_button->click();
    EXPECT_EQ(app->status_text(), "検索中止要求中...");
    EXPECT_TRUE(app->is_searching());
    gate.release(1);  // the file being searched finishes; no other starts
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(app->results().size(), 1u);
    EXPECT_EQ(app->status_text(), "検索中止: 3 ファイル中 1 ファイルにヒット（中断時点）");
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0],
              (DialogCall{"information", "検索中止", "検索を中断しました。\n現在のヒット件数: 1 件", {}}));
    EXPECT_TRUE(view().w.search_button->isEnabled());
    EXPECT_FALSE(view().w.cancel_button->isEnabled());

    // The next search starts with the flag cleared and numbers from 1 again.
    dialogs.calls.clear();
    gate.release(100);
    app->start_search();
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(app->results().size(), 3u);
    EXPECT_EQ(app->results().front().no, 1);
    EXPECT_EQ(dialogs.calls.at(0).title, "検索完了");
}

// "終了" during a search ends the program at once: the search is stopped and
// its threads joined as the application object goes, and the program returns
// from main through the static destructors with status 0. The program runs in
// a process of its own (close_during_search below).
TEST_F(SearchControlTest, ClosingTheWindowDuringALongSearchEndsTheProgramAtOnce) {
    // Eight gigabytes of zeros each, "alpha" only at their end: long to read on any machine.
    files.create_sparse("docs/a.txt", std::uintmax_t{1} << 33, "alpha\n");
    files.create_sparse("docs/b.txt", std::uintmax_t{1} << 33, "alpha\n");
    files.create_sparse("docs/c.txt", std::uintmax_t{1} << 33, "alpha\n");
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const ProcessResult r = run_process({self, "--close-during-search=" + docs()});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // Stopped inside the first files: no row, the done item says cancelled.
    EXPECT_THAT(r.out, ::testing::HasSubstr("done: 3 files, 0 rows, cancelled")) << r.err;
}

TEST_F(SearchControlTest, CompletionBoxHoldsBackTheItemsBehindIt) {
    start();
    start_posted_search();
    stand_in().search().queue()->put(SearchMessage::make_row(make_row(1, "/x/a.txt")));
    stand_in().search().queue()->put(SearchMessage::make_done({1, 1, false}));
    stand_in().search().queue()->put(SearchMessage::make_progress({5, 9, 1, "/x/b.txt"}));
    std::vector<std::string> status_during_box;
    dialogs.on_box = [&](const DialogCall&) { status_during_box.push_back(app->status_text()); };
    app->process_queue();
    EXPECT_EQ(status_during_box, (std::vector<std::string>{"検索完了: 1 ファイル中 1 ファイルにヒット"}));
    EXPECT_EQ(app->status_text(), "検索中... 5/9 ファイル");
    EXPECT_FALSE(app->is_searching());
}

TEST_F(SearchControlTest, FoldersWithoutTargetFilesStopBeforeTheWorker) {
    files.create("docs/readme", "alpha");
    files.create("docs/.csv", "alpha");
    files.create("docs/x.exe", "alpha");
    start();
    stand_in().show_results({make_row(1, "/old.txt")});
    view().w.filter_unique_check->setChecked(true);
    set_keyword(" alpha ");
    set_folder(4, docs());
    view().w.search_button->click();
    ASSERT_TRUE(wait_until_idle());

    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0], (DialogCall{"information", "情報", "対象ファイルが見つかりませんでした。", {}}));
    EXPECT_EQ(app->status_text(), texts::STATUS_IDLE);
    EXPECT_TRUE(app->results().empty());
    EXPECT_TRUE(app->shown_rows().empty());
    EXPECT_FALSE(app->is_searching());
    EXPECT_TRUE(view().w.search_button->isEnabled());
    EXPECT_FALSE(view().w.cancel_button->isEnabled());
    EXPECT_TRUE(view().w.filter_unique_check->isChecked());  // left as it was
    EXPECT_EQ(app->last_keyword(), "alpha");
    EXPECT_EQ(json::parse(history_json()), (json{"alpha"}));
    EXPECT_EQ(json::parse(config_json())["folders"], (json{"", "", "", "", docs()}));
    EXPECT_FALSE(view().poll_timer.isActive());
}

// Starting returns at once, before the folders are walked, and answers no
// other input meanwhile: the walk runs on the session's thread and the poll
// picks up its end. A queued event is handled only after the start.
TEST_F(SearchControlTest, StartReturnsAtOnceAndTheWalkEndsOnThePoll) {
    make_documents();
    start();
    set_keyword("alpha");
    set_folder(0, docs());
    bool started = false;
    std::vector<bool> handled_after_start;
    QTimer::singleShot(0, root.get(), [&] { handled_after_start.push_back(started); });
    app->start_search();
    started = true;
    EXPECT_TRUE(handled_after_start.empty());
    EXPECT_TRUE(app->is_searching());
    EXPECT_TRUE(view().poll_timer.isActive());
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(handled_after_start, (std::vector<bool>{true}));
    EXPECT_EQ(app->status_text(), "検索完了: 3 ファイル中 2 ファイルにヒット");
}

TEST_F(SearchControlTest, EnterInTheKeywordFieldStartsNothing) {
    make_documents();
    start();
    set_keyword("alpha");
    set_folder(0, docs());
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, "\r");
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, "\r");
        QCoreApplication::sendEvent(view().w.keyword_entry, &press);
        QCoreApplication::sendEvent(view().w.keyword_entry, &release);
    }
    pump_events();
    EXPECT_FALSE(app->is_searching());
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_EQ(history_json(), "null");
    EXPECT_TRUE(app->last_keyword().empty());
}

// The report: a search of slow files, "CSV出力" pressed before its first rows
// were taken, then the search ended while the warning was open. The closing
// box waits until the warning is closed: boxes never stack.
TEST_F(SearchControlTest, TheEndOfASearchWaitsForTheBoxInFrontOfIt) {
    make_documents();
    GatedSearch gate;
    start();
    stand_in().search().use_file_search(gate.fn());
    set_keyword("alpha");
    set_folder(0, docs());
    app->start_search();
    ASSERT_TRUE(gate.wait_for_worker());

    std::vector<std::size_t> boxes_open_during_warning;
    dialogs.on_box = [&](const DialogCall& call) {
        if (call.title != "警告") return;
        // The search goes on and ends behind the warning.
        gate.release(100);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (app->is_searching() && std::chrono::steady_clock::now() < end) pump_events();
        pump_events();
        boxes_open_during_warning.push_back(dialogs.calls.size());
        EXPECT_FALSE(app->is_searching());
        EXPECT_EQ(app->status_text(), "検索完了: 3 ファイル中 3 ファイルにヒット");
        EXPECT_TRUE(view().w.search_button->isEnabled());
        EXPECT_EQ(app->results().size(), 3u);
    };
    view().w.export_button->click();
    EXPECT_EQ(boxes_open_during_warning, (std::vector<std::size_t>{1}));  // the warning alone
    ASSERT_TRUE(wait_until_idle());
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[0], (DialogCall{"warning", "警告", "出力する検索結果がありません。", {}}));
    EXPECT_EQ(dialogs.calls[1], (DialogCall{"information", "検索完了", "検索が完了しました。\nヒット件数: 3 件", {}}));
}

// Starting a search empties the table on screen before the folders are
// walked, while the window cannot repaint: rows of the last search must not
// stay in sight once they are gone from the results.
TEST_F(SearchControlTest, TheEmptiedTableIsPaintedBeforeTheWalk) {
    make_documents();
    start();
    root->setWindowState(Qt::WindowNoState);
    root->resize(1200, 900);
    root->show();
    stand_in().show_results({make_row(1, "/old/a.txt"), make_row(2, "/old/b.txt")});
    pump_events();

    struct PaintWatch : QObject {
        FileSearchApp* app;
        std::vector<std::pair<int, bool>> paints;  // rows shown, searching
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                paints.emplace_back(FileSearchAppTestView(*app).w.model->rowCount(), app->is_searching());
            return false;
        }
    } watch;
    watch.app = app.get();
    view().w.tree->viewport()->installEventFilter(&watch);
    set_keyword("alpha");
    set_folder(0, docs());
    app->start_search();
    view().w.tree->viewport()->removeEventFilter(&watch);
    ASSERT_FALSE(watch.paints.empty());
    EXPECT_EQ(watch.paints.front(), std::make_pair(0, false));  // empty, and before the worker
    ASSERT_TRUE(wait_until_idle());
}

TEST_F(SearchControlTest, ProgressBarCountsTheFilesWhileASearchRuns) {
    make_documents();
    GatedSearch gate;
    start();
    QProgressBar* bar = view().w.progress_bar;
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisibleTo(root.get()));  // idle
    stand_in().search().use_file_search(gate.fn());
    set_keyword("alpha");
    set_folder(0, docs());
    app->start_search();
    ASSERT_TRUE(wait_until_collected());
    EXPECT_TRUE(bar->isVisibleTo(root.get()));
    EXPECT_EQ(bar->maximum(), 3);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(app->status_text(), "検索中...");  // the status text is the search's own

    gate.release(1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (view().search.progress().files_done < 1 && std::chrono::steady_clock::now() < end) pump_events();
    pump_events();
    EXPECT_EQ(bar->value(), 1);
    EXPECT_EQ(bar->text().toStdString(), "1 / 3");
    EXPECT_EQ(app->status_text(), "検索中... 1/3 ファイル");

    gate.release(2);
    ASSERT_TRUE(wait_until_idle());
    EXPECT_FALSE(bar->isVisibleTo(root.get()));
    EXPECT_EQ(app->status_text(), "検索完了: 3 ファイル中 3 ファイルにヒット");
}

}  // namespace
// The OCR check box: off when config.json says nothing, as stored otherwise,
// stored again (beside every other key) when a search starts, and only while
// it is on are pictures read, their rows marked.
TEST_F(SearchControlTest, TheOcrChoiceIsStoredAndReadsPictures) {
    write_config(data, {{"ocr_enabled", true}, {"display_text", "kept"}});
    files.create("docs/a.txt", "invoice\n");
    testing::write_png(docs() + "/scan.png", testing::scan_lines({"invoice 2027"}, {.dpi = 150}));
    start();
    EXPECT_TRUE(view().w.ocr_check->isChecked());
    EXPECT_EQ(view().w.ocr_check->text().toStdString(), "画像のページを文字認識（OCR）");
    set_keyword("invoice");
    set_folder(0, docs());
    view().w.search_button->click();
    ASSERT_TRUE(wait_until_idle());
    std::vector<std::string> lines = table_lines();
    for (std::string& l : lines) l = l.substr(2);  // the file order is the file system's
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"a.txt|行1|1|1", "scan.png|1（OCR）|1|1"}));

    view().w.ocr_check->setChecked(false);
    view().w.search_button->click();
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(table_lines(), (std::vector<std::string>{"1|a.txt|行1|1|1"}));
    const json stored = json::parse(config_json());
    EXPECT_EQ(stored["ocr_enabled"], false);
    EXPECT_EQ(stored["display_text"], "kept");

    write_config(data, json::object());
    start();
    EXPECT_FALSE(view().w.ocr_check->isChecked());
}

// A page read by recognition shows behind the counts of the last file done,
// until a file's progress item replaces it. After "中止" the request's text
// stays whatever pages come: only the worker's next file replaces it.
TEST_F(SearchControlTest, PagesOfALongScanShowInTheStatusLine) {
    start();
    start_posted_search();
    ResultQueue& q = *stand_in().search().queue();
    const auto after = [&](std::vector<SearchMessage> items) {
        for (SearchMessage& m : items) q.put(std::move(m));
        app->process_queue();
        return app->status_text();
    };
    const std::string scan = files.str() + "/見積書スキャン.pdf";
    EXPECT_EQ(after({SearchMessage::make_collected({9, {}}), SearchMessage::make_ocr_page({1, scan, 1, 200})}),
              "検索中... 0/9 ファイル（文字認識 1/200 ページ: 見積書スキャン.pdf）");
    EXPECT_EQ(after({SearchMessage::make_ocr_page({1, scan, 2, 200}),
                     SearchMessage::make_progress({4, 9, 1, files.str() + "/d.txt"})}),
              "検索中... 4/9 ファイル");
    EXPECT_EQ(after({SearchMessage::make_ocr_page({5, scan, 3, 200})}),
              "検索中... 4/9 ファイル（文字認識 3/200 ページ: 見積書スキャン.pdf）");
    app->cancel_searching();
    EXPECT_EQ(app->status_text(), "検索中止要求中...");
    EXPECT_EQ(after({SearchMessage::make_ocr_page({5, scan, 4, 200})}), "検索中止要求中...");
    EXPECT_EQ(after({SearchMessage::make_progress({5, 9, 2, scan})}), "検索中... 5/9 ファイル");
    EXPECT_EQ(after({SearchMessage::make_ocr_page({6, scan, 1, 3})}), "検索中... 5/9 ファイル");
    EXPECT_EQ(after({SearchMessage::make_done({9, 2, true})}), "検索中止: 9 ファイル中 2 ファイルにヒット（中断時点）");
}

// A real scan of several pages: while it is read the status line names its
// pages in order, whole, within a window of a laptop's screen that it does
// not widen, and the search ends as any other.
TEST_F(SearchControlTest, TheStatusLineMovesOnWithinALongScan) {
    write_config(data, {{"ocr_enabled", true}});
    std::vector<std::string> lines;
    for (int i = 0; i < 8; ++i) lines.push_back("見積書の金額と請求書の日付 invoice");
    const GreyPage page = testing::scan_lines(lines);
    const std::string name = "東京本社の見積書と請求書を綴じた控えの一冊目.tiff";
    std::filesystem::create_directories(docs());
    testing::write_tiff(docs() + "/" + name, {page, page, page, page});
    start();
    root->setWindowState(Qt::WindowNoState);
    root->resize(1366, 768 - 40 - 32);  // a laptop's screen without the task bar and the title bar
    root->show();
    pump_events();
    const int width = root->width();
    set_keyword("invoice");
    set_folder(0, docs());
    view().w.search_button->click();

    const std::string prefix = "検索中... 0/1 ファイル（文字認識 ";
    const std::string suffix = "/4 ページ: " + name + "）";
    std::vector<int> pages_seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (app->is_searching() && std::chrono::steady_clock::now() < end) {
        pump_events();
        const std::string status = app->status_text();
        if (status.starts_with(prefix) && status.ends_with(suffix)) {
            const int shown = std::stoi(status.substr(prefix.size()));
            if (pages_seen.empty() || pages_seen.back() != shown) {
                pages_seen.push_back(shown);
                QLabel* label = view().w.status_label;
                EXPECT_EQ(root->width(), width);
                EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()));
            }
        } else {
            EXPECT_TRUE(status == texts::STATUS_IDLE || status == "検索中..." || status.starts_with("検索完了"))
                << status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(wait_until_idle());
    // A page takes longer than the window's poll, so most are seen; those
    // seen come in order.
    ASSERT_FALSE(pages_seen.empty());
    EXPECT_EQ(std::adjacent_find(pages_seen.begin(), pages_seen.end(), std::greater_equal<>()), pages_seen.end())
        << ::testing::PrintToString(pages_seen);
    EXPECT_GE(pages_seen.front(), 1);
    EXPECT_LE(pages_seen.back(), 4);
    EXPECT_EQ(app->status_text(), "検索完了: 1 ファイル中 1 ファイルにヒット");
    EXPECT_EQ(app->results().size(), 4u);
}

}  // namespace lumerith::testing

namespace lumerith::testing {

int close_during_search(const std::string& folder) {
    // As the program's main: the window deletes itself when closed, and its
    // end ends the event loop.
    QPointer<QMainWindow> root = new QMainWindow;
    root->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(root, &QObject::destroyed, qApp, &QCoreApplication::quit);
    ScriptedDialogs dialogs;
    FakeShell shell;
    std::shared_ptr<ResultQueue> queue;
    std::chrono::steady_clock::time_point closed;
    long long rows = 0;  // taken by the window before it closed
    auto app = std::make_unique<FileSearchApp>(root, dialogs, shell);
    FileSearchApp& window = *app;
    const FileSearchAppTestView view(window);
    root->show();
    queue = view.search.queue();
    view.w.keyword_entry->setText(QStringLiteral("alpha"));
    view.w.folder_entries[0]->setText(QString::fromStdString(folder));
    window.start_search();
    if (!window.is_searching()) return 3;
    // "終了" once the readers are well inside the files.
    QTimer::singleShot(300, root, [&] {
        closed = std::chrono::steady_clock::now();
        view.w.quit_button->click();
    });
    const int rc = QApplication::exec();
    rows = static_cast<long long>(window.results().size());
    // As main ends: the search stopped and waited for, the object left to the process's end.
    window.end();
    delete root.data();
    static FileSearchApp* const left_to_the_end = app.release();
    static_cast<void>(left_to_the_end);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - closed);
    // The worker's messages since the last poll: its done item must be the last.
    const auto items = queue->take_all();
    for (const SearchMessage& m : items) rows += m.tag == SearchMessage::Tag::row;
    if (items.empty() || items.back().tag != SearchMessage::Tag::done) return 4;
    const SearchDone& done = items.back().done;
    std::printf("done: %lld files, %lld rows, %s; closed to joined in %lld ms\n", done.total_files, rows,
                done.cancelled ? "cancelled" : "finished", static_cast<long long>(ms.count()));
    return rc;
}

}  // namespace lumerith::testing
