#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "formats/formats.h"
#include "formats/readers.h"
#include "search/search.h"
#include "search/session.h"
#include "search/worker.h"
#include "support/office_builder.h"
#include "support/pdf_builder.h"
#include "support/per_keyword.h"
#include "support/single_search.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Runs the worker to its end and returns every message.
std::vector<SearchMessage> run(std::vector<std::string> keywords, std::string mode, std::vector<std::string> files,
                               const FileSearchFn& fn = {}, bool cancel_first = false) {
    // The worker runs on the calling thread and nothing is taken until it returns. Use this only
    // for searches with few rows, since a worker that waits for room in the queue would never come
    // back.
    ResultQueue q;
    std::atomic<bool> cancel{cancel_first};
    // Only the exact text AND selects all_keywords. Anything else, the empty string included,
    // means any_keyword.
    const SearchMode m = mode == "AND" ? SearchMode::all_keywords : SearchMode::any_keyword;
    // An empty fn leaves the worker with its own reader, so the paths must then name real files.
    run_search_worker(std::move(keywords), m, std::move(files), q, cancel, {fn});
    auto items = q.take_all();
    return {std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())};
}

TEST(SearchWorker, RowsThenProgressPerFileThenDone) {
    TempDir d;
    const std::string a = d.create("a.txt", "KEY\nno\nKEY KEY\n");
    const std::string b = d.create("b.txt", "nothing");
    const auto msgs = run({"KEY"}, "AND", {a, b});
    // Two rows and one progress item for a.txt, one progress item for b.txt, and the done item
    // make five.
    ASSERT_EQ(msgs.size(), 5u);
    EXPECT_EQ(msgs[0].row, (ResultRow{1, "a.txt", "行1", 1, 3, "KEY ", a}));
    EXPECT_EQ(msgs[1].row, (ResultRow{2, "a.txt", "行3", 2, 3, "KEY KEY ", a}));
    EXPECT_EQ(msgs[2].tag, SearchMessage::Tag::progress);
    // Files done, files in all, files matched so far, and the path just finished. The matched
    // count stays at 1 when b.txt finishes without a hit.
    EXPECT_EQ(msgs[2].progress, (FileProgress{1, 2, 1, a}));
    EXPECT_EQ(msgs[3].progress, (FileProgress{2, 2, 1, b}));  // a file without hits still reports
    EXPECT_EQ(msgs[4].tag, SearchMessage::Tag::done);
    EXPECT_EQ(msgs[4].done, (SearchDone{2, 1, false}));
}

TEST(SearchWorker, AndOrModesAndRepeatedKeyword) {
    TempDir d;
    const std::string f = d.create("f.txt", "alpha\nalpha beta\n");
    const std::string g = d.create("g.txt", "alpha only\n");
    // Keeps the rows alone, so the checks below do not depend on the progress and done items
    // between them.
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
    // Row numbers run on across files: f uses 1 and 2, so the first row of g is 3.
    EXPECT_EQ(or_rows[2], (ResultRow{3, "g.txt", "行1", 1, 1, "alpha only ", g}));
    EXPECT_EQ(rows(run({"alpha"}, "", {g})).size(), 1u);
    // Named twice: merged as several keywords, counted once.
    auto twice = rows(run({"alpha", "alpha"}, "AND", {f}));
    EXPECT_EQ(twice.size(), 2u);
    // alpha occurs once on each of the two lines. Counting the repeated keyword again would give 4
    // here.
    EXPECT_EQ(twice[0].count_file, 2);
    // Named twice once folded: the same, whichever the choice that makes them one.
    const std::string h = d.create("h.txt", "Alpha ＡＬＰＨＡ\nアルファ\n");
    // The keywords of one entry become the same text under that entry's options. With case ignored
    // alone, ALPHA folds to alpha; the full-width spelling needs ignore_width too, and the
    // hiragana one needs ignore_kana.
    const std::vector<std::pair<std::vector<std::string>, MatchOptions>> alike = {
        {{"alpha", "ALPHA"}, {.ignore_case = true}},
        {{"ALPHA", "ＡＬＰＨＡ", "alpha"}, {.ignore_case = true, .ignore_width = true}},
        {{"あるふぁ", "アルファ", "ｱﾙﾌｧ"}, {.ignore_width = true, .ignore_kana = true}},
    };
    for (const auto& [keywords, match] : alike) {
        for (const std::string mode : {"AND", "OR"}) {
            ResultQueue q;
            std::atomic<bool> cancel{false};
            WorkerOptions options;
            options.match = match;
            // The reference names the first keyword twice rather than once, so both runs are
            // searches for several keywords and differ only in how the words are spelled.
            run_search_worker({keywords.front(), keywords.front()},
                              mode == "AND" ? SearchMode::all_keywords : SearchMode::any_keyword, {h}, q, cancel,
                              options);
            std::vector<ResultRow> once;
            // Taking everything also empties q, so the second run below starts with a clean queue
            // and its rows cannot mix with these.
            for (const auto& m : q.take_all())
                if (m.tag == SearchMessage::Tag::row) once.push_back(m.row);
            run_search_worker(keywords, mode == "AND" ? SearchMode::all_keywords : SearchMode::any_keyword, {h}, q,
                              cancel, options);
            std::vector<ResultRow> folded;
            for (const auto& m : q.take_all())
                if (m.tag == SearchMessage::Tag::row) folded.push_back(m.row);
            // Two empty lists would compare equal, so the reference must have found something
            // before the comparison means anything.
            EXPECT_FALSE(once.empty()) << keywords.front();
            EXPECT_EQ(folded, once) << keywords.front() << " " << mode;
        }
    }
}

