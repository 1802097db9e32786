// The text cache from the window: "キャッシュ" opens one "文字キャッシュ"
// window that says what is kept and where, how much, whether a team's index
// is in use (never with its password), a switch stored in config.json and
// obeyed by the next search, and a button that empties the cache behind a
// question.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "cache/cache_usage.h"
#include "cache/text_cache.h"
#include "gated_search.h"
#include "platform/file_stamp.h"
#include "support/env_var.h"
#include "support/pdf_builder.h"
#include "ui/cache_window.h"
#include "ui/texts.h"
#include "window_fixture.h"

namespace lumerith::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

class CacheWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        files.create("docs/notes.txt", "alpha in text\n");
        write_pdf(files.str() + "/docs/a.pdf", {text_page({"alpha in a PDF"})});
    }
    std::string docs() const { return files.str() + "/docs"; }
    fs::path store_file() const { return fs::path(cache_folder()) / "text-units.sqlite3"; }
    std::uint64_t entries() const {
        const auto cache = open_text_cache(std::nullopt, true);
        return cache ? cache->store().stats().entries : 0;
    }
    void search() {
        set_keyword("alpha");
        set_folder(0, docs());
        view().w.search_button->click();
        ASSERT_TRUE(wait_until_idle());
        ASSERT_EQ(table_lines().size(), 2u);
    }
    CacheWindow* open_window() {
        view().w.cache_button->click();
        pump_events();
        return view().cache_window.data();
    }
    std::string shown(const QLabel* label) const { return label->text().toStdString(); }
    json stored() const { return json::parse(config_json()); }

    TempDir cache_home;
    EnvVar xdg{"XDG_CACHE_HOME", cache_home.str().c_str()};
    EnvVar local_app_data{"LOCALAPPDATA", cache_home.str().c_str()};
    EnvVar cache_switch{"LUMERITH_CACHE", nullptr};
    EnvVar index_url{"LUMERITH_INDEX_URL", nullptr};
};

TEST_F(CacheWindowTest, SaysWhatIsKeptWhereAndHowMuch) {
    start();
    ASSERT_EQ(view().w.cache_button->text().toStdString(), "キャッシュ");
    CacheWindow* window = open_window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isModal());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), "文字キャッシュ");
    const QLabel* explanation = window->findChild<QLabel*>("cacheExplanation");
    ASSERT_NE(explanation, nullptr);
    EXPECT_EQ(shown(explanation), texts::CACHE_EXPLANATION);
    EXPECT_EQ(shown(window->folder_label()), cache_folder());
    EXPECT_EQ(shown(window->size_label()), "0 バイト");
    EXPECT_EQ(shown(window->index_label()), "使っていません");
    EXPECT_TRUE(window->use_check()->isChecked());
    EXPECT_TRUE(window->environment_label()->isHidden());
    // Pressed again: the same window in front, never two.
    EXPECT_EQ(open_window(), window);
    EXPECT_EQ(root->findChildren<CacheWindow*>().size(), 1u);

    // A search with the window open fills the cache; the size follows.
    search();
    ASSERT_TRUE(fs::exists(store_file()));
    EXPECT_EQ(entries(), 1u);  // the PDF; text files are always read directly
    const std::uint64_t bytes = text_cache_bytes();
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(shown(window->size_label()), cache_size_text(bytes));
}

TEST_F(CacheWindowTest, SizesAreShownInBytesAndInTheirUnit) {
    EXPECT_EQ(cache_size_text(0), "0 バイト");
    EXPECT_EQ(cache_size_text(1023), "1,023 バイト");
    EXPECT_EQ(cache_size_text(1536), "1.5 KB（1,536 バイト）");
    EXPECT_EQ(cache_size_text(574812160), "548.2 MB（574,812,160 バイト）");
    EXPECT_EQ(cache_size_text(3ull << 30), "3.0 GB（3,221,225,472 バイト）");
}

TEST_F(CacheWindowTest, TheSwitchIsStoredAndObeyedByTheNextSearch) {
    write_config(data, {{"display_text", "社外秘"}});
    start();
    CacheWindow* window = open_window();
    ASSERT_NE(window, nullptr);
    window->use_check()->click();
    EXPECT_FALSE(app->text_cache_enabled());
    // Read-modify-write: the other keys stay.
    EXPECT_EQ(stored(), (json{{"display_text", "社外秘"}, {"text_cache_enabled", false}}));
    search();
    const std::vector<std::string> rows_without = table_lines();
    EXPECT_FALSE(fs::exists(cache_folder()));

    window->use_check()->click();
    EXPECT_TRUE(stored().at("text_cache_enabled").get<bool>());
    search();
    EXPECT_EQ(table_lines(), rows_without);
    EXPECT_EQ(entries(), 1u);

    // The next start takes the stored switch.
    window->use_check()->click();
    window->close();
    app.reset();
    root.reset();
    fs::remove_all(cache_folder());
    start();
    EXPECT_FALSE(app->text_cache_enabled());
    window = open_window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->use_check()->isChecked());
    search();
    EXPECT_FALSE(fs::exists(cache_folder()));
}

