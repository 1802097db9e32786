#include <gtest/gtest.h>

#include <thread>

#include "mupdf/mupdf.h"
#include "overlay/stamp.h"
#include "pdf_pixels.h"
#include "support/temp_dir.h"

namespace lumerith::testing {
namespace {

// The window thread stamps through its own context while a search worker
// reads PDFs: every thread gets its own, and stamps the same way.
TEST(OverlayContext, EachThreadStampsThroughItsOwnContext) {
    TempDir dir;
    const std::string source = dir.str() + "/a.pdf";
    write_drawn_pdf(source, {plain_page(595, 842, {128, 128, 128})});
    fz_context* mine = mupdf::writing_context();
    EXPECT_EQ(mupdf::writing_context(), mine);

    fz_context* theirs[2] = {};
    std::thread workers[2];
    for (int t = 0; t < 2; ++t) {
        workers[t] = std::thread([&, t] {
            theirs[t] = mupdf::writing_context();
            for (int i = 0; i < 5; ++i) {
                stamp_watermark(source, dir.str() + "/t" + std::to_string(t) + ".pdf", {.text = "HELLO"}, nullptr);
            }
        });
    }
    stamp_watermark(source, dir.str() + "/main.pdf", {.text = "HELLO"}, nullptr);
    for (std::thread& w : workers) w.join();
    EXPECT_NE(theirs[0], mine);
    EXPECT_NE(theirs[1], mine);
    EXPECT_NE(theirs[0], theirs[1]);
    const Raster expected = render_page(dir.str() + "/main.pdf", 0);
    EXPECT_EQ(render_page(dir.str() + "/t0.pdf", 0), expected);
    EXPECT_EQ(render_page(dir.str() + "/t1.pdf", 0), expected);
}

}  // namespace
}  // namespace lumerith::testing
