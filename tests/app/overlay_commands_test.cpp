// The six overlay commands driven through the window: their boxes, what they
// write, open, print and log.
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>

#include "platform/paths.h"
#include "support/env_var.h"
#include "support/pdf_builder.h"
#include "ui/result_table_model.h"
#include "window_fixture.h"

namespace lumerith::testing {
namespace {

namespace fs = std::filesystem;
using Command = void (FileSearchApp::*)();

// One overlay command as the table-driven tests need it: how to call it and which texts and file
// names to expect from it.
struct CommandInfo {
    const char* name;
    // A pointer to member, called on the current app by run(); it also tells commands apart where
    // entries are compared.
    Command run;
    bool all_rows;
    // Goes between the source's stem and ".pdf": with "_wm", doc.pdf becomes doc_wm.pdf beside it.
    const char* suffix;
    // Title of the early boxes, of the selected commands' failure warning and of the all-rows
    // commands' final box. Questions add 確認 to it.
    const char* title;
};

constexpr CommandInfo WM_SEL{"add_watermark_to_selected_pdfs", &FileSearchApp::add_watermark_to_selected_pdfs, false,
                             "_wm", "透かし追加"};
constexpr CommandInfo TPL_SEL{"overlay_template_on_selected_pdfs", &FileSearchApp::overlay_template_on_selected_pdfs,
                              false, "_tpl", "テンプレート重ね合わせ"};
constexpr CommandInfo BOTH_SEL{"add_watermark_and_template_to_selected_pdfs",
                               &FileSearchApp::add_watermark_and_template_to_selected_pdfs, false, "_wm_tpl",
                               "透かし＋テンプレ"};
constexpr CommandInfo WM_ALL{"add_watermark_and_print_all_pdfs", &FileSearchApp::add_watermark_and_print_all_pdfs, true,
                             "_wm", "透かし＋一括印刷"};
constexpr CommandInfo TPL_ALL{"overlay_template_and_print_all_pdfs",
                              &FileSearchApp::overlay_template_and_print_all_pdfs, true, "_tpl", "テンプレ＋一括印刷"};
constexpr CommandInfo BOTH_ALL{"add_watermark_and_template_and_print_all_pdfs",
                               &FileSearchApp::add_watermark_and_template_and_print_all_pdfs, true, "_wm_tpl",
                               "透かし＋テンプレ＋一括印刷"};
// Holds copies of the constants above, so an entry has another address than the constant it came
// from.
constexpr CommandInfo ALL_COMMANDS[] = {WM_SEL, TPL_SEL, BOTH_SEL, WM_ALL, TPL_ALL, BOTH_ALL};

// Starts the window with a usable template set, and gives the tests helpers to fill the table, run
// a command and look at what it left on the disk.
class OverlayCommandsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
#ifndef _WIN32
        // Linux has no fonts folder: a WINDIR left by another test would make one.
        set_env("WINDIR", nullptr);
#endif
        // The window is started before the settings are touched through stand_in(), and after
        // WINDIR has been dealt with.
        start();
        templ = pdf("letterhead.pdf");
        stand_in().overlay_settings().overlay_template_path = templ;
    }

    // Writes a one-page PDF into the test's folder and returns its path with native separators, so
    // that expected strings can be compared with the paths the commands report.
    std::string pdf(const std::string& name) {
        const std::string path = join_native(files.str(), name);  // as a search lists it
        write_pdf(path, {text_page({"content"})});
        return path;
    }
    // Shows the rows in the table and selects them all.
    void show_rows(const std::vector<std::string>& paths) {
        // Row numbers count from 1 while the index counts from 0, and a path given twice becomes
        // two rows: {doc, other, doc} gives rows 1, 2 and 3. An empty list leaves nothing to
        // select.
        std::vector<ResultRow> rows;
        for (std::size_t i = 0; i < paths.size(); ++i)
            rows.push_back(make_row(static_cast<long long>(i) + 1, paths[i]));
        stand_in().show_results(std::move(rows));
        view().w.tree->selectAll();
    }
    // The ->* operator is applied to the raw pointer, hence app.get().
    void run(const CommandInfo& c) { (app.get()->*c.run)(); }
    // Only the last extension is replaced and the folder is kept, so b.pdf with "_tpl" gives
    // b_tpl.pdf next to the source. The result always ends in lower-case .pdf.
    std::string output_of(const std::string& source, const CommandInfo& c) const {
        const fs::path p(source);
        return (p.parent_path() / (p.stem().string() + c.suffix + ".pdf")).string();
    }
    // A log that does not exist reads as an empty string, so "nothing logged" can be compared with
    // "" whether or not the file was ever made.
    std::string print_log() const {
        const std::string path = data.str() + "/Corvanta/FileSearchTool/print_history.csv";
        return fs::exists(path) ? read_file(path) : std::string();
    }
    // Names of temporary files still lying in the test's folder, recognised by "wm_tmp" or ".tmp-"
    // anywhere in the name. Subfolders are not searched.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(files.path())) {
            const std::string name = e.path().filename().string();
            if (name.find("wm_tmp") != std::string::npos || name.find(".tmp-") != std::string::npos)
                out.push_back(name);
        }
        return out;
    }

    // Path of the template written by SetUp; the "*" of the case table below stands for it.
    std::string templ;
};