TEST(SearchWorker, DashRowForATotalWithoutRecords) {
    // The fake reports a total of 4 but no places. The path is never opened, so it need not exist.
    FileSearchFn fake = [](const std::string&, std::span<const std::string>) {
        return FileOutcome(SearchResult{{}, 4});
    };
    const auto msgs = run({"x"}, "AND", {"/p/a.pdf"}, fake);
    // With no record to show, one row stands for the file: a dash as its location, an empty
    // preview, and the total 4 as both counts.
    EXPECT_EQ(msgs[0].row, (ResultRow{1, "a.pdf", "-", 4, 4, "", "/p/a.pdf"}));
}

TEST(SearchWorker, FailureIsReportedAndTheSearchGoesOn) {
    TempDir d;
    const std::string good = d.create("good.txt", "KEY");
    FileSearchFn flaky = [&](const std::string& path, std::span<const std::string> kw) {
        // Whatever is not the good file throws, as a reader does on a damaged file. The worker has
        // to catch it and turn what() into the message of the failure item.
        if (path != good) throw std::runtime_error("damaged");
        return search_file(path, kw);
    };
    ::testing::internal::CaptureStderr();
    const auto msgs = run({"KEY"}, "AND", {"/p/bad.pdf", good}, flaky);
    // The failure is handed up as data, in file order; the engine writes nothing.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(msgs[0].tag, SearchMessage::Tag::failure);
    EXPECT_EQ(msgs[0].failure, (FileFailure{"/p/bad.pdf", FailureKind::unreadable, "damaged", "search"}));
    // A failed file still counts as done and still gets its progress item, right after the
    // failure, with the matched count left at 0.
    EXPECT_EQ(msgs[1].progress, (FileProgress{1, 2, 0, "/p/bad.pdf"}));
    // The failed file uses up no row number, so the first hit of the next file is row 1.
    EXPECT_EQ(msgs[2].row.no, 1);
    EXPECT_EQ(msgs.back().done, (SearchDone{2, 1, false, 1}));
}

TEST(SearchWorker, CancelBeforeTheFirstFileAndDuringTheLast) {
    // The flag is set before the worker starts, so none of these paths is opened and the done item
    // stands alone. It still gives 3 as the number of files.
    const auto none = run({"x"}, "AND", {"/a.txt", "/b.txt", "/c.txt"}, {}, true);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].done, (SearchDone{3, 0, true}));

    ResultQueue q;
    std::atomic<bool> cancel{false};
    int searched = 0;
    FileSearchFn cancel_on_last = [&](const std::string& path, std::span<const std::string>) {
        ++searched;
        // The flag goes up while the last file is being searched, but the fake returns an ordinary
        // outcome that is not marked abandoned, so its row and progress are still posted.
        if (path == "/last") cancel = true;
        return FileOutcome(SearchResult{{{"行1", 1, ""}}, 1});
    };
    run_search_worker({"x"}, SearchMode::all_keywords, {"/first", "/last"}, q, cancel, {cancel_on_last});
    const auto items = q.take_all();
    EXPECT_EQ(searched, 2);
    EXPECT_EQ(items.size(), 5u);  // every file searched and reported
    // Both files count as matched, and the search is still reported as cancelled because the flag
    // was set before it ended.
    EXPECT_EQ(items.back().done, (SearchDone{2, 2, true}));
}

