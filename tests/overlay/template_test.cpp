/*
 * Checks template overlays, output naming and the combined stamping run by drawing small PDFs,
 * stamping them and probing pixels of the rendered result. Content pages are grey and templates
 * carry a bright rectangle, so one pixel tells which layer is on top. The fixture gives each test
 * a fresh temporary folder with fixed file names; within a test, files are rewritten from case to
 * case, so the order of steps matters there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "overlay/overlay_errors.h"
#include "overlay/stamp.h"
#include "pdf_pixels.h"
#include "support/temp_dir.h"

namespace lumerith::testing {
namespace {

// Components are only 0, 128 or 255, and the tests compare them exactly, without a tolerance.
constexpr Rgb GREY{128, 128, 128};
constexpr Rgb BLUE{0, 0, 255};
constexpr Rgb RED{255, 0, 0};
constexpr Rgb GREEN{0, 255, 0};

// A page with nothing but a coloured rectangle (display coordinates): the
// rest of it is transparent when drawn over another page.
DrawnPage marked_page(float w, float h, float x0, float y0, float x1, float y1, Rgb rgb) {
    return {w, h, 0, fill_rect(h, x0, y0, x1, y1, rgb)};
}

class TemplateTest : public ::testing::Test {
protected:
    // Declared first because the paths below are built from it during initialisation.
    TempDir dir;
    std::string content = dir.str() + "/Report.pdf";
    std::string templ = dir.str() + "/letterhead.pdf";
    std::string output = dir.str() + "/Report_tpl.pdf";
};

TEST_F(TemplateTest, TemplatePageIsScaledIntoTheOffsetPageRectangle) {
    struct Probe {
        // Rendered at 72 dpi, one pixel is one point. Probes stay a pixel or more away from the
        // expected edges, where anti-aliasing would mix colours.
        int x, y;
        Rgb colour;
    };
    struct Case {
        const char* why;
        DrawnPage template_page;
        // In points as displayed: positive dx moves right, positive dy moves down.
        double dx, dy;
        std::vector<Probe> probes;
    };
    // With offsets 10/-5 the rectangle (100, 0)-(200, 20) lands on (110, -5)-(210, 15), so y 13 is
    // blue and y 17 grey. The tall template is scaled by 842 / 1684 = 0.5 to a width of 297.5 and
    // centred from x 148.75 to 446.25, so 147 and 448 stay grey.
    const std::vector<Case> cases = {
        {"offsets 0/0, equal sizes: exactly over the page",
         marked_page(595, 842, 100, 0, 200, 20, BLUE),
         0,
         0,
         {{101, 1, BLUE}, {198, 18, BLUE}, {98, 10, GREY}, {202, 10, GREY}, {150, 22, GREY}}},
        {"offsets 10/-5: 10 right, 5 up, the strip above the page cut off",
         marked_page(595, 842, 100, 0, 200, 20, BLUE),
         10,
         -5,
         {{111, 1, BLUE}, {208, 13, BLUE}, {108, 10, GREY}, {212, 10, GREY}, {150, 17, GREY}}},
        {"twice as tall: half scale, centred across",
         marked_page(595, 1684, 0, 0, 595, 1684, BLUE),
         0,
         0,
         {{150, 1, BLUE}, {445, 840, BLUE}, {147, 421, GREY}, {448, 421, GREY}, {297, 421, BLUE}}},
    };
    // The content leaves a transformation behind, which must not move the template.
    DrawnPage page = plain_page(595, 842, GREY);
    // If this matrix leaked into the template, the blue rectangle's left edge would move from x
    // 100 to 0.5 * 100 + 150 = 200, and the probe at (101, 1) would find grey.
    page.content += "0.5 0 0 0.5 150 150 cm\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        write_drawn_pdf(content, {page});
        write_drawn_pdf(templ, {c.template_page});
        apply_template_overlay(content, output, {templ, c.dx, c.dy});
        const Raster page = render_page(output, 0);
        for (const Probe& p : c.probes) {
            const Rgb got = page.at(p.x, p.y);
            EXPECT_EQ(got, p.colour) << "at (" << p.x << ", " << p.y << ")";
        }
    }
}

// The output keeps the content's page count: surplus template pages are dropped, and content pages
// without a partner stay as they were.
TEST_F(TemplateTest, PagesArePairedUpToTheSmallerCount) {
    struct Case {
        const char* why;
        std::vector<DrawnPage> templ;
        int content_pages;
        std::vector<Rgb> marks;  // colour at the mark of each output page
    };
    const DrawnPage red = marked_page(595, 842, 10, 10, 50, 50, RED);
    const DrawnPage green = marked_page(595, 842, 10, 10, 50, 50, GREEN);
    const DrawnPage blue = marked_page(595, 842, 10, 10, 50, 50, BLUE);
    const std::vector<Case> cases = {
        {"1 template page over 5 pages", {red}, 5, {RED, GREY, GREY, GREY, GREY}},
        {"3 template pages over 1 page", {red, green, blue}, 1, {RED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        write_drawn_pdf(content,
                        std::vector<DrawnPage>(static_cast<std::size_t>(c.content_pages), plain_page(595, 842, GREY)));
        write_drawn_pdf(templ, c.templ);
        apply_template_overlay(content, output, {templ, 0, 0});
        // ASSERT rather than EXPECT, because the loop below renders pages by index and needs them
        // to exist.
        ASSERT_EQ(pdf_page_count(output), c.content_pages);
        for (int i = 0; i < c.content_pages; ++i) {
            // (30, 30) lies well inside the mark, which spans 10 to 50 both ways.
            EXPECT_EQ(render_page(output, i).at(30, 30), c.marks[static_cast<std::size_t>(i)]) << "page " << i + 1;
            if (i > 0) {
                // The whole page is compared, so a stray mark anywhere on an unpaired page is
                // caught, not just one at the probe.
                EXPECT_EQ(render_page(output, i), render_page(content, i));
            }
        }
    }
}

// The two failures differ in type as well as text. FAIL() returns from the test instead of
// throwing, so the catch blocks cannot swallow it, and an exception of another type fails the test
// by escaping.
TEST_F(TemplateTest, MissingTemplateFailsWithItsText) {
    write_drawn_pdf(content, {plain_page(595, 842, GREY)});
    try {
        apply_template_overlay(content, output, {"", 0, 0});
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "テンプレートPDFが設定されていません。");
    }
    const std::string gone = dir.str() + "/gone.pdf";
    try {
        apply_template_overlay(content, output, {gone, 0, 0});
        FAIL();
    } catch (const FileNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "テンプレートPDFが見つかりません: " + gone);
    }
    // Covers both attempts: neither may leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(TemplateTest, OutputNeverReplacesTheTemplateOrTheContent) {
    write_drawn_pdf(content, {plain_page(595, 842, GREY)});
    write_drawn_pdf(templ, {marked_page(595, 842, 10, 10, 50, 50, RED)});
    // The bytes are taken before the attempts, so a call that threw only after writing to its
    // input would still be noticed.
    const std::string template_bytes = read_file(templ), content_bytes = read_file(content);
    EXPECT_ANY_THROW(apply_template_overlay(content, templ, {templ, 0, 0}));
    EXPECT_ANY_THROW(apply_template_overlay(content, content, {templ, 0, 0}));
    EXPECT_EQ(read_file(templ), template_bytes);
    EXPECT_EQ(read_file(content), content_bytes);
    // An existing output is replaced.
    dir.create("Report_tpl.pdf", "older");
    // The file already at this path is not a PDF, so finding the red mark proves that it was
    // replaced.
    apply_template_overlay(content, output, {templ, 0, 0});
    EXPECT_EQ(render_page(output, 0).at(30, 30), RED);
}

TEST(OutputNaming, SuffixAfterTheStemAlwaysLowerCasePdf) {
    struct Case {
        const char* input;
        const char* suffix;
        const char* output;
    } cases[] = {
        {"/docs/Report.PDF", "wm", "/docs/Report_wm.pdf"},
        {"/docs/a.b.pdf", "tpl", "/docs/a.b_tpl.pdf"},
        {"/docs/Report.pdf", "wm_tpl", "/docs/Report_wm_tpl.pdf"},
        {"/docs/Report.pdf", "wm_tmp", "/docs/Report_wm_tmp.pdf"},
        {"Report.pdf", "wm", "Report_wm.pdf"},
        {"/d.x/noext", "wm", "/d.x/noext_wm.pdf"},
        {"/docs/.pdf", "wm", "/docs/.pdf_wm.pdf"},
        {"/docs/見積書.pdf", "tpl", "/docs/見積書_tpl.pdf"},
    };
    // Only the last extension of the file name is cut: "a.b.pdf" keeps "a.b", the dot in the
    // folder "/d.x" is ignored, and ".pdf" counts as a stem, giving ".pdf_wm.pdf".
    for (const Case& c : cases) EXPECT_EQ(overlay_output_path(c.input, c.suffix), c.output) << c.input;
}

class StampPdfTest : public TemplateTest {};

TEST_F(StampPdfTest, IntermediateCopyIsRemovedAfterSuccessAndFailure) {
    const WatermarkOptions watermark{.text = "SAMPLE"};
    const SystemFonts fonts;
    write_drawn_pdf(content, {plain_page(595, 842, GREY)});
    write_drawn_pdf(templ, {marked_page(595, 842, 10, 10, 50, 50, RED)});
    // Follows the naming rule with the suffix "wm_tmp"; if that suffix changes in stamp_pdf, the
    // checks for this file would pass without testing anything.
    const std::string intermediate = dir.str() + "/Report_wm_tmp.pdf";

    struct Case {
        OverlayKind kind;
        const char* output;
    } cases[] = {
        {OverlayKind::watermark, "Report_wm.pdf"},
        {OverlayKind::template_overlay, "Report_tpl.pdf"},
        {OverlayKind::watermark_and_template, "Report_wm_tpl.pdf"},
    };
    // All three outputs stay on disk, because the comparisons after the loop need the last two.
    for (const Case& c : cases) {
        const std::string out = stamp_pdf(content, c.kind, watermark, {templ, 0, 0}, fonts);
        EXPECT_EQ(out, dir.str() + "/" + c.output);
        EXPECT_EQ(pdf_page_count(out), 1);
        EXPECT_FALSE(std::filesystem::exists(intermediate));
    }
    // Both: the template step sees the watermark's copy.
    EXPECT_EQ(render_page(dir.str() + "/Report_wm_tpl.pdf", 0).at(30, 30), RED);
    // Red at the probe shows the template was applied; differing from the template-only output
    // shows that the watermark is there too.
    EXPECT_NE(render_page(dir.str() + "/Report_wm_tpl.pdf", 0), render_page(dir.str() + "/Report_tpl.pdf", 0));

    // The template vanished after the watermark step would have run.
    std::filesystem::remove(dir.str() + "/Report_wm_tpl.pdf");
    std::filesystem::remove(templ);
    EXPECT_THROW(stamp_pdf(content, OverlayKind::watermark_and_template, watermark, {templ, 0, 0}, fonts),
                 FileNotFoundError);
    EXPECT_FALSE(std::filesystem::exists(intermediate));
    // Meaningful only because the earlier successful output was removed first; otherwise that file
    // would still be found here.
    EXPECT_FALSE(std::filesystem::exists(dir.str() + "/Report_wm_tpl.pdf"));
}

}  // namespace
}  // namespace lumerith::testing
