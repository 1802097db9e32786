// `test_overlay --compare-pages A B [DIFFERENCE.png]`: renders every page of two PDFs with
// MuPDF and says whether they look the same within a small tolerance (the
// same stamp made by the Linux and the Windows program). Rendered at 144 dpi
// so that a shifted or resized glyph shows, anti-aliasing aside.
#pragma once

#include <ostream>
#include <string>

namespace lumerith::testing {

struct PageCompareLimits {
    int channel = 48;                 // a pixel differs when one channel differs by more
    int radius = 2;                   // and neither page has its colour this near (1 pt)
    double share_of_pixels = 0.0005;  // a page agrees while fewer pixels differ so
};

// Returns the process exit status: 0 when every page agrees, 1 otherwise
// (also for a different page count or an unreadable file). One line per page
// on `out`. With `difference_png`, the first page's differences are written
// there as a picture.
int compare_pages(const std::string& a, const std::string& b, std::ostream& out, PageCompareLimits limits = {},
                  const std::string& difference_png = {});

}  // namespace lumerith::testing