TEST(SearchWorker, OnePassGivesWhatOneSearchPerKeywordGives) {
    TempDir d;
    const std::string f = d.create("mixed.txt", "見積 invoice 見積\ninvoice\n\n見積書 invoiceinvoice\n");
    const std::vector<std::string> keywords{"見積", "invoice", "見積書", "none"};
    std::vector<SearchResult> alone;
    for (const std::string& k : keywords) alone.push_back(search_in_file(f, k));
    for (const bool and_mode : {true, false}) {
        // The first field of the rule says that there are several keywords, the second whether the
        // file must hold them all. The merged reference gets the same pair.
        FileOutcome together = search_file(f, keywords, {.rule = {true, and_mode}});
        EXPECT_EQ(testing::result_of(together), testing::merge_results(alone, {true, and_mode})) << and_mode;
    }
}

// ---- Several threads give exactly the messages of one ----

// A minimal workbook: one sheet of inline strings, one cell per text.
testing::ZipEntries xlsx_of(const std::vector<std::string>& cells) {
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    std::string rows;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Texts go down column B from row 1, so the third text is cell B3. Inline strings keep the
        // text in the sheet itself, and no shared string part is needed.
        rows += "<row r=\"" + std::to_string(i + 1) + "\"><c r=\"B" + std::to_string(i + 1) +
                "\" t=\"inlineStr\"><is><t>" + testing::xml_escape(cells[i]) + "</t></is></c></row>";
    }
    // The parts are tied together by name: the package relation leads to the workbook, and its
    // sheet's rId1 must match the relation that leads to sheet1.xml.
    return {
        {"_rels/.rels", testing::package_rels("xl/workbook.xml")},
        {"xl/workbook.xml", "<workbook xmlns=\"" + ns +
                                "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                "<sheets><sheet name=\"表\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", testing::part_rels({{"rId1", "worksheet", "worksheets/sheet1.xml"}})},
        {"xl/worksheets/sheet1.xml",
         "<worksheet xmlns=\"" + ns + "\"><sheetData>" + rows + "</sheetData></worksheet>"}};
}

// Every format, in folders: hits in several places and for several keywords,
// files without hits, and files that fail (a damaged archive, a locked PDF, a
// PDF with a page that cannot be loaded, an empty workbook).
std::vector<std::string> mixed_tree(const TempDir& d) {
    using namespace testing;
    // Twelve rounds of seven files spread over four folders make 84, and the two broken files
    // below bring the tree to 86.
    for (int i = 0; i < 12; ++i) {
        const std::string dir = "f" + std::to_string(i % 4) + "/";
        const std::string n = std::to_string(i);
        // LF, CR LF and a lone CR end lines in the same file, with an empty line between, so line
        // numbers depend on treating each kind as one end.
        d.create(dir + "a" + n + ".txt",
                 "見積 " + n + "\ninvoice 見積\r\n\r\nnone\rinvoice" + std::string(i, 'x') + "\n");
        d.create(dir + "b" + n + ".csv", "\x8c\xa9\x90\xcf,invoice\r\nx,y\r\n");  // cp932
        // Only rounds 0, 3, 6 and 9 put the keyword here; the other eight files are read without a
        // hit.
        d.create(dir + "c" + n + ".md", i % 3 ? "nothing here\n" : "# 見積\n");
        write_zip(
            d.str() + "/" + dir + "d" + n + ".docx",
            docx_package(docx_paragraph("見積 第" + n + "版") + docx_paragraph("") + docx_paragraph("invoice 見積"),
                         {{"word/comments.xml", docx_comments({"見積 コメント"})}}));
        write_zip(d.str() + "/" + dir + "e" + n + ".xlsx", xlsx_of({"見積", "n/a", "invoice 見積 invoice"}));
        write_zip(d.str() + "/" + dir + "g" + n + ".pptx",
                  pptx_package({{pptx_shape("見積") + pptx_shape("invoice 見積"), pptx_shape("メモ 見積")},
                                {pptx_shape("空")}}));
        std::vector<PdfPage> pages{text_page({"invoice " + n}, {{"見積 note"}}), text_page({"nothing"}),
                                   text_page({"invoice invoice"})};
        // Round 5 breaks the middle page, which lies between two pages that hold keywords.
        if (i == 5) pages[1].broken = true;
        // Round 7 alone gets a password, which the search is never given, so this file fails.
        write_pdf(d.str() + "/" + dir + "h" + n + ".pdf", pages, i == 7 ? PdfOptions{"secret"} : PdfOptions{});
    }
    // The first four bytes are those of a zip archive, but no archive follows, so the name and the
    // start look right and opening fails.
    d.create("f1/damaged.docx", "PK\x03\x04 not really");
    d.create("f2/empty.xlsx", "");
    // The list fixes the order in which results must be posted, however many threads read the
    // files.
    return collect_files({d.str()});
}

