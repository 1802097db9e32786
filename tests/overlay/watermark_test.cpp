/*
 * Stamps watermarks onto small PDFs drawn for the purpose and checks the result by its pixels, its
 * characters or its files. The usual path is to write a source PDF, stamp it into a second file,
 * render a page of that and compare colours at chosen points or the box of inked pixels. Some
 * tests skip the PDF and decode the PNG that the image maker returns. Font tests put chosen files
 * into a fonts folder before the image is made, because the font found there decides which stage
 * draws the text.
 */
#include <QBuffer>
#include <QImage>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "fonts_folder.h"
#include "overlay/stamp.h"
#include "overlay/watermark_image.h"
#include "pdf_pixels.h"
#include "support/temp_dir.h"

namespace lumerith::testing {
namespace {

// Mid-grey separates the three outcomes: page showing through stays 128, shading gives 80, and a
// transparent white pixel painted as opaque would give 255.
constexpr Rgb GREY{128, 128, 128};
constexpr Rgb RED{255, 0, 0};
// Black at alpha 96 over the grey page.
constexpr int SHADED = 80;  // 128 * (1 - 96/255)

// Compares channel by channel with non-fatal checks, so one wrong probe doesn't hide the others;
// the message carries the probe's description and its pixel.
void expect_near(Rgb got, Rgb want, int tolerance, const char* what, int x, int y) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(got[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)], tolerance)
            << what << " at (" << x << ", " << y << ")";
    }
}

// A test image with edges that are easy to find: a red frame 4 pixels wide;
// inside it the left half fully transparent, the right half black at alpha 96.
WatermarkImage framed_image(int w, int h) {
    // Four plain channels with alpha not multiplied in, so the white under alpha 0 is kept in the
    // pixels and would show up if the stamp ignored transparency.
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(QColor(255, 0, 0, 255));
    // For 60 by 40 the inside runs over x 4 to 55 and y 4 to 35, and x = 30 is the first shaded
    // column.
    for (int y = 4; y < h - 4; ++y)
        for (int x = 4; x < w - 4; ++x)
            image.setPixelColor(x, y, x < w / 2 ? QColor(255, 255, 255, 0) : QColor(0, 0, 0, 96));
    QByteArray bytes;
    // The buffer writes into bytes, which therefore has to be declared first and outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The length is passed explicitly because PNG data contains zero bytes. The font source only
    // fills the field; no text is drawn here.
    return {std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())), w, h,
            WatermarkFontSource::family_file};
}