// Pins the order of the checks: rows first, then whether any of them is an existing PDF, then the
// watermark text, then the template. A command looks only at the settings it uses, so an empty
// watermark text does not stop a template-only command.
TEST_F(OverlayCommandsTest, EveryCommandStopsAtItsFirstBoxWithItsText) {
    const std::string docx = files.create("a.docx", "x");
    // Never created: a row with a .pdf name but no file behind it does not count as a PDF.
    const std::string gone = files.str() + "/gone.pdf";
    const std::string doc = pdf("doc.pdf");
    struct Case {
        const CommandInfo* command;
        const char* situation;
        std::vector<std::string> rows;
        std::string wm_text;
        std::string template_path;  // "*" keeps the existing template
        // The only box the command may show in this situation.
        DialogCall box;
    };
    // Set but never created, which must give the "not found" error with the path and not the
    // "unset" warning.
    const std::string missing_template = files.str() + "/no-template.pdf";
    const std::vector<Case> cases = {
        {&WM_SEL,
         "no row",
         {},
         "SAMPLE",
         "*",
         {"information", "透かし追加", "透かしを追加するPDFが選択されていません。"}},
        {&WM_SEL,
         "no PDF",
         {docx, gone},
         "SAMPLE",
         "*",
         {"information", "透かし追加", "選択された行にPDFファイルがありません。"}},
        {&WM_SEL,
         "empty text",
         {doc},
         "",
         "*",
         {"warning", "透かし追加", "透かし文字が設定されていません。「オーバーレイ設定」で設定してください。"}},
        {&TPL_SEL,
         "no row",
         {},
         "SAMPLE",
         "*",
         {"information", "テンプレート重ね合わせ", "重ね合わせ対象のPDFが選択されていません。"}},
        {&TPL_SEL,
         "no PDF",
         {docx},
         "SAMPLE",
         "*",
         {"information", "テンプレート重ね合わせ", "選択された行にPDFファイルがありません。"}},
        {&TPL_SEL,
         "template unset",
         {doc},
         "",
         "",
         {"warning", "テンプレート重ね合わせ",
          "テンプレートPDFが設定されていません。「オーバーレイ設定」で設定してください。"}},
        {&TPL_SEL,
         "template missing",
         {doc},
         "SAMPLE",
         missing_template,
         {"error", "テンプレート重ね合わせ", "テンプレートPDFが見つかりません。\n" + missing_template}},
        {&BOTH_SEL,
         "no row",
         {},
         "SAMPLE",
         "*",
         {"information", "透かし＋テンプレ", "処理対象のPDFが選択されていません。"}},
        {&BOTH_SEL,
         "no PDF",
         {docx},
         "SAMPLE",
         "*",
         {"information", "透かし＋テンプレ", "選択された行にPDFファイルがありません。"}},
        {&BOTH_SEL,
         "empty text before the template",
         {doc},
         "",
         "",
         {"warning", "透かし＋テンプレ", "透かし文字が設定されていません。「オーバーレイ設定」で設定してください。"}},
        {&BOTH_SEL,
         "template unset",
         {doc},
         "SAMPLE",
         "",
         {"warning", "透かし＋テンプレ",
          "テンプレートPDFが設定されていません。「オーバーレイ設定」で設定してください。"}},
        {&BOTH_SEL,
         "template missing",
         {doc},
         "SAMPLE",
         missing_template,
         {"error", "透かし＋テンプレ", "テンプレートPDFが見つかりません。\n" + missing_template}},
        {&WM_ALL, "no rows", {}, "SAMPLE", "*", {"information", "透かし＋一括印刷", "対象のPDFが一覧にありません。"}},
        {&WM_ALL,
         "no PDF",
         {gone},
         "SAMPLE",
         "*",
         {"information", "透かし＋一括印刷", "一覧にPDFファイルがありません。"}},
        {&WM_ALL,
         "empty text",
         {doc},
         "",
         "",
         {"warning", "透かし＋一括印刷", "透かし文字が設定されていません。「オーバーレイ設定」で設定してください。"}},
        {&TPL_ALL,
         "no rows",
         {},
         "SAMPLE",
         "*",
         {"information", "テンプレ＋一括印刷", "対象のPDFが一覧にありません。"}},
        {&TPL_ALL,
         "no PDF",
         {docx},
         "SAMPLE",
         "*",
         {"information", "テンプレ＋一括印刷", "一覧にPDFファイルがありません。"}},
        {&TPL_ALL,
         "template unset",
         {doc},
         "SAMPLE",
         "",
         {"warning", "テンプレ＋一括印刷",
          "テンプレートPDFが設定されていません。「オーバーレイ設定」で設定してください。"}},
        {&TPL_ALL,
         "template missing",
         {doc},
         "SAMPLE",
         missing_template,
         {"error", "テンプレ＋一括印刷", "テンプレートPDFが見つかりません。\n" + missing_template}},
        {&BOTH_ALL,
         "no rows",
         {},
         "SAMPLE",
         "*",
         {"information", "透かし＋テンプレ＋一括印刷", "対象のPDFが一覧にありません。"}},
        {&BOTH_ALL,
         "no PDF",
         {docx},
         "SAMPLE",
         "*",
         {"information", "透かし＋テンプレ＋一括印刷", "一覧にPDFファイルがありません。"}},
        {&BOTH_ALL,
         "empty text",
         {doc},
         "",
         "*",
         {"warning", "透かし＋テンプレ＋一括印刷",
          "透かし文字が設定されていません。「オーバーレイ設定」で設定してください。"}},
        {&BOTH_ALL,
         "template unset",
         {doc},
         "SAMPLE",
         "",
         {"warning", "透かし＋テンプレ＋一括印刷",
          "テンプレートPDFが設定されていません。「オーバーレイ設定」で設定してください。"}},
        {&BOTH_ALL,
         "template missing",
         {doc},
         "SAMPLE",
         missing_template,
         {"error", "透かし＋テンプレ＋一括印刷", "テンプレートPDFが見つかりません。\n" + missing_template}},
    };
    // The table covers every one of the six commands.
    for (const CommandInfo& command : ALL_COMMANDS) {
        // Compares the member pointers and not the addresses of the entries, because ALL_COMMANDS
        // holds copies and &WM_SEL would match none of them.
        EXPECT_TRUE(std::any_of(cases.begin(), cases.end(), [&](const Case& c) {
            return c.command->run == command.run;
        })) << command.name;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command->name) + ": " + c.situation);
        // Without this the boxes of the earlier cases would still be in the list compared below.
        dialogs.calls.clear();
        show_rows(c.rows);
        stand_in().overlay_settings().wm_text = c.wm_text;
        // An empty string is a case of its own, the unset template, so "*" is needed to ask for
        // the existing one.
        stand_in().overlay_settings().overlay_template_path = c.template_path == "*" ? templ : c.template_path;
        run(*c.command);
        // The whole list is compared, so a second box, such as the question, fails the case too.
        EXPECT_EQ(dialogs.boxes(), (std::vector<DialogCall>{c.box}));
        // Neither list is cleared in the loop: an open or a print by an earlier case would show
        // here as well.
        EXPECT_TRUE(shell.opened.empty() && shell.printed.empty());
    }
    // Checked once after all cases, since none of them should have got as far as writing.
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    // doc.pdf is the source in every case that passes the row checks, so its three possible copies
    // are the ones to look for.
    EXPECT_FALSE(fs::exists(files.str() + "/doc_wm.pdf") || fs::exists(files.str() + "/doc_tpl.pdf") ||
                 fs::exists(files.str() + "/doc_wm_tpl.pdf"));
    EXPECT_EQ(print_log(), "");
}

