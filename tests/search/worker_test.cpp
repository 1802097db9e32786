#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "search/search.h"
#include "search/worker.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

std::vector<std::string> names_of(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const std::string& p : paths) out.push_back(fs::path(p).filename().string());
    return out;
}

TEST(CollectFiles, DepthFirstFolderBeforeItsSubFolders) {
    TempDir d;
    d.create("top.txt", "x");
    d.create("sub1/b.txt", "x");
    d.create("sub1/deep/c.txt", "x");
    d.create("sub2/e.md", "x");
    const auto found = names_of(collect_files({d.str()}));
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0], "top.txt");
    const auto b = std::find(found.begin(), found.end(), "b.txt");
    ASSERT_NE(b, found.end());
    EXPECT_EQ(*(b + 1), "c.txt");  // sub1 is walked completely before sub2
}

TEST(CollectFiles, TargetExtensionsOnly) {
    TempDir d;
    for (const char* name : {"a.PDF", "b.Docx", "c.xlsx", "d.pptx", "e.csv", "f.TXT", "g.md", "h.html", "i.htm",
                             "j.xml", ".csv", "noext", "k.doc", "l.json", "m.txt.bak"})
        d.create(name, "x");
    auto found = names_of(collect_files({d.str()}));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"a.PDF", "b.Docx", "c.xlsx", "d.pptx", "e.csv", "f.TXT", "g.md",
                                               "h.html", "i.htm", "j.xml"}));
}

TEST(CollectFiles, PathsKeepTheTypedFolderText) {
    TempDir d;
    d.create("sub/a.txt", "x");
    EXPECT_EQ(collect_files({d.str() + "/"}), (std::vector<std::string>{d.str() + "/sub/a.txt"}));
    EXPECT_EQ(collect_files({d.str() + "/sub"}), (std::vector<std::string>{d.str() + "/sub/a.txt"}));
}

TEST(CollectFiles, DuplicatesKeptAndBadFoldersSkipped) {
    TempDir d;
    d.create("sub/a.txt", "x");
    const std::string file = d.create("plain.txt", "x");
    const auto found = collect_files({d.str() + "/sub", "/no/such/folder", file, d.str()});
    // sub's file twice: once for the sub-folder typed, once inside the parent.
    EXPECT_EQ(std::count(found.begin(), found.end(), d.str() + "/sub/a.txt"), 2);
    EXPECT_EQ(std::count(found.begin(), found.end(), file), 1);
}

TEST(CollectFiles, LinkedFolderNotWalkedLinkedFileCollected) {
    TempDir d;
    d.create("real/inside.txt", "x");
    const std::string outside = d.create("elsewhere/target.txt", "x");
    const std::string top = d.mkdir("top");
    fs::create_directory_symlink(d.path() / "real", fs::path(top) / "linkdir");
    fs::create_symlink(outside, fs::path(top) / "link.txt");
    fs::create_symlink(d.path() / "missing.txt", fs::path(top) / "broken.txt");
    auto found = names_of(collect_files({top}));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"broken.txt", "link.txt"}));
}

TEST(CombineResults, MergesEqualLabelsInFirstSeenOrder) {
    // First keyword: 行3 (2) and 行5 (1); second: 行5 (4) and 行1 (1).
    std::vector<SearchResult> per_keyword{
        {{{"行3", 2, "p3"}, {"行5", 1, "p5a"}}, 3},
        {{{"行5", 4, "p5b"}, {"行1", 1, "p1"}}, 5},
    };
    const SearchResult merged = combine_results(per_keyword, true, true);
    EXPECT_EQ(merged.records, (std::vector<MatchRecord>{{"行3", 2, "p3"}, {"行5", 5, "p5a"}, {"行1", 1, "p1"}}));
    EXPECT_EQ(merged.total, 8);
}

TEST(CombineResults, AndOrAndTheFirstPreviewEvenWhenEmpty) {
    const SearchResult only_a{{{"1", 1, ""}}, 1};
    const SearchResult b_on_same_page{{{"1", 2, "text"}}, 2};
    EXPECT_EQ(combine_results({only_a, {}}, true, true), SearchResult{});
    EXPECT_EQ(combine_results({only_a, {}}, true, false), only_a);
    EXPECT_EQ(combine_results({only_a, b_on_same_page}, true, false).records,
              (std::vector<MatchRecord>{{"1", 3, ""}}));
    // One keyword: records unchanged, equal labels kept apart.
    const SearchResult two_shapes{{{"スライド2", 1, "a"}, {"スライド2", 1, "b"}}, 2};
    EXPECT_EQ(combine_results({two_shapes}, false, true), two_shapes);
    EXPECT_EQ(combine_results({two_shapes}, true, true).records, (std::vector<MatchRecord>{{"スライド2", 2, "a"}}));
}

// Runs the worker to its end and returns every message.
std::vector<SearchMessage> run(std::vector<std::string> keywords, std::string mode, std::vector<std::string> files,
                               const FileSearchFn& fn = {}, bool cancel_first = false) {
    ResultQueue q;
    std::atomic<bool> cancel{cancel_first};
    const SearchMode m = mode == "AND" ? SearchMode::all_keywords : SearchMode::any_keyword;
    run_search_worker(std::move(keywords), m, std::move(files), q, cancel, {fn});
    auto items = q.take_all();
    return {std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())};
}