// Checks the framed image centred on (cx, cy) of a grey page, wherever the
// probe points fall on the page.
void expect_framed_image_at(const Raster& page, double cx, double cy, int w, int h) {
    // The page is measured at one pixel per point with y growing downwards. A 60 by 40 image
    // centred on (297.5, 421) spans x 267.5 to 327.5 and y 401 to 441.
    const double left = cx - w / 2.0, top = cy - h / 2.0, right = left + w, bottom = top + h;
    struct Probe {
        double x, y;
        std::optional<Rgb> colour;  // nothing: the shaded half
        const char* what;
    };
    // Frame probes sit 2 pixels inside the edge, the middle of the 4-pixel frame, and the outer
    // ones 3 pixels beyond it. An image that is shifted, scaled or mirrored by more than a few
    // pixels therefore puts some probe on a wrong colour.
    const Probe probes[] = {
        {left + 2, cy, RED, "left edge of the frame"},
        {right - 2, cy, RED, "right edge of the frame"},
        {cx - w / 4.0, top + 2, RED, "top edge of the frame"},
        {cx + w / 4.0, bottom - 2, RED, "bottom edge of the frame"},
        {left + 2, top + 2, RED, "top-left corner"},
        {right - 2, top + 2, RED, "top-right corner"},
        {left + 2, bottom - 2, RED, "bottom-left corner"},
        {right - 2, bottom - 2, RED, "bottom-right corner"},
        {cx - w / 4.0, cy, GREY, "transparent half (the page shows through)"},
        {left + w / 4.0, top + 8, GREY, "transparent half, near the top"},
        {cx + w / 4.0, cy, std::nullopt, "half-transparent half"},
        {right - w / 4.0, bottom - 8, std::nullopt, "half-transparent half, near the bottom"},
        {left - 3, cy, GREY, "left of the image"},
        {right + 3, cy, GREY, "right of the image"},
        {cx, top - 3, GREY, "above the image"},
        {cx, bottom + 3, GREY, "below the image"},
        {left - 3, top + 2, GREY, "left of the top-left corner"},
        {left + 2, top - 3, GREY, "above the top-left corner"},
        {right + 3, top + 2, GREY, "right of the top-right corner"},
        {right - 2, top - 3, GREY, "above the top-right corner"},
        {left - 3, bottom - 2, GREY, "left of the bottom-left corner"},
        {left + 2, bottom + 3, GREY, "below the bottom-left corner"},
        {right + 3, bottom - 2, GREY, "right of the bottom-right corner"},
        {right - 2, bottom + 3, GREY, "below the bottom-right corner"},
    };
    // Counts the probes that land on the page, so that a stamp placed almost wholly outside can't
    // pass by having nothing compared.
    int probed = 0;
    for (const Probe& p : probes) {
        // A plain cast rounds towards zero and would turn -0.5 into pixel 0, on the page; floor
        // gives -1, which the next line skips.
        const int x = static_cast<int>(std::floor(p.x)), y = static_cast<int>(std::floor(p.y));
        if (x < 0 || y < 0 || x >= page.width || y >= page.height) continue;
        ++probed;
        // A probe without a colour expects the shaded value in all three channels.
        expect_near(page.at(x, y), p.colour.value_or(Rgb{SHADED, SHADED, SHADED}), 3, p.what, x, y);
    }
    // With the image centred on the page corner (0, 0), a quarter of it shows and nine probes
    // remain, well above this minimum.
    EXPECT_GE(probed, 3);
}

// The box of pixels darker than the page's white.
struct InkBox {
    // The start values describe an empty box: with no ink x1 stays -1, which callers test before
    // using the other numbers. Both ends are inclusive, so a width is x1 + 1 - x0.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int darkest = 255;
};
// Finds the ink by brightness alone, so it needs a white page; on the grey one every pixel would
// count as ink.
InkBox ink_box(const Raster& page) {
    InkBox b;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            // One channel is enough, as the text drawn on these pages is black.
            const int v = page.at(x, y)[0];
            // Values above 250 count as page, which leaves out the faintest edge smoothing that
            // would widen the box.
            if (v > 250) continue;
            b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
            b.darkest = std::min(b.darkest, v);
        }
    return b;
}

// A new fixture object is built for each test, so each starts with its own folder and without an
// output file.
class WatermarkTest : public ::testing::Test {
protected:
    // Declared before the two paths, because members are initialised in declaration order and both
    // paths are built from it.
    TempDir dir;
    std::string source = dir.str() + "/doc.pdf";
    std::string output = dir.str() + "/doc_wm.pdf";
};