// Each command asks exactly one question, naming the number of distinct PDFs and the settings it
// will use; without a yes nothing is written, opened, printed or logged.
TEST_F(OverlayCommandsTest, QuestionShowsTheSettingsAndNoWritesNothing) {
    // The upper-case extension counts as a PDF too, which makes the expected number 2.
    const std::string doc = pdf("doc.pdf"), other = pdf("other.PDF");
    stand_in().overlay_settings().wm_text = "社外秘";
    stand_in().overlay_settings().wm_font_family = "Noto Sans CJK JP";
    // One offset with a fraction and one negative whole number: the question shows them as 12.5
    // and -3.0.
    stand_in().overlay_settings().overlay_offset_x = 12.5;
    stand_in().overlay_settings().overlay_offset_y = -3;
    const std::string t = templ;
    // The selected commands speak of selected PDFs (選択されている), the all-rows commands of listed ones
    // (抽出されている). Only the template-only commands show the offsets; the combined ones name text,
    // font and template.
    const std::pair<const CommandInfo*, DialogCall> cases[] = {
        {&WM_SEL,
         {"question", "透かし追加確認",
          "選択されている 2 件のPDFに透かしを追加しますか？\n文字: 社外秘\nフォント: Noto Sans CJK JP"}},
        {&TPL_SEL,
         {"question", "テンプレート重ね合わせ確認",
          "選択されている 2 件のPDFにテンプレートを重ね合わせますか？\nテンプレート: " + t +
              "\nオフセット: X=12.5 pt, Y=-3.0 pt"}},
        {&BOTH_SEL,
         {"question", "透かし＋テンプレ確認",
          "選択されている 2 件のPDFに透かしとテンプレートを重ね合わせますか？\n文字: 社外秘（Noto Sans CJK "
          "JP）\nテンプレート: " +
              t}},
        {&WM_ALL,
         {"question", "透かし＋一括印刷確認",
          "抽出されている 2 件のPDFに透かしを追加し、そのファイルを一括印刷しますか？\n文字: 社外秘\nフォント: Noto "
          "Sans CJK JP"}},
        {&TPL_ALL,
         {"question", "テンプレ＋一括印刷確認",
          "抽出されている 2 件のPDFにテンプレートを重ね合わせ、そのファイルを一括印刷しますか？\nテンプレート: " + t +
              "\nオフセット: X=12.5 pt, Y=-3.0 pt"}},
        {&BOTH_ALL,
         {"question", "透かし＋テンプレ＋一括印刷確認",
          "抽出されている 2 件のPDFに透かし＋テンプレート重ね合わせを行い、一括印刷しますか？\n文字: 社外秘（Noto Sans "
          "CJK JP）\nテンプレート: " +
              t}},
    };
    // The same PDF twice counts once.
    show_rows({doc, other, doc});
    for (const auto& [command, question] : cases) {
        SCOPED_TRACE(command->name);
        dialogs.calls.clear();
        run(*command);  // no answer scripted: no
        EXPECT_EQ(dialogs.boxes(), (std::vector<DialogCall>{question}));
    }
    EXPECT_TRUE(shell.opened.empty() && shell.printed.empty());
    // doc.pdf, other.PDF and the letterhead.pdf from SetUp make the 3 entries; any copy or
    // temporary file would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(files.path()), fs::directory_iterator()), 3);  // the sources only
    EXPECT_EQ(print_log(), "");

    // Offsets of zero still show a fraction; an empty text does not stop the template.
    stand_in().overlay_settings().overlay_offset_x = 0;
    // Zero must appear as 0.0, not as a bare 0.
    stand_in().overlay_settings().overlay_offset_y = 0;
    stand_in().overlay_settings().wm_text = "";
    dialogs.calls.clear();
    // The three rows shown above are still selected, so the command gets as far as its question
    // again.
    run(TPL_SEL);
    // An assertion, because the next line reads the first box and must not run on an empty list.
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_THAT(dialogs.boxes()[0].text, ::testing::EndsWith("オフセット: X=0.0 pt, Y=0.0 pt"));
}

