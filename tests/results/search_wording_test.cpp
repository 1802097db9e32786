// What the front ends say of a search's data: the troubles of the text cache
// and the shared index in the one line both front ends write (the same bytes
// as ever, since scripts read them), and the progress texts.
#include "results/search_wording.h"

#include <gtest/gtest.h>

#include "cache/pg_store.h"

namespace lumerith {
namespace {

TEST(SearchWording, EachTroubleOfAStoreInItsOneLine) {
    using K = StoreTroubleKind;
    const std::string f = "/c/lumerith/text-units.sqlite3";
    const struct Case {
        StoreTrouble trouble;
        std::string line;
    } cases[] = {
        {{K::cache_lock_timeout, f, {}, {}},
         "the text cache is off for this search: cannot open " + f + ": another search holds its lock too long"},
        {{K::cache_open_failed, f, {}, "unable to open database file"},
         "the text cache is off for this search: cannot open " + f + ": unable to open database file"},
        {{K::cache_read_failed, f, {}, "disk I/O error"},
         "the text cache is off for this search: cannot read " + f + ": disk I/O error"},
        {{K::cache_write_failed, f, {}, "database or disk is full"},
         "the text cache is off for this search: cannot write " + f + ": database or disk is full"},
        {{K::cache_moved_aside, f, f + ".damaged", {}},
         "the text cache " + f + " was damaged: moved aside to " + f + ".damaged and started afresh"},
        {{K::cache_remove_failed, f, f + "-wal", "Permission denied"},
         "the text cache could not be cleared: cannot remove " + f + "-wal: Permission denied"},
        {{K::cache_not_emptied, f, {}, {}}, "the text cache could not be cleared: its entries could not be deleted"},
        {{K::index_failed, {}, {}, "connection to server failed: Connection refused"},
         "shared index off, searching without it: connection to server failed: Connection refused"},
        {{K::index_failed, {}, {}, ""}, "shared index off, searching without it: no reason given"},
        {{K::index_out_of_memory, {}, {}, {}}, "shared index off, searching without it: out of memory"},
        {{K::index_newer_tables, {}, {}, "7"},
         "shared index off, searching without it: the server's tables are of version 7, newer than this program "
         "knows (" +
             std::to_string(PG_SCHEMA_VERSION) + ")"},
        // A version from the server is cut at its first line, as the server's own words are.
        {{K::index_unknown_tables, {}, {}, "x\ty\nrest"},
         "shared index off, searching without it: the server's tables are of an unknown version (x y"},
        {{K::index_not_allowed, {}, {}, {}},
         "shared index off, searching without it: the server has no index yet, and this role may not make one"},
        {{K::index_timeout, {}, {}, {}}, "shared index off, searching without it: the server did not answer in time"},
        {{K::index_no_answer, {}, {}, {}}, "shared index off, searching without it: the server sent no answer"},
        {{K::ocr_data_missing, "/usr/share/tessdata/jpn.traineddata", {}, {}},
         "OCR off, searching without it: the language data /usr/share/tessdata/jpn.traineddata is missing"},
        {{K::ocr_engine_failed, {}, {}, "the OCR engine liblumerith_ocr_engine.so does not load: no such file"},
         "OCR off, searching without it: the OCR engine liblumerith_ocr_engine.so does not load: no such file"},
    };
    for (const Case& c : cases) EXPECT_EQ(store_trouble_line(c.trouble), c.line);
    EXPECT_EQ(store_trouble_line(std::optional<StoreTrouble>()), "");
}

TEST(SearchWording, ProgressInTheWindowAndOnTheTerminal) {
    EXPECT_EQ(progress_status_text({5, 9, 2, "/x/b.txt"}), "検索中... 5/9 ファイル");
    SearchProgress p;
    p.total_files = 9;
    p.files_done = 5;
    p.files_matched = 2;
    EXPECT_EQ(progress_line_text(p), "5/9 ファイル  ヒット 2 ファイル");
}

// A page read by recognition, behind the counts of the last file done: the
// file's name on one line, a long one cut in its middle so that its start
// and its extension show (60 columns in the window, 20 on a terminal, wide
// characters two each).
TEST(SearchWording, PageOfARecognisedFileBehindTheCounts) {
    const std::string jp12 = "東京本社見積書控え一二三";  // 24 columns
    const struct Case {
        std::string path;
        std::string window;    // behind "検索中... 5/9 ファイル（文字認識 3/200 ページ: "
        std::string terminal;  // behind "5/9 ファイル  ヒット 2 ファイル  文字認識 3/200 ページ: "
    } cases[] = {
        {"/scans/fax.tiff", "fax.tiff", "fax.tiff"},
        {"/スキャン/" + jp12 + ".pdf", jp12 + ".pdf", "東京本社見…二三.pdf"},
        {"/s/" + std::string(70, 'a') + ".pdf", std::string(30, 'a') + "…" + std::string(25, 'a') + ".pdf",
         std::string(10, 'a') + "…" + std::string(5, 'a') + ".pdf"},
        // A wide character that does not fit goes whole: the line stays within.
        {"/s/" + jp12 + jp12 + jp12 + ".pdf", jp12 + "東京本…" + jp12 + ".pdf", "東京本社見…二三.pdf"},
        // A name is one line whatever it holds.
        {"/s/two\nlines.png", "two\\nlines.png", "two\\nlines.png"},
    };
    for (const Case& c : cases) {
        SearchProgress p;
        p.total_files = 9;
        p.files_done = 5;
        p.files_matched = 2;
        p.ocr_page = OcrPageProgress{7, c.path, 3, 200};
        EXPECT_EQ(ocr_page_status_text(p), "検索中... 5/9 ファイル（文字認識 3/200 ページ: " + c.window + "）")
            << c.path;
        EXPECT_EQ(progress_line_text(p), "5/9 ファイル  ヒット 2 ファイル  文字認識 3/200 ページ: " + c.terminal)
            << c.path;
    }
    // Without a page (the file's progress item ended it): the counts alone.
    SearchProgress p;
    p.total_files = 9;
    p.files_done = 5;
    EXPECT_EQ(ocr_page_status_text(p), "検索中... 5/9 ファイル");
}

}  // namespace
}  // namespace lumerith