std::vector<SearchMessage> run_jobs(const std::vector<std::string>& keywords, SearchMode mode,
                                    const std::vector<std::string>& files, unsigned jobs, const FileSearchFn& fn = {},
                                    std::atomic<bool>* flag = nullptr) {
    ResultQueue q;
    std::atomic<bool> own{false};
    WorkerOptions options{fn};
    options.jobs = jobs;
    // A test that passes its own flag can raise it from inside fn and have the worker see it.
    // Without one the local flag stays clear.
    run_search_worker(keywords, mode, files, q, flag ? *flag : own, options);
    auto items = q.take_all();
    return {std::make_move_iterator(items.begin()), std::make_move_iterator(items.end())};
}

// Compares the tag and the row, progress, failure and done payloads. Row chunks are not looked
// into, so they must be opened into single row messages before they come here.
bool same_messages(const std::vector<SearchMessage>& a, const std::vector<SearchMessage>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].tag != b[i].tag || a[i].row != b[i].row || a[i].progress != b[i].progress ||
            a[i].failure != b[i].failure || a[i].done != b[i].done)
            return false;
    }
    return true;
}

TEST(ParallelWorker, GivesExactlyTheMessagesOfOneThread) {
    TempDir d;
    const std::vector<std::string> files = mixed_tree(d);
    ASSERT_GT(files.size(), 80u);
    struct Case {
        std::vector<std::string> keywords;
        SearchMode mode;
    } cases[] = {
        {{"見積"}, SearchMode::all_keywords},
        {{"見積", "invoice", "見積"}, SearchMode::all_keywords},
        {{"invoice", "見積", "none"}, SearchMode::any_keyword},
        {{"invoice", "invoice"}, SearchMode::any_keyword},
    };
    ::testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        // One thread sets the reference, and the runs with 2, 3 and 8 jobs must match it message
        // by message. The checks on its done item make sure that hits and failures were really
        // among the messages compared.
        const auto one = run_jobs(c.keywords, c.mode, files, 1);
        ASSERT_EQ(one.back().tag, SearchMessage::Tag::done);
        EXPECT_GT(one.back().done.matched_files, 20);
        EXPECT_GE(one.back().done.failed_files, 4);  // damaged, empty, locked, broken page
        for (const unsigned jobs : {2u, 3u, 8u}) {
            EXPECT_TRUE(same_messages(run_jobs(c.keywords, c.mode, files, jobs), one))
                << c.keywords.front() << " with " << jobs << " jobs";
        }
    }
    ::testing::internal::GetCapturedStderr();
}

TEST(ParallelWorker, EveryReaderStopsAtItsNextUnitOnCancel) {
    // With the flag set, every file that gives units is abandoned at its first
    // one, quietly; the same files read in full without it.
    TempDir d;
    const std::vector<std::string> files = mixed_tree(d);
    const std::vector<std::string> keys{"見積", "invoice"};
    std::atomic<bool> set{true};
    std::atomic<bool> clear{false};
    int abandoned = 0;
    ::testing::internal::CaptureStderr();
    for (const std::string& path : files) {
        FileOutcome whole;
        try {
            // Passes a flag that is never raised, so the full read takes the same route as the cut
            // one and differs only in the flag's value.
            whole = search_file(path, keys, {.rule = {true, false}, .cancel = &clear});
        } catch (const std::exception&) {
            continue;  // a failure that costs the whole file (a page that cannot be loaded)
        }
        ASSERT_FALSE(whole.abandoned) << path;
        const FileOutcome cut = search_file(path, keys, {.rule = {true, false}, .cancel = &set});
        // Only files with hits must report being abandoned. A file such as the empty text results
        // may have nothing to stop at, so it is counted below but not required.
        if (whole.total > 0) {
            EXPECT_TRUE(cut.abandoned) << path;
            EXPECT_TRUE(cut.records.empty()) << path;
            EXPECT_EQ(cut.total, 0) << path;
        }
        abandoned += cut.abandoned;
    }
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_GT(abandoned, 60);
    // Stopping on cancel is not an error, so no reader may print a word about it.
    EXPECT_EQ(printed.find("cancel"), std::string::npos) << printed;
}