// After a yes, each distinct source gets its copy, the first copy is opened, and a closing box
// gives the number. Nothing is printed or logged by the selected commands.
TEST_F(OverlayCommandsTest, SelectedRowsSaveOpenTheFirstCopyAndReport) {
    for (const CommandInfo* c : {&WM_SEL, &TPL_SEL, &BOTH_SEL}) {
        SCOPED_TRACE(c->name);
        const std::string a = pdf("a.PDF"), b = pdf("b.pdf");
        dialogs.calls.clear();
        shell.opened.clear();
        // Three rows but two files: the repeated row must not be processed twice, and the closing
        // text below says 2.
        show_rows({a, b, a});
        // Consumed by the question; the closing box needs no yes.
        dialogs.answers = {true};
        run(*c);
        // Written out by hand to show that a.PDF leads to a copy with a lower-case extension, such
        // as a_wm.pdf.
        const std::string out_a = join_native(files.str(), std::string("a") + c->suffix + ".pdf");  // lower-case .pdf
        const std::string out_b = output_of(b, *c);
        EXPECT_TRUE(fs::exists(out_a) && fs::exists(out_b));
        // One entry only: the copy of the first row, although two copies were written.
        EXPECT_EQ(shell.opened, std::vector<std::string>{out_a});
        const std::vector<DialogCall> boxes = dialogs.boxes();
        // The question and the closing report; the assertion protects the index used below.
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].kind, "information");
        EXPECT_THAT(boxes[1].text, ::testing::StartsWith("2 件のPDFに"));
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
    // The calls of the last round are still there, so this is the report of the combined command,
    // compared in full with its title and suffix.
    EXPECT_EQ(dialogs.boxes()[1], (DialogCall{"information", "透かし＋テンプレ完了",
                                              "2 件のPDFに透かし＋テンプレート重ね合わせを行いました。\n"
                                              "元のPDFと同じフォルダに *_wm_tpl.pdf で保存しています。"}));
    // Not cleared in the loop, so this covers all three commands.
    EXPECT_TRUE(shell.printed.empty());
    EXPECT_EQ(print_log(), "");
}