TEST_F(WatermarkTest, ImageIsCentredOnThePercentagePointOfEachPage) {
    // The centres are given in points from the top left of the page as displayed, one for each
    // page.
    struct Case {
        const char* why;
        std::vector<DrawnPage> pages;
        double x_pct, y_pct;
        std::vector<std::pair<double, double>> centres;
    };
    // Turned by 90 degrees, this page displays as 842 by 595, so 25 % and 75 % fall on (210.5,
    // 446.25), the same point as on the landscape page.
    DrawnPage turned = plain_page(595, 842, GREY);
    turned.rotate = 90;
    // Content that leaves a transformation behind must not move the stamp.
    DrawnPage unbalanced = plain_page(595, 842, GREY);
    // Half scale and a shift of 150, with no save and restore around them. A stamp that inherited
    // this would be half as large, and its centre would move from 421 to 0.5 * 421 + 150 = 360.5
    // above the page's bottom edge.
    unbalanced.content += "0.5 0 0 0.5 150 150 cm\n";
    // Each centre is the percentage of the displayed size after clamping: 25 % of 595 is 148.75
    // and 75 % of 842 is 631.5. The corner cases leave parts of the image off the page, where the
    // probes are skipped.
    const std::vector<Case> cases = {
        {"defaults on A4", {plain_page(595, 842, GREY)}, 50, 50, {{297.5, 421}}},
        {"top-left corner", {plain_page(595, 842, GREY)}, 0, 0, {{0, 0}}},
        {"bottom-right corner", {plain_page(595, 842, GREY)}, 100, 100, {{595, 842}}},
        {"-10 and 150 are clamped to 0 and 100", {plain_page(595, 842, GREY)}, -10, 150, {{0, 842}}},
        {"content that leaves its transformation set", {unbalanced}, 50, 50, {{297.5, 421}}},
        {"each page at its own point; a turned page as displayed",
         {plain_page(595, 842, GREY), plain_page(842, 595, GREY), plain_page(300, 200, GREY), turned},
         25,
         75,
         {{148.75, 631.5}, {210.5, 446.25}, {75, 150}, {210.5, 446.25}}},
    };
    const WatermarkImage image = framed_image(60, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        write_drawn_pdf(source, c.pages);
        // With an image given, the image is what gets drawn; the text matters when the pointer is
        // null, as in the Helvetica test.
        stamp_watermark(source, output, {.text = "x", .pos_x_pct = c.x_pct, .pos_y_pct = c.y_pct}, &image);
        // Fatal, because the loop below renders pages by index and needs all of them to exist.
        ASSERT_EQ(pdf_page_count(output), static_cast<int>(c.pages.size()));
        for (std::size_t i = 0; i < c.centres.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            const Raster page = render_page(output, static_cast<int>(i));
            expect_framed_image_at(page, c.centres[i].first, c.centres[i].second, image.width, image.height);
        }
    }
}

TEST_F(WatermarkTest, TextImageInJapaneseFontIsCentredAtDefaults) {
    const std::optional<std::string> cjk = installed_font("Noto Sans CJK JP");
    ASSERT_TRUE(cjk);
    FontsFolder fonts;
    // The Noto file goes in under the file name looked up for this family, so the lookup finds a
    // font that has the Japanese glyphs.
    fonts.link("msgothic.ttc", *cjk);
    write_drawn_pdf(source, {plain_page(595, 842, {255, 255, 255})});
    const WatermarkOptions options{.text = "社外秘", .font_family = "MS ゴシック"};  // size 24, 50 %, 50 %
    apply_watermark_to_pdf(source, output, options, system_fonts());

    // Made a second time with the values that the stamping used, since the PDF doesn't tell the
    // image's size or which font drew it.
    const WatermarkImage image =
        create_watermark_image(options.text, options.font_family, 24, WATERMARK_OPACITY, system_fonts());
    EXPECT_EQ(image.font, WatermarkFontSource::family_file);
    const InkBox ink = ink_box(render_page(output, 0));
    ASSERT_GE(ink.x1, 0) << "nothing was drawn";
    // A 10-pixel margin on every side: the ink's centre is the image's centre.
    EXPECT_NEAR((ink.x0 + ink.x1 + 1) / 2.0, 297.5, 1.5);
    // The added 1 turns the inclusive last row into an edge: rows 100 to 109 cover 100 to 110,
    // whose centre is 105.
    EXPECT_NEAR((ink.y0 + ink.y1 + 1) / 2.0, 421, 1.5);
    // The image is 20 pixels wider than its ink, 10 on each side, so this also shows that it is
    // placed unscaled.
    EXPECT_NEAR(ink.x1 + 1 - ink.x0, image.width - 20, 2);
    EXPECT_NEAR(ink.y1 + 1 - ink.y0, image.height - 20, 2);
    // Opacity 96 over white: 255 * (1 - 96/255) = 159 where the ink covers.
    EXPECT_NEAR(ink.darkest, 159, 3);
}

