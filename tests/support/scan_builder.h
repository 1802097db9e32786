// Pictures of text pages, as a scanner or a fax machine would leave them:
// pages of known text drawn by MuPDF with Noto Sans CJK, rasterised to grey, spoilt on purpose, and written as
// image-only PDFs, PNGs and (multi-page) TIFFs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumerith::testing {

struct Scan {
    int dpi = 300;
    float skew_degrees = 0;  // the page turned by this much
    int noise = 0;           // percent of pixels flipped to a random grey
    bool vertical = false;   // each line of text a column, top to bottom, right to left
    float size = 14;         // of the text, in points
};

// One grey picture, one byte a pixel, rows top down.
struct GreyPage {
    int width = 0;
    int height = 0;
    int dpi = 300;
    std::vector<std::uint8_t> pixels;
};

// The lines drawn on a small page (A6, 14 pt) and scanned.
GreyPage scan_lines(const std::vector<std::string>& lines, const Scan& scan = {});

// A PDF whose pages are each one picture and carry no text.
void write_image_pdf(const std::string& path, const std::vector<GreyPage>& pages);
void write_png(const std::string& path, const GreyPage& page);
// Uncompressed 8-bit grey, one image per page.
void write_tiff(const std::string& path, const std::vector<GreyPage>& pages);

}  // namespace lumerith::testing