// A source that cannot be processed must not stop the others, and the closing warning lists
// exactly the sources that failed, in row order.
TEST_F(OverlayCommandsTest, SelectedRowsListTheFailedSources) {
    struct Case {
        const CommandInfo* command;
        // Ends with a blank line; the failed paths follow it, one to a line.
        const char* failure_text;
    } cases[] = {
        {&WM_SEL, "一部のPDFへの透かし追加に失敗しました。\n\n"},
        {&TPL_SEL, "一部のPDFのテンプレート重ね合わせに失敗しました。\n\n"},
        {&BOTH_SEL, "一部のPDFの透かし＋テンプレート重ね合わせに失敗しました。\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command->name);
        const std::string good1 = pdf("good1.pdf"), good2 = pdf("good2.pdf");
        // These exist and are named .pdf, so they pass the first checks and fail only when their
        // content is read.
        const std::string bad1 = files.create("bad1.pdf", "not a PDF"), bad2 = files.create("bad2.pdf", "nor this");

        // One of three fails: the others are written, the first written copy
        // is opened, then the warning.
        dialogs.calls.clear();
        shell.opened.clear();
        // The bad file lies between the good ones, so good2 is written only if the command goes on
        // after a failure.
        show_rows({good1, bad1, good2});
        dialogs.answers = {true};
        run(*c.command);
        // The suffix differs for each command, so copies left by an earlier round cannot satisfy
        // this check.
        EXPECT_TRUE(fs::exists(output_of(good1, *c.command)) && fs::exists(output_of(good2, *c.command)));
        EXPECT_FALSE(fs::exists(output_of(bad1, *c.command)));
        EXPECT_EQ(shell.opened, std::vector<std::string>{output_of(good1, *c.command)});
        // The last box is the warning, with the plain command title; the two copies that were
        // written are not mentioned.
        EXPECT_EQ(dialogs.boxes().back(), (DialogCall{"warning", c.command->title, c.failure_text + bad1}));

        // Every one fails: nothing is opened, every source is listed.
        dialogs.calls.clear();
        // Otherwise the copy opened in the first half would still be listed.
        shell.opened.clear();
        show_rows({bad1, bad2});
        dialogs.answers = {true};
        run(*c.command);
        EXPECT_TRUE(shell.opened.empty());
        // Both sources are joined by a line break, without one after the last.
        EXPECT_EQ(dialogs.boxes().back(),
                  (DialogCall{"warning", c.command->title, c.failure_text + bad1 + "\n" + bad2}));
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
}

// The all-rows commands print and log the copies they wrote, open none, and put the count and
// every kind of failure into a single closing box.
TEST_F(OverlayCommandsTest, AllRowsPrintAndLogEveryCopyAndEndWithOneBox) {
    struct Case {
        const CommandInfo* command;
        // Starts with the count as one ASCII digit, which the last part of the test swaps for 0.
        const char* result_line;  // for 1 output
        const char* heading;
        // Text expected in the log. The log grows from round to round and the template command's
        // text is contained in the combined command's, so the template command must come first for
        // its check to mean anything.
        const char* mode;
    } cases[] = {
        {&WM_ALL, "1 件のPDFに透かしを追加し、印刷を開始しました。", "【透かし追加エラー】",
         "透かしオーバーレイ一括印刷"},
        {&TPL_ALL, "1 件のPDFにテンプレートを重ね合わせ、印刷を開始しました。", "【重ね合わせエラー】",
         "テンプレオーバーレイ一括印刷"},
        {&BOTH_ALL, "1 件のPDFに透かし＋テンプレート重ね合わせを行い、印刷を開始しました。", "【重ね合わせエラー】",
         "透かし＋テンプレオーバーレイ一括印刷"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command->name);
        const std::string good = pdf("good.pdf"), bad = files.create("bad.pdf", "not a PDF");
        const std::string out = output_of(good, *c.command);

        dialogs.calls.clear();
        shell.printed.clear();
        show_rows({good, bad});
        dialogs.answers = {true};
        run(*c.command);
        // The copy is what gets printed, not the source.
        EXPECT_EQ(shell.printed, std::vector<std::string>{out});
        EXPECT_TRUE(shell.opened.empty());
        // The count covers the written copy only; the failed source follows under its heading
        // after a blank line.
        EXPECT_EQ(dialogs.boxes().back(), (DialogCall{"information", c.command->title,
                                                      std::string(c.result_line) + "\n\n" + c.heading + "\n" + bad}));
        EXPECT_THAT(print_log(), ::testing::HasSubstr(c.mode));
        EXPECT_THAT(print_log(), ::testing::HasSubstr(out));

        // A print request that fails: the copy stays, is logged and listed.
        const std::string log_before = print_log();
        // Removed so that finding it again below shows that this run wrote it.
        fs::remove(out);
        dialogs.calls.clear();
        // Makes the test's shell turn down print requests until it is cleared again.
        shell.refusal = "no printer";
        show_rows({good});
        dialogs.answers = {true};
        run(*c.command);
        // Cleared at once, or the next command's printing would be refused as well.
        shell.refusal.clear();
        EXPECT_TRUE(fs::exists(out));
        // The count stays 1, since it tells of copies made, and the print error lists the copy
        // where the other headings list sources.
        EXPECT_EQ(dialogs.boxes().back(), (DialogCall{"information", c.command->title,
                                                      std::string(c.result_line) + "\n\n【印刷エラー】\n" + out}));
        // Only growth is checked: the refused request has to add to the log too.
        EXPECT_GT(print_log().size(), log_before.size());

        // Every PDF fails: count 0, nothing printed or logged.
        const std::string log_after = print_log();
        const std::string bad2 = files.create("bad2.pdf", "nor this");
        dialogs.calls.clear();
        shell.printed.clear();
        show_rows({bad, bad2});
        dialogs.answers = {true};
        run(*c.command);
        EXPECT_TRUE(shell.printed.empty());
        std::string zero = c.result_line;
        // Replaces just the leading digit, so "1 件の…" becomes "0 件の…" and the rest of the line
        // stays as it is.
        zero.replace(0, 1, "0");
        // Still an information box although nothing succeeded, unlike the selected commands, which
        // end with a warning.
        EXPECT_EQ(dialogs.boxes().back(),
                  (DialogCall{"information", c.command->title, zero + "\n\n" + c.heading + "\n" + bad + "\n" + bad2}));
        // Compared with the log taken just before this run, because the earlier runs have left
        // entries of their own.
        EXPECT_EQ(print_log(), log_after);
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
}

// The template is there when the command checks it and gone when the PDFs are processed. The run
// must then end in the ordinary failure list and leave no temporary file behind.
TEST_F(OverlayCommandsTest, TemplateDeletedAfterTheQuestionFailsEveryPdf) {
    const std::string a = pdf("a.pdf"), b = pdf("b.pdf");
    show_rows({a, b});
    dialogs.answers = {true};
    // Called for each box; acting on the question alone puts the deletion between the template
    // check and the work.
    dialogs.on_box = [&](const DialogCall& call) {
        if (call.kind == "question") fs::remove(templ);
    };
    run(BOTH_SEL);
    // Both sources are listed as failed; the "template not found" error belongs to the check
    // before the question and does not appear here.
    EXPECT_EQ(dialogs.boxes().back(),
              (DialogCall{"warning", "透かし＋テンプレ",
                          "一部のPDFの透かし＋テンプレート重ね合わせに失敗しました。\n\n" + a + "\n" + b}));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

}  // namespace
}  // namespace lumerith::testing