TEST_F(WatermarkTest, SizeZeroIsDrawnAsTwentyFour) {
    const std::optional<std::string> cjk = installed_font("Noto Sans CJK JP");
    ASSERT_TRUE(cjk);
    FontsFolder fonts;
    fonts.link("msgothic.ttc", *cjk);
    write_drawn_pdf(source, {plain_page(595, 842, {255, 255, 255})});
    // Each call overwrites the same output file; the comparison works on the rendered pages, which
    // are held in memory.
    auto stamped = [&](int size) {
        apply_watermark_to_pdf(source, output, {.text = "SAMPLE", .font_family = "MS ゴシック", .fontsize = size},
                               system_fonts());
        return render_page(output, 0);
    };
    const Raster zero = stamped(0);
    EXPECT_EQ(zero, stamped(24));
    // Without this check and the next, the equality above would also hold if the size were ignored
    // or nothing were drawn.
    EXPECT_NE(zero, stamped(48));
    EXPECT_GE(ink_box(zero).x1, 0);
}

// The watermark keeps the size asked for whichever font draws it: a family
// this machine does not have (the default "MS ゴシック" on Linux) once fell
// through to the toolkit's default font at its default size, 12 pixels
// instead of 48. Capitals and ideographs stand between 0.65 and 1 em high.
TEST_F(WatermarkTest, InkHasTheRequestedHeightWhateverFontDrawsIt) {
    struct Case {
        const char* why;
        WatermarkOptions options;
        // When false, the fonts already installed on the machine are used.
        bool empty_fonts_folder;  // WINDIR names a fonts folder without files
        WatermarkFontSource font;
    };
    // The expected font source is checked together with the size, because each stage sets its size
    // in its own way. The last case asks for 96 so that a fixed size in the default font can't
    // pass by chance.
    const std::vector<Case> cases = {
        {"the default settings",
         {.text = "SAMPLE", .font_family = "MS ゴシック"},
         false,
         WatermarkFontSource::family_file},
        {"an unknown family",
         {.text = "SAMPLE", .font_family = "Lumerith Unknown Sans", .fontsize = 48},
         false,
         WatermarkFontSource::family_file},
        {"Japanese text in an unknown family",
         {.text = "社外秘", .font_family = "Lumerith Unknown Sans", .fontsize = 48},
         false,
         WatermarkFontSource::family_file},
        {"Japanese text in the default family",
         {.text = "社外秘", .font_family = "MS ゴシック", .fontsize = 48},
         false,
         WatermarkFontSource::family_file},
        {"no font file at all: the toolkit's default font",
         {.text = "SAMPLE 社外秘", .font_family = "MS ゴシック", .fontsize = 48},
         true,
         WatermarkFontSource::default_font},
        {"the default font, larger",
         {.text = "SAMPLE", .font_family = "", .fontsize = 96},
         true,
         WatermarkFontSource::default_font},
    };
    write_drawn_pdf(source, {plain_page(595, 842, {255, 255, 255})});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Lives until the end of the iteration, so the empty folder is in force for both the image
        // and the stamped PDF, and is gone before the next case.
        std::optional<FontsFolder> folder;
        if (c.empty_fonts_folder) folder.emplace();
        // Read from the options, so the first case uses the default size.
        const int size = c.options.fontsize;
        // The PDF doesn't show which stage drew the text, so the same image is made directly to
        // ask it.
        EXPECT_EQ(
            create_watermark_image(c.options.text, c.options.font_family, size, WATERMARK_OPACITY, system_fonts()).font,
            c.font);
        apply_watermark_to_pdf(source, output, c.options, system_fonts());
        const InkBox ink = ink_box(render_page(output, 0));
        ASSERT_GE(ink.x1, 0) << "nothing was drawn";
        const int height = ink.y1 + 1 - ink.y0, width = ink.x1 + 1 - ink.x0;
        // At size 48 the ink must be 31.2 to 48 pixels high and at least 120 wide; text drawn at
        // 12 pixels fails both.
        EXPECT_GE(height, 0.65 * size) << width << "x" << height;
        EXPECT_LE(height, 1.0 * size) << width << "x" << height;
        // Six capitals or three ideographs: about three em wide.
        EXPECT_GE(width, 2.5 * size) << width << "x" << height;
    }
}

