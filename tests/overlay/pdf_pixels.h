// PDFs drawn from raw page content, and their pages read back as MuPDF
// renders them (72 dpi: one pixel per point) or as MuPDF extracts their text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lumerith::testing {

struct DrawnPage {
    float width = 595;
    float height = 842;
    int rotate = 0;       // /Rotate
    std::string content;  // content stream in page space (origin bottom left)
};

// Writes the pages to `path`; throws on failure.
void write_drawn_pdf(const std::string& path, const std::vector<DrawnPage>& pages);

// Content that fills the rectangle (x0, y0)-(x1, y1), given as displayed
// (origin top left, y down) on an unrotated page of height `page_height`.
std::string fill_rect(float page_height, float x0, float y0, float x1, float y1, std::array<int, 3> rgb);
// A page filled with one colour.
DrawnPage plain_page(float width, float height, std::array<int, 3> rgb);

using Rgb = std::array<int, 3>;

struct Raster {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    Rgb at(int x, int y) const;
    bool operator==(const Raster&) const = default;
};

int pdf_page_count(const std::string& path);
// `scale` 2 renders at 144 dpi.
Raster render_page(const std::string& path, int index, float scale = 1);

struct PageChar {
    char32_t c = 0;
    float x = 0, y = 0;  // origin: start of the baseline, display space
    float size = 0;
    std::string font;
};
std::vector<PageChar> page_chars(const std::string& path, int index);

// Decoded PNG pixels (RGBA), for the watermark image.
struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<std::array<int, 4>> px;
    std::array<int, 4> at(int x, int y) const { return px[static_cast<std::size_t>(y * width + x)]; }
};
Rgba decode_png(const std::string& bytes);

}  // namespace lumerith::testing
