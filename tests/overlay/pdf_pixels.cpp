/*
 * Writes small PDFs from raw content streams and reads PDFs back as pixels or characters, so that
 * tests can check what a page shows. Each function that reads a PDF opens the file anew through
 * the calling thread's MuPDF context and returns plain copies, so nothing it returns depends on a
 * MuPDF object. Handles are declared after the document they come from and are therefore released
 * before it. PNG decoding is separate and goes through Qt.
 */
#include "pdf_pixels.h"

#include <QImage>

#include <cstdio>
#include <stdexcept>

#include "mupdf/mupdf.h"

namespace lumerith::testing {

namespace {
using mupdf::call;

// Scales 0-255 to the 0-1 operands of the PDF fill colour operator: 128 becomes 0.501961. The
// trailing space lets a path follow directly.
std::string colour(std::array<int, 3> rgb) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g %g %g rg ", rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0);
    return buf;
}

mupdf::PdfDocument open(fz_context* ctx, const std::string& path) { return mupdf::open_pdf(ctx, path); }
}  // namespace

// PDF's y axis points up, so the rectangle's lower left corner is at page_height - y1: (100,
// 0)-(200, 20) on a page 842 high becomes "100 822 100 20 re f".
std::string fill_rect(float page_height, float x0, float y0, float x1, float y1, std::array<int, 3> rgb) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%g %g %g %g re f\n", x0, page_height - y1, x1 - x0, y1 - y0);
    return colour(rgb) + buf;
}

DrawnPage plain_page(float width, float height, std::array<int, 3> rgb) {
    return {width, height, 0, fill_rect(height, 0, 0, width, height, rgb)};
}

void write_drawn_pdf(const std::string& path, const std::vector<DrawnPage>& pages) {
    fz_context* ctx = mupdf::writing_context();
    const mupdf::PdfDocument doc(ctx, call(ctx, [&] { return pdf_create_document(ctx); }));
    pdf_document* d = doc.get();
    for (const DrawnPage& page : pages) {
        const auto* data = reinterpret_cast<const unsigned char*>(page.content.data());
        const std::size_t size = page.content.size();
        const mupdf::Buffer buf(ctx, call(ctx, [&] { return fz_new_buffer_from_copied_data(ctx, data, size); }));
        // The resource dictionary stays empty, so page content can use paths and device colours
        // but no named fonts or images.
        const mupdf::PdfObject res(ctx, call(ctx, [&] { return pdf_new_dict(ctx, d, 1); }));
        const fz_rect box = fz_make_rect(0, 0, page.width, page.height);
        const int rotate = page.rotate;
        const mupdf::PdfObject obj(ctx,
                                   call(ctx, [&] { return pdf_add_page(ctx, d, box, rotate, res.get(), buf.get()); }));
        // pdf_add_page only creates the page object; this puts it into the page tree, and -1
        // appends, which keeps the vector's order.
        call(ctx, [&] { pdf_insert_page(ctx, d, -1, obj.get()); });
    }
    const char* p = path.c_str();
    call(ctx, [&] { pdf_save_document(ctx, d, p, &pdf_default_write_options); });
}

Rgb Raster::at(int x, int y) const {
    // Without this check an x past the right edge would silently read a pixel of the next row.
    if (x < 0 || y < 0 || x >= width || y >= height) throw std::out_of_range("pixel outside the page");
    // Three bytes per pixel and no padding between rows, as render_page stores them: (1, 1) at
    // width 595 starts at byte 1788.
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

int pdf_page_count(const std::string& path) {
    fz_context* ctx = mupdf::writing_context();
    const mupdf::PdfDocument doc = open(ctx, path);
    return call(ctx, [&] { return pdf_count_pages(ctx, doc.get()); });
}

Raster render_page(const std::string& path, int index, float scale) {
    fz_context* ctx = mupdf::writing_context();
    const mupdf::PdfDocument doc = open(ctx, path);
    using Pixmap = mupdf::Handle<fz_pixmap, fz_drop_pixmap>;
    // The final 0 asks for no alpha channel, so each sample is exactly three bytes and unpainted
    // paper is white.
    const Pixmap pix(ctx, call(ctx, [&] {
                         return fz_new_pixmap_from_page_number(ctx, &doc.get()->super, index, fz_scale(scale, scale),
                                                               fz_device_rgb(ctx), 0);
                     }));
    Raster r;
    r.width = fz_pixmap_width(ctx, pix.get());
    r.height = fz_pixmap_height(ctx, pix.get());
    const int stride = fz_pixmap_stride(ctx, pix.get());
    const unsigned char* samples = fz_pixmap_samples(ctx, pix.get());
    r.rgb.reserve(static_cast<std::size_t>(r.width * r.height * 3));
    // Rows are copied one at a time because the stride may be longer than width * 3; dropping the
    // padding also lets operator== compare pixels alone.
    for (int y = 0; y < r.height; ++y) {
        const unsigned char* row = samples + static_cast<std::ptrdiff_t>(y) * stride;
        r.rgb.insert(r.rgb.end(), row, row + r.width * 3);
    }
    return r;
}

std::vector<PageChar> page_chars(const std::string& path, int index) {
    fz_context* ctx = mupdf::writing_context();
    const mupdf::PdfDocument doc = open(ctx, path);
    using Page = mupdf::Handle<fz_page, fz_drop_page>;
    using Stext = mupdf::Handle<fz_stext_page, fz_drop_stext_page>;
    const Page page(ctx, call(ctx, [&] { return fz_load_page(ctx, &doc.get()->super, index); }));
    const Stext text(ctx, call(ctx, [&] { return fz_new_stext_page_from_page(ctx, page.get(), nullptr); }));
    std::vector<PageChar> out;
    for (fz_stext_block* b = text.get()->first_block; b; b = b->next) {
        // The block's data is a union, and u.t is valid only for text blocks.
        if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
        for (fz_stext_line* l = b->u.t.first_line; l; l = l->next) {
            for (fz_stext_char* ch = l->first_char; ch; ch = ch->next) {
                // The font name is copied into a std::string, since the MuPDF font may go away
                // with the handles on return.
                out.push_back(
                    {static_cast<char32_t>(ch->c), ch->origin.x, ch->origin.y, ch->size, fz_font_name(ctx, ch->font)});
            }
        }
    }
    return out;
}

Rgba decode_png(const std::string& bytes) {
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "PNG"))
        throw std::runtime_error("not a PNG");
    // RGBA8888 fixes the byte order as R, G, B, A on every platform, which the indexing below
    // relies on, and leaves colours not multiplied by alpha.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    Rgba out;
    out.width = image.width();
    out.height = image.height();
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            out.px.push_back({row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]});
    }
    return out;
}

}  // namespace lumerith::testing