// Where no installed file carries the family, Japanese text is drawn with a
// Japanese face: the same pixels as from that face's own file.
TEST(WatermarkImageTest, UnknownFamilyDrawsJapaneseTextInAJapaneseFace) {
#ifndef _WIN32
    // A fonts folder named by the environment would change the first lookup, which has to work
    // from the installed fonts alone.
    ASSERT_EQ(std::getenv("WINDIR"), nullptr);
#endif
    const std::optional<std::string> cjk = installed_font("Noto Sans CJK JP");
    ASSERT_TRUE(cjk) << "fonts-noto-cjk is installed by scripts/install-deps.sh";
    // Has to be made before the fonts folder below exists; after that, the lookup would see the
    // linked file as well.
    const WatermarkImage unknown = create_watermark_image("社外秘", "Lumerith Unknown Sans", 48, 96, system_fonts());
    FontsFolder fonts;
    fonts.link("msgothic.ttc", *cjk);
    const WatermarkImage named = create_watermark_image("社外秘", "MS ゴシック", 48, 96, system_fonts());
    EXPECT_EQ(unknown.font, WatermarkFontSource::family_file);
    EXPECT_EQ(unknown.width, named.width);
    EXPECT_EQ(unknown.height, named.height);
    // Compared as a truth value, so a mismatch doesn't print two binary PNGs into the log.
    EXPECT_TRUE(unknown.png == named.png);
}

TEST_F(WatermarkTest, HelveticaFallbackStartsItsBaselineAtThePoint) {
    write_drawn_pdf(source, {plain_page(595, 842, {255, 255, 255}), plain_page(300, 200, {255, 255, 255})});
    // The null image selects plain text in the PDF. Unlike the image, it isn't centred: the first
    // character's origin lies on the point.
    stamp_watermark(source, output, {.text = "HELLO", .fontsize = 30, .pos_x_pct = 25, .pos_y_pct = 50}, nullptr);
    // 25 % of 595 and 50 % of 842, then 25 % of 300 and 50 % of 200.
    const std::pair<double, double> points[] = {{148.75, 421}, {75, 100}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const std::vector<PageChar> chars = page_chars(output, i);
        // Fatal, as the checks below index into the list.
        ASSERT_EQ(chars.size(), 5u);
        EXPECT_EQ(chars[0].c, U'H');
        EXPECT_NEAR(chars[0].x, points[i].first, 0.01);
        EXPECT_NEAR(chars[0].y, points[i].second, 0.01);
        EXPECT_NEAR(chars[0].size, 30, 0.01);
        EXPECT_THAT(chars[0].font, ::testing::HasSubstr("Helvetica"));
        for (const PageChar& c : chars) EXPECT_NEAR(c.y, points[i].second, 0.01);
        // Black, standing on the baseline (no descenders in HELLO).
        const InkBox ink = ink_box(render_page(output, i));
        // Plain text is drawn in nearly full black, where the image route gives 159 at its
        // darkest.
        EXPECT_LT(ink.darkest, 40);
        EXPECT_NEAR(ink.y1 + 1, points[i].second, 1.5);
        // The H has a little blank space before its stem, so its ink may start from 0.5 left to
        // 4.5 right of the point.
        EXPECT_NEAR(ink.x0, points[i].first + 2, 2.5);
    }
}

