/*
 * Runs the built lumerith-stamp program on small generated PDFs and checks its exit status, the
 * paths it prints, its messages and the files it leaves. The fixture keeps two temporary folders:
 * one takes the place of APPDATA and holds the stored settings, the other holds the PDFs. The
 * child program inherits the environment, so APPDATA has to be set before stamp() is called.
 * Status 2 means that the arguments or settings were refused, 1 that some PDF failed, and 0 that
 * all were stamped.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/env_var.h"
#include "support/pdf_builder.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using ::testing::HasSubstr;
using testing::ProcessResult;
using testing::TempDir;
namespace fs = std::filesystem;

// The tool reads config.json from the data folder under APPDATA.
class StampCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        testing::set_env("APPDATA", data.str().c_str());
#ifndef _WIN32
        // Linux has no fonts folder: a WINDIR left by another test would make one.
        testing::set_env("WINDIR", nullptr);
#endif
    }
    // The environment belongs to the whole test process, so the variable is cleared before its
    // folder goes away and a later test could pick it up.
    void TearDown() override { testing::set_env("APPDATA", nullptr); }

    ProcessResult stamp(std::vector<std::string> args) {
        args.insert(args.begin(), LUMERITH_STAMP_BIN);
        return testing::run_process(args);
    }
    void write_config(const std::string& json) { data.create("Corvanta/FileSearchTool/config.json", json); }
    // Returns the path in the form in which it goes on the command line, so the tests can compare
    // it with the program's output directly.
    std::string pdf(const std::string& name, int pages = 1) {
        const std::string path = files.str() + "/" + name;
        testing::write_pdf(
            path, std::vector<testing::PdfPage>(static_cast<std::size_t>(pages), testing::text_page({"content"})));
        return path;
    }

    // GoogleTest builds a new fixture object for each test, so neither settings nor PDFs carry
    // over from one test to the next.
    TempDir data, files;
};

TEST_F(StampCommandLine, BadArgumentsExitWithTwoAndSayWhy) {
    const std::string doc = pdf("a.pdf");
    // An empty stored text counts as none, so --watermark without --text is refused.
    write_config("{\"overlay_watermark_text\": \"\"}");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "choose one of --watermark, --template and --both"},
        {{"--watermark", "--template", doc}, "choose one of --watermark, --template and --both"},
        {{"--watermark", "--text", "x"}, "name at least one PDF"},
        {{"--watermark", "--colour", "red", doc}, "unknown option '--colour'"},
        {{"--watermark", doc, "--size"}, "option '--size' needs a value"},
        {{"--watermark", "--x", "abc", doc}, "--x takes a number, not 'abc'"},
        {{"--watermark", "--size=1e20", doc}, "--size is out of range"},
        // The stored text is empty and none is given.
        {{"--watermark", doc}, "透かし文字が設定されていません。"},
        {{"--template", doc}, "テンプレートPDFが設定されていません。"},
        {{"--both", "--text", "x", "--template-pdf", files.str() + "/gone.pdf", doc},
         "テンプレートPDFが見つかりません: "},
    };
    for (const Case& c : cases) {
        const ProcessResult r = stamp(c.args);
        EXPECT_EQ(r.exit_code, 2) << c.message;
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_EQ(r.out, "");
    }
    // The refused runs named a.pdf, so this shows that the arguments are checked before any output
    // is written.
    EXPECT_FALSE(fs::exists(files.str() + "/a_wm.pdf"));
    const ProcessResult help = stamp({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_THAT(help.out, ::testing::StartsWith("Usage: lumerith-stamp --watermark | --template | --both"));
    const ProcessResult version = stamp({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    // Spelled out: GoogleTest's regular expressions on Windows have no brackets.
    EXPECT_THAT(version.out, ::testing::StartsWith("lumerith-stamp "));
    EXPECT_THAT(version.out, ::testing::EndsWith("\n"));
    // The prefix is 15 characters long, and the 16 also takes off the final line feed:
    // "lumerith-stamp 1.2\n" has 19 characters, which leaves the 3 of "1.2".
    const std::string number = version.out.substr(15, version.out.size() - 16);
    EXPECT_TRUE(!number.empty() && number.find_first_not_of("0123456789.") == std::string::npos) << version.out;
}

TEST_F(StampCommandLine, EachOutputBesideItsSourceAndPrinted) {
    // The names test how the suffix is put in: an upper-case extension becomes .pdf, and of
    // a.b.pdf only the last part is taken off.
    const std::string a = pdf("Report.PDF"), b = pdf("a.b.pdf", 3), templ = pdf("letterhead.pdf");
    struct Case {
        const char* mode;
        const char* suffix;
    } cases[] = {{"--watermark", "_wm"}, {"--template", "_tpl"}, {"--both", "_wm_tpl"}};
    for (const Case& c : cases) {
        // The first PDF is named twice, yet its output is expected once. The printed paths keep
        // the order of the arguments.
        const ProcessResult r = stamp({c.mode, "--text", "社外秘", "--template-pdf", templ, a, b, a});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string out_a = files.str() + "/Report" + c.suffix + ".pdf";
        const std::string out_b = files.str() + "/a.b" + c.suffix + ".pdf";
        EXPECT_EQ(r.out, out_a + "\n" + out_b + "\n");
        EXPECT_TRUE(fs::exists(out_a) && fs::exists(out_b));
    }
    // The folder is scanned after all three modes have run, so a working file left behind by any
    // of them is found.
    for (const auto& e : fs::directory_iterator(files.path()))
        EXPECT_THAT(e.path().filename().string(), ::testing::Not(HasSubstr("wm_tmp")));
}

TEST_F(StampCommandLine, FailuresAreNamedAndTheOthersStillStamped) {
    const std::string good = pdf("good.pdf");
    const std::string broken = files.create("broken.pdf", "not a PDF at all");
    const std::string missing = files.str() + "/missing.pdf";
    // The good PDF comes last, so its output proves that the run went on after both failures.
    const ProcessResult r = stamp({"--watermark", "--text", "DRAFT", broken, missing, good});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, files.str() + "/good_wm.pdf\n");
    EXPECT_THAT(r.err, HasSubstr("lumerith-stamp: " + broken + ": "));
    EXPECT_THAT(r.err, HasSubstr("lumerith-stamp: " + missing + ": "));
    EXPECT_FALSE(fs::exists(files.str() + "/broken_wm.pdf"));
}

TEST_F(StampCommandLine, ValuesNotGivenComeFromTheStoredSettings) {
    const std::string doc = pdf("doc.pdf"), templ = pdf("letterhead.pdf");
    std::string templ_json;  // a Windows path's back slashes escaped
    // Each back slash is doubled for JSON: C:\a is written as C:\\a. Other characters pass through
    // unchanged.
    for (const char ch : templ) templ_json += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    write_config("{\n  \"overlay_watermark_text\": \"社外秘\",\n  \"overlay_template_path\": \"" + templ_json +
                 "\",\n  \"overlay_offset_x\": 10.0\n}");
    // Neither a text nor a template is given, and --both needs the two of them, so success means
    // that both were read from the settings file.
    const ProcessResult r = stamp({"--both", doc});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, files.str() + "/doc_wm_tpl.pdf\n");
}

}  // namespace
}  // namespace lumerith