TEST_F(CacheWindowTest, ClearingAsksFirstAndNoKeepsTheCache) {
    start();
    search();
    ASSERT_EQ(entries(), 1u);
    CacheWindow* window = open_window();
    ASSERT_NE(window, nullptr);
    const std::string full = shown(window->size_label());
    const std::uint64_t full_bytes = text_cache_bytes();
    dialogs.calls.clear();

    dialogs.answers = {false};
    window->clear_button()->click();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0],
              (DialogCall{"question",
                          "キャッシュを削除",
                          "文字キャッシュを削除しますか？\n次の検索では、すべてのファイルを読み直します。",
                          {}}));
    EXPECT_EQ(entries(), 1u);
    EXPECT_EQ(shown(window->size_label()), full);

    dialogs.calls.clear();
    dialogs.answers = {true};
    window->clear_button()->click();
    ASSERT_EQ(dialogs.boxes().size(), 2u);
    EXPECT_EQ(dialogs.boxes()[1], (DialogCall{"information", "文字キャッシュ", "文字キャッシュを削除しました。", {}}));
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(shown(window->size_label()), cache_size_text(text_cache_bytes()));
    EXPECT_LE(text_cache_bytes(), full_bytes);
    // Emptied, not broken: the next search fills it again.
    search();
    EXPECT_EQ(entries(), 1u);
}

TEST_F(CacheWindowTest, ClearingAnUnusableCacheLeavesNothingOfIt) {
    start();
    search();
    // A file in the cache's place that no database can open: its text must
    // still go when the user empties the cache.
    { std::ofstream(store_file(), std::ios::binary | std::ios::trunc) << std::string(4096, 'x'); }
    CacheWindow* window = open_window();
    ASSERT_NE(window, nullptr);
    dialogs.calls.clear();
    dialogs.answers = {true};
    window->clear_button()->click();
    ASSERT_EQ(dialogs.boxes().size(), 2u);
    EXPECT_EQ(dialogs.boxes()[1], (DialogCall{"information", "文字キャッシュ", "文字キャッシュを削除しました。", {}}));
    // Moved aside and built again, or removed: either way nothing of the old
    // file stays, nor a copy of it.
    EXPECT_EQ(entries(), 0u);
    EXPECT_FALSE(fs::exists(store_file().string() + ".damaged"));
    if (fs::exists(store_file())) {
        std::ifstream in(store_file(), std::ios::binary);
        std::string head(16, '\0');
        in.read(head.data(), 16);
        EXPECT_NE(head, std::string(16, 'x'));
    }
    search();
    EXPECT_EQ(entries(), 1u);
}

TEST_F(CacheWindowTest, NoClearingWhileASearchRuns) {
    GatedSearch gate;
    start();
    stand_in().search().use_file_search(gate.fn());
    CacheWindow* window = open_window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->clear_button()->isEnabled());
    set_keyword("alpha");
    set_folder(0, docs());
    view().w.search_button->click();
    ASSERT_TRUE(gate.wait_for_worker());
    EXPECT_FALSE(window->clear_button()->isEnabled());
    gate.release(10);
    ASSERT_TRUE(wait_until_idle());
    EXPECT_TRUE(window->clear_button()->isEnabled());
}

TEST_F(CacheWindowTest, TheTeamsIndexIsNamedWithoutItsPassword) {
    EnvVar url("LUMERITH_INDEX_URL", "postgresql://search:s3cret@db.example/lumerith?sslmode=verify-full");
    start();
    CacheWindow* window = open_window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(shown(window->index_label()),
              "使用中（サーバー: postgresql://search@db.example/lumerith?sslmode=verify-full）");
    window->use_check()->click();
    EXPECT_EQ(
        shown(window->index_label()),
        "キャッシュを使わないため未使用（サーバー: postgresql://search@db.example/lumerith?sslmode=verify-full）");
    window->close();
    pump_events();

    EnvVar settings("LUMERITH_INDEX_URL", "host=db.example user=search password='s3 cret' dbname=lumerith");
    EnvVar off("LUMERITH_CACHE", "off");
    window = open_window();
    ASSERT_NE(window, nullptr);
    EXPECT_THAT(shown(window->index_label()), HasSubstr("host=db.example user=search dbname=lumerith"));
    EXPECT_THAT(shown(window->index_label()), Not(HasSubstr("s3")));
    EXPECT_FALSE(window->environment_label()->isHidden());
    EXPECT_EQ(shown(window->environment_label()), texts::CACHE_OFF_BY_ENVIRONMENT);
}

// The program's end (main after the window has gone) loses none of the
// cache's writes, and waits for a search that still runs.
TEST_F(CacheWindowTest, TheEndOfTheProgramKeepsWhatTheSearchWroteAndWaitsForTheWorker) {
    start();
    search();
    app->end();
    EXPECT_EQ(entries(), 1u);
    // Nothing but destruction follows, and that is safe.
    app.reset();
    root.reset();

    GatedSearch gate;
    start();
    stand_in().search().use_file_search(gate.fn());
    set_keyword("alpha");
    set_folder(0, docs());
    view().w.search_button->click();
    ASSERT_TRUE(gate.wait_for_worker());
    const std::shared_ptr<ResultQueue> queue = view().search.queue();
    gate.release(10);
    app->end();
    // The worker has ended: its done item is the last thing it posted.
    const auto items = queue->take_all();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back().tag, SearchMessage::Tag::done);
}

}  // namespace
}  // namespace lumerith::testing