TEST(ParallelWorker, FailuresAndSlowFilesKeepTheOrder) {
    // Files finish in an order of their own: later files first, failures among them.
    std::vector<std::string> files;
    // Files 3, 10, 17, 24, 31 and 38 are bad, which gives the 6 failures expected at the end.
    for (int i = 0; i < 40; ++i) files.push_back("/p/" + std::to_string(i) + (i % 7 == 3 ? ".bad" : ".txt"));
    FileSearchFn fn = [](const std::string& path, std::span<const std::string>) -> FileOutcome {
        // Drops the three characters of the folder, and stoi stops at the dot: "/p/17.bad" gives
        // 17.
        const int i = std::stoi(path.substr(3));
        // The delay jumps about from file to file: file 2 sleeps 2400 microseconds and file 3 only
        // 300, so with several jobs file 3 can be ready first and has to be held back.
        std::this_thread::sleep_for(std::chrono::microseconds(((i * 37) % 11) * 300));
        if (path.ends_with(".bad")) throw std::runtime_error("damaged " + path);
        SearchResult r;
        if (i % 3) r = {{{"行" + std::to_string(i), i, "p"}}, i};
        return FileOutcome(r);
    };
    ::testing::internal::CaptureStderr();
    const auto one = run_jobs({"k"}, SearchMode::all_keywords, files, 1, fn);
    for (const unsigned jobs : {2u, 5u, 16u})
        EXPECT_TRUE(same_messages(run_jobs({"k"}, SearchMode::all_keywords, files, jobs, fn), one)) << jobs;
    ::testing::internal::GetCapturedStderr();
    // Of 40 files, 14 have a number divisible by 3 and give nothing, which leaves 26. Four of the
    // bad ones (10, 17, 31, 38) are among those, so 22 match.
    EXPECT_EQ(one.back().done, (SearchDone{40, 22, false, 6}));
}

TEST(ParallelWorker, AFileAbandonedOnCancelEndsTheMessages) {
    // The flag is set just before file 9 is read: its reader notices at once
    // and abandons it. Nothing of file 9 or later is posted, and the done item
    // says cancelled; what comes before is what one thread gives.
    TempDir d;
    std::vector<std::string> files;
    // Two lines with a hit make two rows, and the progress item makes three messages per file. The
    // arithmetic below rests on that 3.
    for (int i = 0; i < 30; ++i) files.push_back(d.create("t" + std::to_string(i) + ".txt", "KEY\nx KEY\n"));
    const auto full = run_jobs({"KEY"}, SearchMode::all_keywords, files, 1);
    for (const unsigned jobs : {1u, 2u, 4u}) {
        SCOPED_TRACE(jobs);
        std::atomic<bool> cancel{false};
        FileSearchFn fn = [&](const std::string& path, std::span<const std::string> kw) {
            if (path == files[8]) cancel = true;
            // The reader gets the same flag that was just raised, so it gives the file up itself
            // instead of returning its hits.
            return search_file(path, kw, {.cancel = &cancel});
        };
        const auto msgs = run_jobs({"KEY"}, SearchMode::all_keywords, files, jobs, fn, &cancel);
        ASSERT_FALSE(msgs.empty());
        EXPECT_EQ(msgs.back().done.cancelled, true);
        EXPECT_EQ(msgs.back().done.total_files, 30);
        // A prefix of the full run, file by file: rows and status of files 1..n.
        const std::vector<SearchMessage> body(msgs.begin(), msgs.end() - 1);
        // Eight files come before the one that raises the flag, so 24 messages is the most. With
        // several jobs an earlier file may still be in reading and be abandoned too, which leaves
        // fewer.
        ASSERT_LE(body.size(), 8u * 3u);
        // A remainder would mean that rows were posted for a file whose progress item never came.
        EXPECT_EQ(body.size() % 3, 0u);
        EXPECT_TRUE(same_messages(body, std::vector<SearchMessage>(full.begin(), full.begin() + body.size())));
        // The done item counts the files whose messages were posted, not those that other threads
        // had read ahead.
        EXPECT_EQ(msgs.back().done.matched_files, static_cast<long long>(body.size() / 3));
        if (jobs == 1) {
            EXPECT_EQ(body.size(), 8u * 3u);  // one thread: exactly the files before
        }
    }
}