TEST_F(WatermarkTest, ImageThatCannotBeMadeFallsBackToHelvetica) {
    const std::optional<std::string> cjk = installed_font("Noto Sans CJK JP");
    ASSERT_TRUE(cjk);
    FontsFolder fonts;
    fonts.link("msgothic.ttc", *cjk);
    write_drawn_pdf(source, {plain_page(595, 842, {255, 255, 255})});
    // Far too wide an image to make: the text goes on the page instead.
    apply_watermark_to_pdf(
        source, output,
        {.text = "SAMPLE SAMPLE", .font_family = "MS ゴシック", .fontsize = 9000, .pos_x_pct = 0, .pos_y_pct = 10},
        system_fonts());
    // At 9000 points a single letter is wider than the page, so only the first character is
    // checked. Its baseline is at 10 % of 842, which is 84.2.
    const std::vector<PageChar> chars = page_chars(output, 0);
    ASSERT_FALSE(chars.empty());
    EXPECT_EQ(chars[0].c, U'S');
    EXPECT_NEAR(chars[0].size, 9000, 0.5);
    EXPECT_NEAR(chars[0].x, 0, 0.01);
    EXPECT_NEAR(chars[0].y, 84.2, 0.01);
}

TEST_F(WatermarkTest, EmptyTextFailsBeforeAnyFileIsWritten) {
    write_drawn_pdf(source, {plain_page(595, 842, GREY)});
    // Caught by hand because the message is part of what is tested; another exception type escapes
    // and fails the test.
    try {
        apply_watermark_to_pdf(source, output, {.text = ""}, system_fonts());
        FAIL() << "no failure";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "透かし文字が設定されていません。");
    }
    // The text is refused before the output is opened, so not even an empty file may remain.
    EXPECT_FALSE(std::filesystem::exists(output));
    // The image maker refuses empty text by itself too, without relying on its caller.
    EXPECT_THROW(create_watermark_image("", "MS ゴシック", 24, 96, system_fonts()), std::invalid_argument);
}