TEST(SearchWorker, RowsThenStatusPerFileThenDone) {
    TempDir d;
    const std::string a = d.create("a.txt", "KEY\nno\nKEY KEY\n");
    const std::string b = d.create("b.txt", "nothing");
    const auto msgs = run({"KEY"}, "AND", {a, b});
    ASSERT_EQ(msgs.size(), 5u);
    EXPECT_EQ(msgs[0].row, (ResultRow{1, "a.txt", "行1", 1, 3, "KEY ", a}));
    EXPECT_EQ(msgs[1].row, (ResultRow{2, "a.txt", "行3", 2, 3, "KEY KEY ", a}));
    EXPECT_EQ(msgs[2].status, "検索中... 1/2 ファイル");
    EXPECT_EQ(msgs[3].status, "検索中... 2/2 ファイル");  // a file without hits still reports
    EXPECT_EQ(msgs[4].tag, SearchMessage::Tag::done);
    EXPECT_EQ(msgs[4].done, (SearchDone{2, 1, false}));
}

TEST(SearchWorker, AndOrModesAndRepeatedKeyword) {
    TempDir d;
    const std::string f = d.create("f.txt", "alpha\nalpha beta\n");
    const std::string g = d.create("g.txt", "alpha only\n");
    auto rows = [](const std::vector<SearchMessage>& msgs) {
        std::vector<ResultRow> out;
        for (const auto& m : msgs)
            if (m.tag == SearchMessage::Tag::row) out.push_back(m.row);
        return out;
    };
    auto and_rows = rows(run({"alpha", "beta"}, "AND", {f, g}));
    ASSERT_EQ(and_rows.size(), 2u);  // g lacks beta
    EXPECT_EQ(and_rows[1], (ResultRow{2, "f.txt", "行2", 2, 3, "alpha beta ", f}));
    auto or_rows = rows(run({"alpha", "beta"}, "OR", {f, g}));
    ASSERT_EQ(or_rows.size(), 3u);
    EXPECT_EQ(or_rows[2], (ResultRow{3, "g.txt", "行1", 1, 1, "alpha only ", g}));
    EXPECT_EQ(rows(run({"alpha"}, "", {g})).size(), 1u);
    // Named twice: merged as several keywords, counted once.
    auto twice = rows(run({"alpha", "alpha"}, "AND", {f}));
    EXPECT_EQ(twice.size(), 2u);
    EXPECT_EQ(twice[0].count_file, 2);
}

TEST(SearchWorker, DashRowForATotalWithoutRecords) {
    FileSearchFn fake = [](const std::string&, std::span<const std::string> kw) {
        return std::vector<SearchResult>(kw.size(), SearchResult{{}, 4});
    };
    const auto msgs = run({"x"}, "AND", {"/p/a.pdf"}, fake);
    EXPECT_EQ(msgs[0].row, (ResultRow{1, "a.pdf", "-", 4, 4, "", "/p/a.pdf"}));
}

TEST(SearchWorker, FailureIsReportedAndTheSearchGoesOn) {
    TempDir d;
    const std::string good = d.create("good.txt", "KEY");
    FileSearchFn flaky = [&](const std::string& path, std::span<const std::string> kw) {
        if (path != good) throw std::runtime_error("damaged");
        return search_in_file_multi(path, kw);
    };
    ::testing::internal::CaptureStderr();
    const auto msgs = run({"KEY"}, "AND", {"/p/bad.pdf", good}, flaky);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("damaged"), std::string::npos);
    EXPECT_EQ(msgs[0].status, "検索中... 1/2 ファイル");
    EXPECT_EQ(msgs[1].row.no, 1);
    EXPECT_EQ(msgs.back().done, (SearchDone{2, 1, false, 1}));
}

TEST(SearchWorker, CancelBeforeTheFirstFileAndDuringTheLast) {
    const auto none = run({"x"}, "AND", {"/a.txt", "/b.txt", "/c.txt"}, {}, true);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].done, (SearchDone{3, 0, true}));

    ResultQueue q;
    std::atomic<bool> cancel{false};
    int searched = 0;
    FileSearchFn cancel_on_last = [&](const std::string& path, std::span<const std::string> kw) {
        ++searched;
        if (path == "/last") cancel = true;
        return std::vector<SearchResult>(kw.size(), SearchResult{{{"行1", 1, ""}}, 1});
    };
    run_search_worker({"x"}, SearchMode::all_keywords, {"/first", "/last"}, q, cancel, {cancel_on_last});
    const auto items = q.take_all();
    EXPECT_EQ(searched, 2);
    EXPECT_EQ(items.size(), 5u);  // every file searched and reported
    EXPECT_EQ(items.back().done, (SearchDone{2, 2, true}));
}

TEST(SearchWorker, OnePassGivesWhatOneSearchPerKeywordGives) {
    TempDir d;
    const std::string f = d.create("mixed.txt", "見積 invoice 見積\ninvoice\n\n見積書 invoiceinvoice\n");
    const std::vector<std::string> keywords{"見積", "invoice", "見積書", "none"};
    const auto multi = search_in_file_multi(f, keywords);
    ASSERT_EQ(multi.size(), keywords.size());
    for (std::size_t i = 0; i < keywords.size(); ++i) EXPECT_EQ(multi[i], search_in_file(f, keywords[i])) << keywords[i];
}

}  // namespace
}  // namespace lumerith