// ---- Rows of a long file reach the front end in bounded steps ----

// A text file with a hit on each of its `lines` lines, then a small one.
std::vector<std::string> long_file_then_short(const TempDir& d, int lines) {
    std::string text;
    // KEY and まで occur once each on a line, so a search for both counts 2 per line.
    for (int i = 0; i < lines; ++i) text += "KEY 行 " + std::to_string(i) + " まで続く文の一部\n";
    return {d.create("long.txt", text), d.create("short.txt", "KEY\n")};
}

TEST(ParallelWorker, ALongFilesRowsWaitForTheFrontEndAndArriveWhole) {
    TempDir d;
    const int lines = 60000;
    const std::vector<std::string> files = long_file_then_short(d, lines);
    for (const unsigned jobs : {1u, 2u}) {
        ResultQueue q;
        std::atomic<bool> cancel{false};
        // The worker needs a thread of its own here, since it waits until this one takes. It is
        // declared after q and cancel, so it is joined before they are destroyed.
        std::jthread worker([&] {
            run_search_worker({"KEY", "まで"}, SearchMode::any_keyword, files, q, cancel, {{}, jobs});
        });
        std::vector<SearchMessage> got;
        std::size_t largest_take = 0;
        while (got.empty() || got.back().tag != SearchMessage::Tag::done) {
            // A slow front end: the worker must wait for it rather than queue every row.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            auto taken = q.take_all();
            largest_take = std::max(largest_take, taken.size());
            // Handed back as the command line does: the worker fills them again.
            std::vector<SearchMessage> spent;
            for (auto& m : taken) {
                // Copied, not moved, because the row itself is handed back to the worker just
                // below.
                got.push_back(m);
                if (m.tag == SearchMessage::Tag::row) spent.push_back(std::move(m));
            }
            q.give_back(spent, 4096);
        }
        // 60000 rows of the long file, 1 of the short one, 2 progress items and the done item make
        // 60004.
        ASSERT_EQ(got.size(), static_cast<std::size_t>(lines) + 4) << jobs;  // rows, 2 progress, done
        // At most 4354 messages may wait at once, far below the 60000 rows a worker that did not
        // wait could pile up.
        EXPECT_LE(largest_take, 4096u + 256u + 2u) << jobs;
        for (int i = 0; i < lines; ++i) {
            const ResultRow& row = got[static_cast<std::size_t>(i)].row;
            ASSERT_EQ(row.no, i + 1);
            ASSERT_EQ(row.location, "行" + std::to_string(i + 1));
            ASSERT_EQ(row.count_unit, 2);
            // Even the first row carries the whole file's total of 120000, so counting has to be
            // finished before any row is posted.
            ASSERT_EQ(row.count_file, 2LL * lines);
        }
        EXPECT_EQ(got[lines].progress, (FileProgress{1, 2, 1, files[0]}));
        EXPECT_EQ(got[lines + 1].row, (ResultRow{lines + 1, "short.txt", "行1", 1, 1, "KEY ", files[1]}));
        EXPECT_EQ(got.back().done, (SearchDone{2, 2, false}));
    }
}