TEST(WatermarkImageTest, FontStagesAndCanvas) {
    const std::optional<std::string> cjk = installed_font("Noto Sans CJK JP");
    const std::optional<std::string> latin = installed_font("DejaVu Sans");
    ASSERT_TRUE(cjk && latin);
    struct Case {
        const char* why;
        std::vector<std::pair<std::string, std::string>> links;  // name in the folder -> real file
        // Files that exist under a font's name but hold no font.
        std::vector<std::string> empty_files;
        int size;
        WatermarkFontSource font;
    };
    // The stages run in order: the family's own file, arial.ttf, then the toolkit's default font.
    // Size 0 reaches the last stage although both files are present; the replacement of 0 by 24
    // seen in the PDF test doesn't happen in this function.
    const std::vector<Case> cases = {
        {"the family's file", {{"msgothic.ttc", *cjk}}, {}, 24, WatermarkFontSource::family_file},
        {"a family file that is no font: arial.ttf",
         {{"arial.ttf", *latin}},
         {"msgothic.ttc"},
         24,
         WatermarkFontSource::arial},
        {"no font file at all: the default font", {}, {}, 24, WatermarkFontSource::default_font},
        {"a size no file opens at: the default font",
         {{"msgothic.ttc", *cjk}, {"arial.ttf", *latin}},
         {},
         0,
         WatermarkFontSource::default_font},
        {"a larger size", {{"msgothic.ttc", *cjk}}, {}, 72, WatermarkFontSource::family_file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new folder for each case, so no file from an earlier case can be found.
        FontsFolder fonts;
        for (const auto& [name, target] : c.links) fonts.link(name, target);
        for (const std::string& name : c.empty_files) fonts.add(name);
        const WatermarkImage image = create_watermark_image("社外秘 SAMPLE", "MS ゴシック", c.size, 96, system_fonts());
        EXPECT_EQ(image.font, c.font);
        const Rgba png = decode_png(image.png);
        ASSERT_EQ(png.width, image.width);
        ASSERT_EQ(png.height, image.height);
        // Transparent white canvas; black ink at alpha 96 at most; 10-pixel margins.
        EXPECT_EQ(png.at(0, 0), (std::array<int, 4>{255, 255, 255, 0}));
        // The same empty start as in InkBox, but here ink is told by alpha, since canvas and ink
        // differ in it.
        int x0 = png.width, y0 = png.height, x1 = -1, y1 = -1, max_alpha = 0;
        for (int y = 0; y < png.height; ++y)
            for (int x = 0; x < png.width; ++x) {
                const auto p = png.at(x, y);
                if (p[3] == 0) continue;
                // Checked for faint edge pixels too: smoothing may lower the alpha but must not
                // mix in the white of the canvas.
                EXPECT_LE(std::max({p[0], p[1], p[2]}), 2) << x << "," << y;
                max_alpha = std::max(max_alpha, p[3]);
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        // Exactly 96: fully covered pixels reach the requested opacity and overlapping glyphs
        // don't add up beyond it.
        EXPECT_EQ(max_alpha, 96);
        EXPECT_NEAR(x0, 10, 1);
        EXPECT_NEAR(y0, 10, 1);
        // Counts the blank columns to the right of the ink: with a width of 100 and the last ink
        // in column 89, that is 10.
        EXPECT_NEAR(png.width - 1 - x1, 10, 1);
        EXPECT_NEAR(png.height - 1 - y1, 10, 1);
        // Shows that the larger size reaches the font, since the margin checks alone would pass at
        // any size.
        if (c.size == 72) {
            EXPECT_GT(image.height, 72);
        }
    }
}

TEST_F(WatermarkTest, OutputIsWrittenWholeOrNotAtAllAndNeverOverTheSource) {
    write_drawn_pdf(source, {plain_page(595, 842, GREY)});
    const std::string source_bytes = read_file(source);
    const WatermarkImage image = framed_image(60, 40);
    const WatermarkOptions options{.text = "x"};
    // Counts files with the temporary-name marker in the output folder; the comparison adds 1 for
    // a match and 0 otherwise.
    auto leftovers = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            n += e.path().filename().string().find(".tmp-") != std::string::npos;
        return n;
    };

    // An existing output is replaced.
    dir.create("doc_wm.pdf", "an older copy");
    // The older copy is no PDF, so the page count that follows can only come from the new file.
    stamp_watermark(source, output, options, &image);
    EXPECT_EQ(pdf_page_count(output), 1);

    struct Case {
        const char* why;
        std::string input, output;
    };
    const std::string not_pdf = dir.create("notes.pdf", "plain text, not a PDF");
    // The failures arise at different steps, yet each must leave the source byte for byte as it
    // was and no temporary file behind.
    std::vector<Case> failures = {
        {"the output is the source", source, source},
        {"the input is no PDF", not_pdf, dir.str() + "/notes_wm.pdf"},
        {"the output's folder is missing", source, dir.str() + "/missing/doc_wm.pdf"},
    };
#ifndef _WIN32
    // Symbolic links on Windows need privileges that a user does not have.
    std::filesystem::create_symlink(source, dir.str() + "/link_wm.pdf");
    // The two names differ here, so comparing the paths as text wouldn't notice that they lead to
    // the same file.
    failures.push_back({"the output links to the source", source, dir.str() + "/link_wm.pdf"});
#endif
    for (const Case& c : failures) {
        SCOPED_TRACE(c.why);
        EXPECT_ANY_THROW(stamp_watermark(c.input, c.output, options, &image));
        EXPECT_EQ(read_file(source), source_bytes);
        EXPECT_EQ(leftovers(), 0);
    }
    // A failed stamp must not create the output either.
    EXPECT_FALSE(std::filesystem::exists(dir.str() + "/notes_wm.pdf"));
    EXPECT_EQ(read_file(source), source_bytes);
}

}  // namespace
}  // namespace lumerith::testing
