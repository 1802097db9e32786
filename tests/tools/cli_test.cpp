/*
 * Runs the built lumerith-search program as a child process and checks what a caller sees: exit
 * status, standard output and standard error. The tests that search real files lay them out in a
 * TempDir, pass the paths through cli() or run_process, and match the captured text against the
 * expected rows and messages. Status 0 stands for rows found, 1 for none, and 2 for bad input or
 * for anything that could not be read or written, even when other rows came out. Cases that depend
 * on file names or permissions are split by _WIN32.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/paths.h"
#include "support/process.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/utf16_win.h"
#endif

namespace lumerith {
namespace {

using testing::ProcessResult;
using testing::run_process;
using testing::TempDir;
namespace fs = std::filesystem;

// The list is taken by value, so putting the program path in front leaves the caller's table of
// cases unchanged.
ProcessResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), LUMERITH_SEARCH_BIN);
    return run_process(args);
}

// Blank values count as absent: a keyword made of spaces, U+3000 and a tab gets the same message
// as no keyword, and the folders " " and "" the same as no folder.
TEST(CommandLine, BadInputExitsWithTwoAndSaysWhy) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "検索キーワードを入力してください。"},
        {{"--keywords", " \u3000\t", "/tmp"}, "検索キーワードを入力してください。"},
        {{"--keywords", "x"}, "少なくとも1つの検索対象フォルダを指定してください。"},
        {{"--keywords", "x", " ", ""}, "少なくとも1つの検索対象フォルダを指定してください。"},
        {{"--keywords", "x", "--colour", "/tmp"}, "unknown option '--colour'"},
        {{"/tmp", "--keywords"}, "option '--keywords' needs a value"},
        {{"--keywords", "x", "--mode", "XOR", "/tmp"}, "--mode takes AND or OR"},
        {{"--keywords", "x", "--format", "json", "/tmp"}, "--format takes csv or table"},
    };
    // Standard output must stay empty on a refused command line, so a script that collects the
    // rows never takes a message for one.
    for (const Case& c : cases) {
        const ProcessResult r = cli(c.args);
        EXPECT_EQ(r.exit_code, 2) << c.message;
        EXPECT_THAT(r.err, ::testing::HasSubstr(c.message));
        EXPECT_EQ(r.out, "");
    }
    const ProcessResult help = cli({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_THAT(help.out, ::testing::StartsWith("Usage: lumerith-search --keywords"));
}

TEST(CommandLine, CsvRecordsAreTheExportFormat) {
    TempDir d;
#ifdef _WIN32
    // Windows allows no '"' in a file name; the preview still has quotes to double.
    const std::string name = "見積 (A).txt", quoted_name = name;
#else
    // The second form has each quote doubled, as it must stand inside a quoted CSV field. It
    // serves for the name column and again inside the path column.
    const std::string name = "見積 \"A\".txt", quoted_name = "見積 \"\"A\"\".txt";
#endif
    // The first line holds the keyword once and the second twice, so the expected records say 1
    // and 2 for their own line and both say 3 for the file.
    d.create("data/" + name, "line with 見積\n\"見積\" and 見積\n");
    // The keyword argument has blanks around it and U+3000 inside. The head record below shows the
    // outer ones trimmed and the inner one kept as typed.
    const ProcessResult r = cli({"--keywords", "  見積\u3000invoice ", "--mode", "or", d.str() + "/data"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");  // standard error is no terminal: no progress display
    // The output time changes with each run, so the first record is matched by pattern, while the
    // rest can be compared byte for byte.
    const std::regex head(
        "^\"検索キーワード：見積\u3000invoice\",\"出力日時：\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\"\r\n");
    EXPECT_TRUE(std::regex_search(r.out, head)) << r.out;
    // Skips the first record together with its two-byte CR LF, leaving the column titles and the
    // rows.
    const std::string rest = r.out.substr(r.out.find("\r\n") + 2);
    const std::string path = join_native(d.str() + "/data", quoted_name);
    // Each preview ends in a space where the file has its line feed. In the second row the three
    // quotes in a row are the opening quote of the field followed by one doubled quote from the
    // text.
    EXPECT_EQ(
        rest,
        "\"No\",\"ファイル名\",\"該当位置\",\"位置内の個数\",\"ファイル内の個数\",\"プレビュー\",\"ファイルパス\"\r\n"
        "\"1\",\"" +
            quoted_name + "\",\"行1\",\"1\",\"3\",\"line with 見積 \",\"" + path +
            "\"\r\n"
            "\"2\",\"" +
            quoted_name + "\",\"行2\",\"2\",\"3\",\"\"\"見積\"\" and 見積 \",\"" + path + "\"\r\n");
}

// A failure outranks found rows: the missing folder stands beside one that has a match, and the
// status is still 2.
TEST(CommandLine, ExitStatusSaysFoundNoneOrTrouble) {
    TempDir d;
    d.create("docs/a.txt", "KEY\n");
    d.mkdir("empty");
    const std::string out = d.str() + "/result.csv";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* err;  // a part of standard error, or "" for none at all
    } cases[] = {
        {"rows found", {"--keywords", "KEY", d.str() + "/docs"}, 0, ""},
        {"no rows", {"--keywords", "nothing", d.str() + "/docs"}, 1, ""},
        {"no files", {"--keywords", "KEY", d.str() + "/empty"}, 1, ""},
        {"missing folder", {"--keywords", "KEY", d.str() + "/missing", d.str() + "/docs"}, 2, "cannot list the folder"},
        {"output not writable",
         {"--keywords", "KEY", "--output", d.str() + "/no/such/dir/out.csv", d.str()},
         2,
         "cannot write"},
        {"version", {"--version"}, 0, ""},
    };
    // An empty err asks for a silent standard error, not merely for any text. Finding no rows is
    // therefore status 1 without a message.
    for (const Case& c : cases) {
        const ProcessResult r = cli(c.args);
        EXPECT_EQ(r.exit_code, c.status) << c.name << "\n" << r.err;
        if (*c.err) {
            EXPECT_THAT(r.err, ::testing::HasSubstr(c.err)) << c.name;
        } else {
            EXPECT_EQ(r.err, "") << c.name;
        }
    }
    // Found rows still come out beside a folder that could not be listed.
    EXPECT_THAT(cli({"--keywords", "KEY", d.str() + "/missing", d.str() + "/docs"}).out, ::testing::HasSubstr("a.txt"));
    EXPECT_THAT(cli({"--version"}).out, ::testing::StartsWith("lumerith-search "));

    // No files: the file still gets the two head records.
    const ProcessResult none = cli({"--keywords", "x", "--output", out, d.str() + "/empty"});
    // With --output the records go to the named file, so nothing may appear on standard output.
    EXPECT_EQ(none.out, "");
    const std::string csv = testing::read_file(out);
    // Two line feeds are the keyword record and the column titles. Together with the ending
    // checked next, this shows that no row follows them.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2);
    EXPECT_THAT(csv, ::testing::EndsWith("\"ファイルパス\"\r\n"));
}

// The two files differ strongly in name width: one has full-width characters, the other a
// 44-character name below a 90-character folder, long enough to force the "…" of a cut cell.
TEST(CommandLine, TableAlignsFullWidthTextAndCutsLongCells) {
    TempDir d;
    d.create("全角の名前.txt", "見積\n");
    d.create(std::string(90, 'p') + "/" + std::string(40, 'n') + ".txt", "x見積\n");
    const ProcessResult r = cli({"--format", "table", "--keywords", "見積", d.str()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_THAT(r.out, ::testing::HasSubstr("…"));
    EXPECT_THAT(r.out, ::testing::HasSubstr("2 件"));
    // The path column starts at the same display column on every line.
    std::istringstream lines(r.out);
    std::string line;
    std::vector<std::size_t> starts;
    // Only lines that contain the temporary folder's path are measured, which leaves out titles
    // and the count line. The path's beginning must therefore survive any cutting.
    while (std::getline(lines, line)) {
        const auto at = line.find(d.str());
        if (at == std::string::npos) continue;
        std::size_t width = 0;
        for (std::size_t i = 0; i < at; ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            // Continuation bytes add nothing, so each character counts once, at its lead byte.
            // 全角の名前.txt gives 5 × 2 + 4 = 14 columns. The "…" starts with 0xE2, below the limit,
            // and counts as one.
            if ((c & 0xC0) != 0x80) width += c >= 0xE3 ? 2 : 1;  // CJK here is 3-byte UTF-8, two columns
        }
        starts.push_back(width);
    }
    // Must hold before the indexing below: one row for each of the two files.
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0], starts[1]);
}

// Windows allows no control characters in file names.
#ifndef _WIN32
TEST(CommandLine, ControlCharactersInNamesAreShownEscaped) {
    TempDir d;
    // The name carries an escape sequence and a line feed. Written raw, the first would recolour a
    // terminal and the second would break the table row in two.
    d.create("docs/red\x1b[31m\nname.txt", "KEY\n");
    const ProcessResult r =
        cli({"--format", "table", "--keywords", "KEY", d.str() + "/docs", d.str() + "/gone\nfake line"});
    // The status is 2 because of the folder that does not exist, although the other one yields a
    // row.
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_THAT(r.out, ::testing::HasSubstr("red\\x1B[31m\\nname.txt"));
    // Compared whole, so the line feed in the folder name must come out as a back slash and n.
    // Otherwise "fake line" would stand as a message line of its own.
    EXPECT_EQ(r.err, "lumerith-search: cannot list the folder " + d.str() + "/gone\\nfake line\n");
}
#endif

#ifdef _WIN32
// On Windows a file is unreadable when another program holds it open without
// sharing it, as an office program does with the document it has open.
TEST(CommandLine, FileHeldOpenByAnotherProgramIsNamedAndTheSearchGoesOn) {
    TempDir d;
    d.create("top/open.txt", "KEY\n");
    const std::string held = d.create("top/見積_編集中.txt", "KEY\n");
    // The share mode 0 makes any other open of this file fail while the handle lives, so the
    // handle must stay open until the child program has ended.
    HANDLE h = CreateFileW(to_wide(held).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // Without the handle the file would be readable, and the checks below would test nothing.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const ProcessResult r = cli({"--format", "csv", "--keywords", "KEY", d.str() + "/top"});
    CloseHandle(h);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_THAT(r.err, ::testing::HasSubstr("見積_編集中.txt"));
    EXPECT_THAT(r.out, ::testing::HasSubstr("open.txt"));
    EXPECT_THAT(r.out, ::testing::Not(::testing::HasSubstr("見積_編集中.txt")));
}
#else
// Root reads everything, so unreadable folders and files are tested as nobody.
TEST(CommandLine, UnreadableFolderAndFileAreNamedAndTheSearchGoesOn) {
    TempDir d;
    // Leaves mode 0755, so that the other account can pass through the temporary folder to reach
    // what lies below it.
    fs::permissions(d.path(), fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
    d.create("top/open.txt", "KEY\n");
    d.create("top/locked/inside.txt", "KEY\n");
    const std::string secret = d.create("top/secret.txt", "KEY\n");
    fs::permissions(d.path() / "top", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(d.path() / "top" / "open.txt", fs::perms::owner_read | fs::perms::others_read);
    // Rights are taken away only once the contents exist. With no rights on the folder, its file
    // can be neither listed nor opened, so the message names the folder and not inside.txt.
    fs::permissions(d.path() / "top" / "locked", fs::perms::none);
    fs::permissions(secret, fs::perms::none);

    const TempDir bin;
    // setpriv changes the user and group and drops the extra groups before it starts the program,
    // so no right of the calling account is left. It needs the privilege to do so. The program
    // runs from a copy that the other account can reach.
    const ProcessResult r = run_process({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                         testing::copy_runnable_by_anyone(LUMERITH_SEARCH_BIN, bin), "--format", "csv",
                                         "--keywords", "KEY", d.str() + "/top"});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_THAT(r.err, ::testing::HasSubstr("cannot list the folder " + d.str() + "/top/locked"));
    EXPECT_THAT(r.err, ::testing::HasSubstr(secret));
    EXPECT_THAT(r.out, ::testing::HasSubstr("open.txt"));
    EXPECT_THAT(r.out, ::testing::Not(::testing::HasSubstr("inside.txt")));
    EXPECT_THAT(r.out, ::testing::Not(::testing::HasSubstr("secret.txt")));
}

// Old workbooks are found and listed like new ones; one that cannot be read
// is named in one line and the search goes on.
TEST(CommandLine, OldWorkbooksAreSearchedAndAnUnreadableOneIsNamed) {
    TempDir d;
    fs::permissions(d.path(), fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
    const std::string legacy = LUMERITH_TEST_DATA_DIR "/legacy/";
    // Both workbooks have the same content, so rows from secret.xls can be absent only because of
    // its permissions.
    const std::string open = d.create("top/見積.xls", testing::read_file(legacy + "mixed.xls"));
    const std::string secret = d.create("top/secret.xls", testing::read_file(legacy + "mixed.xls"));
    fs::permissions(d.path() / "top", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(open, fs::perms::owner_read | fs::perms::others_read);
    fs::permissions(secret, fs::perms::none);

    const TempDir bin;
    const ProcessResult r = run_process({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                         testing::copy_runnable_by_anyone(LUMERITH_SEARCH_BIN, bin), "--no-cache",
                                         "--format", "csv", "--keywords", "見積", d.str() + "/top"});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    // Each message ends in one line feed, so a count of one means that the unreadable workbook is
    // reported once and nothing else is.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_THAT(r.err, ::testing::HasSubstr(secret + ": the file cannot be read: Permission denied"));
    // The matches expected here are in a cell comment and on a second sheet, so the old format has
    // to be read beyond the plain cells of one sheet.
    EXPECT_THAT(r.out, ::testing::HasSubstr("見積!B2 コメント"));
    EXPECT_THAT(r.out, ::testing::HasSubstr("隠し!A1"));
    EXPECT_THAT(r.out, ::testing::Not(::testing::HasSubstr("secret.xls")));
}

// A FIFO would block the reading for ever and /dev/zero would feed it for
// ever: each is named in one line and the search goes on. A link to a regular
// file is read as the file. (`timeout` ends the program should it hang.)
TEST(CommandLine, NamesThatAreNoRegularFileAreNamedAndTheSearchGoesOn) {
    TempDir d;
    d.create("top/open.txt", "KEY\n");
    // Lies outside the searched folder, so linked.txt can be reached only through link.txt.
    const std::string elsewhere = d.create("elsewhere/linked.txt", "KEY\n");
    fs::create_symlink(elsewhere, d.path() / "top" / "link.txt");
    fs::create_symlink("/dev/zero", d.path() / "top" / "zero.txt");
    fs::create_symlink("/dev/zero", d.path() / "top" / "zero.xlsx");
    const std::vector<std::string> fifos{"a.txt", "a.docx", "a.pdf", "a.pptx"};
    for (const std::string& name : fifos) ASSERT_EQ(::mkfifo((d.str() + "/top/" + name).c_str(), 0644), 0) << name;

    // When the time runs out, `timeout` exits with 124, so a hang fails the status check below and
    // does not stall the test run.
    const ProcessResult r = run_process({"timeout", "120", LUMERITH_SEARCH_BIN, "--no-cache", "--format", "csv",
                                         "--keywords", "KEY", d.str() + "/top"});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_THAT(r.out, ::testing::HasSubstr("open.txt"));
    EXPECT_THAT(r.out, ::testing::HasSubstr("link.txt"));
    std::vector<std::string> lines;
    // Takes the text up to each line feed in turn. Anything after the last line feed is left out,
    // so an unfinished line would not be counted.
    for (std::size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(r.err.substr(at, end - at));
    // Four FIFOs and two links to /dev/zero make six lines. A seventh would mean a complaint about
    // a regular file or the link to one.
    EXPECT_EQ(lines.size(), fifos.size() + 2) << r.err;
    for (const char* name : {"a.txt", "a.docx", "a.pdf", "a.pptx", "zero.txt", "zero.xlsx"})
        EXPECT_THAT(lines,
                    ::testing::Contains(::testing::AllOf(::testing::HasSubstr("/top/" + std::string(name) + ": "),
                                                         ::testing::EndsWith("it is not a regular file"))))
            << r.err;
}
#endif

}  // namespace
}  // namespace lumerith
