// The settings checks of an overlay run, as the window and lumerith-stamp
// make them: what each kind checks, in which order, and the two wordings.
#include <gtest/gtest.h>

#include <stdexcept>

#include "overlay/overlay_check.h"
#include "overlay/overlay_errors.h"
#include "support/temp_dir.h"

namespace lumerith::testing {
namespace {

// Rows with two faults pin the order of the checks. With both kinds asked for and neither setting
// filled, the answer is watermark_text_unset, so the template is only judged once the text has
// passed.
TEST(OverlayCheck, EachKindChecksWhatItDrawsInOrder) {
    TempDir d;
    // The file holds a single "x" and is no PDF, yet the rows that use it expect none. The check
    // asks whether the path exists, not whether it can be stamped.
    const std::string templ = d.create("letterhead.pdf", "x");
    const std::string gone = d.str() + "/gone.pdf";
    constexpr auto WM = OverlayKind::watermark;
    constexpr auto TPL = OverlayKind::template_overlay;
    constexpr auto BOTH = OverlayKind::watermark_and_template;
    struct Case {
        OverlayKind kind;
        std::string text, template_path;
        OverlayRefusal refusal;
    } cases[] = {
        {WM, "社外秘", "", OverlayRefusal::none},  // the template is never looked at
        {WM, "", templ, OverlayRefusal::watermark_text_unset},
        {TPL, "", templ, OverlayRefusal::none},  // nor the text
        {TPL, "x", "", OverlayRefusal::template_unset},
        {TPL, "x", gone, OverlayRefusal::template_missing},
        {BOTH, "", "", OverlayRefusal::watermark_text_unset},  // the text first
        {BOTH, "x", "", OverlayRefusal::template_unset},
        {BOTH, "x", gone, OverlayRefusal::template_missing},
        {BOTH, "x", d.str(), OverlayRefusal::none},  // something exists there
        {BOTH, "x", templ, OverlayRefusal::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // The kind repeats across rows and is traced as a number, so text and path are needed to
        // tell which row failed.
        SCOPED_TRACE(c.text + "|" + c.template_path);
        EXPECT_EQ(check_overlay(c.kind, {c.text}, {c.template_path}), c.refusal);
    }
}

TEST(OverlayCheck, ARefusalIsWordedAsALineOrAsTheWindowsBoxAndThrownAsTheStampingDoes) {
    // The braces must come out unchanged in both wordings: the path is plain text, not a pattern
    // to be filled in.
    const std::string path = "/d/{template}.pdf";
    struct Case {
        OverlayRefusal refusal;
        std::string line, box;
        bool not_found;
    } cases[] = {
        {OverlayRefusal::watermark_text_unset, "透かし文字が設定されていません。",
         "透かし文字が設定されていません。「オーバーレイ設定」で設定してください。", false},
        {OverlayRefusal::template_unset, "テンプレートPDFが設定されていません。",
         "テンプレートPDFが設定されていません。「オーバーレイ設定」で設定してください。", false},
        {OverlayRefusal::template_missing, "テンプレートPDFが見つかりません: " + path,
         "テンプレートPDFが見つかりません。\n" + path, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal_line(c.refusal, path), c.line);
        EXPECT_EQ(refusal_box_text(c.refusal, path), c.box);
        // not_found says which of the two handlers must run. An exception of some other type
        // leaves the loop and fails the test, while ADD_FAILURE lets the remaining refusals be
        // tried.
        try {
            throw_if_refused(c.refusal, path);
            ADD_FAILURE() << c.line << ": not thrown";
        } catch (const FileNotFoundError& e) {
            EXPECT_TRUE(c.not_found);
            EXPECT_EQ(std::string(e.what()), c.line);
        } catch (const std::invalid_argument& e) {
            EXPECT_FALSE(c.not_found);
            EXPECT_EQ(std::string(e.what()), c.line);
        }
    }
    // none has neither an exception nor a wording, so it is checked apart from the table, whose
    // rows all expect a throw.
    EXPECT_NO_THROW(throw_if_refused(OverlayRefusal::none, path));
    EXPECT_EQ(refusal_box_text(OverlayRefusal::none, path), "");
}

}  // namespace
}  // namespace lumerith::testing
