/*
 * Compares two PDFs page by page as rendered pixels and turns the result into an exit status. Both
 * files are rendered at the same scale; a pixel pair beyond the channel tolerance gets a second
 * chance by searching the neighbourhood in the other page, and only pixels failing that count
 * against the page. One failing page fails the run, but later pages are still reported. The
 * optional picture is made from the first page, after its sizes were found equal.
 */
#include "page_compare.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include <QImage>

#include "pdf_pixels.h"

namespace lumerith::testing {

namespace {

// Where two pages differ, cut out of both and stacked over their difference
// (made three times stronger): for a person to judge what differs.
void write_difference(const Raster& a, const Raster& b, const std::string& png) {
    // The box starts inverted, so the first differing pixel sets all four edges, and x1 still at
    // -1 means the pages are identical and no picture is written.
    int x0 = a.width, y0 = a.height, x1 = -1, y1 = -1;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.at(x, y) != b.at(x, y)) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    if (x1 < 0) return;
    // Ten pixels of context around the box, clamped because Raster::at throws outside the page.
    x0 = std::max(0, x0 - 10), y0 = std::max(0, y0 - 10);
    x1 = std::min(a.width - 1, x1 + 10), y1 = std::min(a.height - 1, y1 + 10);
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    QImage out(w, h * 3, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb pa = a.at(x0 + x, y0 + y), pb = b.at(x0 + x, y0 + y);
            out.setPixel(x, y, qRgb(pa[0], pa[1], pa[2]));
            out.setPixel(x, h + y, qRgb(pb[0], pb[1], pb[2]));
            // Inverted, so equal pixels come out white: a channel difference of 20 gives 255 - 60
            // = 195, and 85 or more gives 0.
            auto d = [&](int c) { return 255 - std::min(255, 3 * std::abs(pa[c] - pb[c])); };
            out.setPixel(x, 2 * h + y, qRgb(d(0), d(1), d(2)));
        }
    out.save(QString::fromStdString(png));
}

}  // namespace

int compare_pages(const std::string& a, const std::string& b, std::ostream& out, PageCompareLimits limits,
                  const std::string& difference_png) {
    try {
        const int pages = pdf_page_count(a);
        if (pdf_page_count(b) != pages) {
            out << "page counts differ: " << pages << " and " << pdf_page_count(b) << "\n";
            return 1;
        }
        // Two documents without pages do not count as agreeing: the loop is skipped and the status
        // is 1.
        bool all_agree = pages > 0;
        for (int i = 0; i < pages; ++i) {
            const Raster ra = render_page(a, i, 2);
            const Raster rb = render_page(b, i, 2);
            if (ra.width != rb.width || ra.height != rb.height) {
                out << "page " << i + 1 << ": sizes differ: " << ra.width << "x" << ra.height << " and " << rb.width
                    << "x" << rb.height << "\n";
                all_agree = false;
                // The pixel loops below read both rasters at the same coordinates, so they need
                // equal sizes.
                continue;
            }
            auto close = [&](const Raster& r, int x, int y, const Rgb& want) {
                const Rgb got = r.at(x, y);
                for (std::size_t c = 0; c < 3; ++c)
                    if (std::abs(got[c] - want[c]) > limits.channel) return false;
                return true;
            };
            // A pixel agrees when the other page has a pixel of its colour
            // within `radius`: an edge one pixel over is rasterising, not a
            // different stamp.
            auto found_near = [&](const Raster& r, int x, int y, const Rgb& want) {
                for (int dy = -limits.radius; dy <= limits.radius; ++dy)
                    for (int dx = -limits.radius; dx <= limits.radius; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < r.width && ny < r.height && close(r, nx, ny, want)) return true;
                    }
                return false;
            };
            long differing = 0, unmatched = 0;
            int largest = 0;
            for (int y = 0; y < ra.height; ++y)
                for (int x = 0; x < ra.width; ++x) {
                    const Rgb pa = ra.at(x, y), pb = rb.at(x, y);
                    int worst = 0;
                    for (std::size_t c = 0; c < 3; ++c) worst = std::max(worst, std::abs(pa[c] - pb[c]));
                    // Taken before the tolerance test, so the reported largest difference includes
                    // pixels that pass it.
                    largest = std::max(largest, worst);
                    if (worst <= limits.channel) continue;
                    ++differing;
                    // Searched both ways: a thin line present only in the second page leaves the
                    // first page's white easy to find nearby, and only the line's own colour goes
                    // unmatched.
                    if (!found_near(rb, x, y, pa) || !found_near(ra, x, y, pb)) ++unmatched;
                }
            // At the default limit a page of 1190x1684 pixels (2,003,960) agrees with 1001
            // unmatched pixels and fails with 1002.
            const double share = static_cast<double>(unmatched) / (static_cast<double>(ra.width) * ra.height);
            const bool agree = share < limits.share_of_pixels;
            out << "page " << i + 1 << ": " << ra.width << "x" << ra.height << ", " << differing
                << " pixels differ by more than " << limits.channel << " (largest difference " << largest << "), "
                << unmatched << " of them with no such colour within " << limits.radius << " pixels"
                << (agree ? "" : ": too many") << "\n";
            all_agree = all_agree && agree;
            if (i == 0 && !difference_png.empty()) write_difference(ra, rb, difference_png);
        }
        return all_agree ? 0 : 1;
    } catch (const std::exception& e) {
        out << "cannot compare: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace lumerith::testing