// A front end that asks for chunks gets the same rows, numbers and order as
// one that takes a message per row, with every other message where it was:
// over small files of every format, failures, and a long file whose records
// wait in a scratch file. A slow front end that hands chunks back bounds what
// is queued.
TEST(ParallelWorker, RowChunksCarryExactlyTheRowsOfSingleRowMessages) {
    TempDir d;
    // The tree is collected before the long and the short file are created in the same folder, so
    // adding them here does not list them twice.
    std::vector<std::string> files = mixed_tree(d);
    for (const std::string& f : long_file_then_short(d, 40000)) files.push_back(f);
    const auto messages = [&](const std::vector<std::string>& keywords, SearchMode mode, unsigned jobs, bool chunks) {
        ResultQueue q;
        std::atomic<bool> cancel{false};
        WorkerOptions options;
        options.jobs = jobs;
        options.row_chunks = chunks;
        std::jthread worker([&] { run_search_worker(keywords, mode, files, q, cancel, options); });
        std::vector<SearchMessage> out;
        std::size_t largest_take = 0;
        while (out.empty() || out.back().tag != SearchMessage::Tag::done) {
            if (!q.wait_for_item(std::chrono::seconds(10))) break;
            auto taken = q.take_all();
            largest_take = std::max(largest_take, taken.size());
            std::vector<SearchMessage> spent;
            for (SearchMessage& m : taken) {
                // Messages that are not chunks keep their place among the opened rows, so the
                // result lines up with a run that posts single rows.
                if (m.tag != SearchMessage::Tag::rows) {
                    out.push_back(std::move(m));
                    continue;
                }
                EXPECT_GT(m.rows.rows, 0u);
                EXPECT_LE(m.rows.rows, 256u);
                // Each view is turned into a row of its own before the chunk goes back to be
                // filled again.
                m.rows.for_each([&](const RowView& r) { out.push_back(SearchMessage::make_row(r.to_row())); });
                spent.push_back(std::move(m));
            }
            q.give_back(spent, 128);
        }
        if (chunks) {
            // At most 70 messages of up to 256 rows wait at once, 17920 rows, so the 40000 rows of
            // the long file cannot all be queued together.
            EXPECT_LE(largest_take, 64u + 4u + 2u);
        }
        return out;
    };
    ::testing::internal::CaptureStderr();
    // The first set hits only the two added files, the second hits both kinds, and the third hits
    // only the tree, as the long file holds neither word.
    for (const auto& [keywords, mode] : std::vector<std::pair<std::vector<std::string>, SearchMode>>{
             {{"KEY"}, SearchMode::all_keywords},
             {{"KEY", "invoice", "見積"}, SearchMode::any_keyword},
             {{"見積", "invoice"}, SearchMode::all_keywords}}) {
        const auto single = messages(keywords, mode, 1, false);
        ASSERT_EQ(single.back().tag, SearchMessage::Tag::done);
        if (keywords.front() == "KEY") {
            EXPECT_GT(single.size(), 40000u);
        }
        for (const unsigned jobs : {1u, 3u})
            EXPECT_TRUE(same_messages(messages(keywords, mode, jobs, true), single)) << keywords.front() << " " << jobs;
    }
    ::testing::internal::GetCapturedStderr();
}

TEST(ParallelWorker, CancelEndsASearchWhoseFrontEndStoppedTaking) {
    TempDir d;
    const std::vector<std::string> files = long_file_then_short(d, 60000);
    for (const unsigned jobs : {1u, 2u}) {
        ResultQueue q;
        std::atomic<bool> cancel{false};
        std::jthread worker([&] {
            run_search_worker({"KEY"}, SearchMode::all_keywords, files, q, cancel, {{}, jobs});
        });
        // Waits for the first item, so that the flag goes up while rows are being posted and not
        // before the search has begun.
        while (!q.wait_for_item(std::chrono::milliseconds(10))) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the queue fills; posting waits
        cancel = true;
        // Joining is the real check: a worker that went on waiting for room would hang the test
        // here.
        worker.join();  // returns: a posting that waits looks at the flag
        auto items = q.take_all();
        ASSERT_FALSE(items.empty());
        EXPECT_TRUE(items.back().done.cancelled) << jobs;
        // Rows of the long file were cut short; neither its progress nor the short file came.
        EXPECT_LT(items.size(), 60000u);
        // The bound leaves out the last item, which is the done item checked above.
        for (std::size_t i = 0; i + 1 < items.size(); ++i) ASSERT_EQ(items[i].tag, SearchMessage::Tag::row) << i;
    }
    // The same through a session that goes while nobody takes.
    {
        SearchSession session;
        CheckedSearch checked = session.check({"KEY", SearchMode::all_keywords, {d.str()}});
        SearchOptions options;
        options.files = files;
        session.start(checked, std::move(options));
        // Once a message is there the block ends and the session is destroyed with nothing taken.
        // Its thread may be waiting for room in the queue, and the destructor has to end it all
        // the same.
        while (!session.wait_for_message(std::chrono::milliseconds(10))) {
        }
    }
}

}  // namespace
}  // namespace lumerith
