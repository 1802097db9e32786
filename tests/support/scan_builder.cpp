/*
 * Places lines of text on a small page, renders them through a MuPDF draw device and adds
 * repeatable noise. The result is a GreyPage, a plain byte raster that holds no MuPDF object, and
 * the three writers take nothing else. The PDF and PNG writers turn it back into a pixmap and let
 * MuPDF encode it, while the TIFF writer lays out directories and offsets by hand. The raster's
 * dpi travels with it, so each format can state the picture's physical size.
 */
#include "scan_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "mupdf/mupdf.h"
#include "platform/fonts.h"
#include "platform/paths.h"

namespace lumerith::testing {

namespace {
using mupdf::call;
using Pixmap = mupdf::Handle<fz_pixmap, fz_drop_pixmap>;
using PdfDoc = mupdf::Handle<pdf_document, pdf_drop_document>;
using PdfObj = mupdf::Handle<pdf_obj, pdf_drop_obj>;
using Img = mupdf::Handle<fz_image, fz_drop_image>;
using Buf = mupdf::Handle<fz_buffer, fz_drop_buffer>;

// In points, 72 to the inch, which is why scan_lines scales by dpi / 72.
constexpr float PAGE_W = 298, PAGE_H = 420;

// The code points of a line, each as its own UTF-8 text.
std::vector<std::string> characters(const std::string& s) {
    // The lead byte alone gives the length: 見 starts with 0xE8, so three bytes are taken.
    // Continuation bytes are not checked; a stray one counts as a character of its own, and substr
    // shortens a sequence cut off at the end.
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = 1;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

using Device = mupdf::Handle<fz_device, fz_drop_device>;
// fz_drop_text takes a pointer to const; this wrapper has the same shape as the other drop
// functions given to Handle.
void drop_text(fz_context* ctx, fz_text* text) { fz_drop_text(ctx, text); }
using Text = mupdf::Handle<fz_text, drop_text>;

// One face for every character, loaded from its file: MuPDF's own fonts are
// not the same on every build (some carry a smaller CJK face with other or
// missing glyphs), and the pictures must be the same wherever a test runs.
std::string noto_cjk_file() {
    // Debian's fonts-noto-cjk, and the name Windows test machines give it.
    for (const char* name : {"NotoSansCJK-Regular.ttc", "NotoSansCJKjp-Regular.ttc"})
        if (std::optional<std::string> path = find_font_file(name)) return *path;
    throw std::runtime_error("scanned fixtures need Noto Sans CJK (NotoSansCJK-Regular.ttc) among the fonts");
}

// Where each character goes, on a page whose y grows downwards: lines from
// the top left, or columns from the top right.
struct Glyphs {
    // A whole line when horizontal, a single character when vertical.
    std::string text;
    float x, y;
};
// Positions are baseline origins in points. At size 14 horizontal lines start at y 40, 65.2, 90.4,
// while columns start at x 248, 222.8 and step down 15.4 a character. Nothing wraps or is checked
// against the page, so text that is too long runs off the edge.
std::vector<Glyphs> layout(const std::vector<std::string>& lines, bool vertical, float size) {
    std::vector<Glyphs> out;
    for (std::size_t col = 0; col < lines.size(); ++col) {
        if (!vertical) {
            out.push_back({lines[col], 24, 40 + float(col) * size * 1.8f});
            continue;
        }
        const float x = PAGE_W - 50 - float(col) * size * 1.8f;
        float y = 40;
        for (const std::string& ch : characters(lines[col])) {
            out.push_back({ch, x, y});
            y += size * 1.1f;
        }
    }
    return out;
}

// Needs width * height bytes in page.pixels. Rows are copied one at a time because the pixmap's
// stride is MuPDF's to choose, whereas GreyPage rows are packed.
Pixmap grey_pixmap(fz_context* ctx, const GreyPage& page) {
    Pixmap pix(ctx,
               call(ctx, [&] { return fz_new_pixmap(ctx, fz_device_gray(ctx), page.width, page.height, nullptr, 0); }));
    unsigned char* s = fz_pixmap_samples(ctx, pix.get());
    const auto stride = static_cast<std::size_t>(fz_pixmap_stride(ctx, pix.get()));
    for (int y = 0; y < page.height; ++y)
        std::copy_n(page.pixels.data() + std::size_t(y) * page.width, page.width, s + y * stride);
    // Sets only the recorded resolution; the samples stay as they are.
    fz_set_pixmap_resolution(ctx, pix.get(), page.dpi, page.dpi);
    return pix;
}

// Low byte first, to match the "II" mark at the head of the TIFF; bits above the sixteenth are
// dropped.
void put16(std::string& out, unsigned v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
}  // namespace

GreyPage scan_lines(const std::vector<std::string>& lines, const Scan& scan) {
    // No memory budget here: the font file alone is larger than a reading may hold.
    fz_context* ctx = mupdf::writing_context();
    const std::string font_path = noto_cjk_file();
    // Index 0 picks the first face of the .ttc collection.
    const mupdf::Font font(ctx,
                           call(ctx, [&] { return fz_new_font_from_file(ctx, nullptr, font_path.c_str(), 0, 0); }));
    const Text text(ctx, call(ctx, [&] { return fz_new_text(ctx); }));
    for (const Glyphs& g : layout(lines, scan.vertical, scan.size)) {
        // The negative vertical scale turns the glyphs upright: font outlines have y upwards, the
        // page has it downwards.
        const fz_matrix trm = fz_make_matrix(scan.size, 0, 0, -scan.size, g.x, g.y);
        call(ctx,
             [&] { fz_show_string(ctx, text.get(), font.get(), trm, g.text.c_str(), 0, 0, FZ_BIDI_LTR, FZ_LANG_ja); });
    }
    const float s = float(scan.dpi) / 72.0f;
    // Scales first, then rotates. The box around the turned page grows with the skew and may begin
    // at negative coordinates; the pixmap keeps that origin, so nothing is cut off. Unskewed at
    // 300 dpi, 298 points become 1241.67 pixels, rounded outwards to 1242.
    const fz_matrix ctm = fz_concat(fz_scale(s, s), fz_rotate(scan.skew_degrees));
    const fz_irect box = fz_round_rect(fz_transform_rect(fz_make_rect(0, 0, PAGE_W, PAGE_H), ctm));
    const Pixmap pix(ctx,
                     call(ctx, [&] { return fz_new_pixmap_with_bbox(ctx, fz_device_gray(ctx), box, nullptr, 0); }));
    // A new pixmap's samples are not initialised; white also fills the corners that a skewed page
    // leaves bare.
    call(ctx, [&] { fz_clear_pixmap_with_value(ctx, pix.get(), 255); });
    {
        // The device lives in its own block so that it is closed and dropped before the samples
        // are read.
        const Device dev(ctx, call(ctx, [&] { return fz_new_draw_device(ctx, ctm, pix.get()); }));
        const float black = 0;
        call(ctx, [&] {
            // The device already applies ctm, so the text gets the identity; passing ctm here as
            // well would scale and turn it twice.
            fz_fill_text(ctx, dev.get(), text.get(), fz_identity, fz_device_gray(ctx), &black, 1,
                         fz_default_color_params);
            fz_close_device(ctx, dev.get());
        });
    }
    GreyPage out;
    out.width = fz_pixmap_width(ctx, pix.get());
    out.height = fz_pixmap_height(ctx, pix.get());
    out.dpi = scan.dpi;
    const unsigned char* src = fz_pixmap_samples(ctx, pix.get());
    const auto stride = static_cast<std::size_t>(fz_pixmap_stride(ctx, pix.get()));
    out.pixels.resize(std::size_t(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        std::copy_n(src + y * stride, out.width, out.pixels.data() + std::size_t(y) * out.width);
    // The same noise on every run: a fixed sequence.
    std::uint32_t state = 12345;
    for (std::uint8_t& p : out.pixels) {
        // The state advances for every pixel, hit or not, so on a page of the same size a higher
        // noise setting keeps the pixels of a lower one and adds more. The first step gives
        // 87628868: (state >> 8) % 100 is 0, so from noise 1 upwards the first pixel becomes grey
        // 5.
        state = state * 1664525u + 1013904223u;
        if ((state >> 8) % 100 < static_cast<std::uint32_t>(scan.noise)) p = static_cast<std::uint8_t>(state >> 24);
    }
    return out;
}

void write_image_pdf(const std::string& path, const std::vector<GreyPage>& pages) {
    fz_context* ctx = mupdf::writing_context();
    const PdfDoc doc(ctx, call(ctx, [&] { return pdf_create_document(ctx); }));
    for (const GreyPage& page : pages) {
        const Pixmap pix = grey_pixmap(ctx, page);
        const Img image(ctx, call(ctx, [&] { return fz_new_image_from_pixmap(ctx, pix.get(), nullptr); }));
        const PdfObj ref(ctx, call(ctx, [&] { return pdf_add_image(ctx, doc.get(), image.get()); }));
        // Pixels back to points: 1242 pixels at 300 dpi give 298.08. The cm operator stretches the
        // image's unit square to this size, which is also the page box, so the picture fills the
        // page.
        const float w = float(page.width) * 72 / float(page.dpi), h = float(page.height) * 72 / float(page.dpi);
        char content[128];
        std::snprintf(content, sizeof content, "q %g 0 0 %g 0 0 cm /Im0 Do Q\n", w, h);
        const Buf contents(ctx, call(ctx, [&] {
                               return fz_new_buffer_from_copied_data(ctx, (const unsigned char*)content,
                                                                     std::strlen(content));
                           }));
        const PdfObj res(ctx, call(ctx, [&] { return pdf_new_dict(ctx, doc.get(), 1); }));
        call(ctx, [&] {
            // Each page has its own resources, so the name Im0 can serve them all; it must match
            // the one in the content stream.
            pdf_obj* xobjects = pdf_dict_put_dict(ctx, res.get(), PDF_NAME(XObject), 1);
            pdf_dict_puts(ctx, xobjects, "Im0", ref.get());
        });
        const fz_rect box = fz_make_rect(0, 0, w, h);
        const PdfObj obj(ctx,
                         call(ctx, [&] { return pdf_add_page(ctx, doc.get(), box, 0, res.get(), contents.get()); }));
        // pdf_add_page only creates the page object; this puts it in the page tree, with -1
        // meaning after the last page.
        call(ctx, [&] { pdf_insert_page(ctx, doc.get(), -1, obj.get()); });
    }
    pdf_write_options opts = pdf_default_write_options;
    call(ctx, [&] { pdf_parse_write_options(ctx, &opts, "compress,compress-images"); });
    const std::string p = path;
    call(ctx, [&] { pdf_save_document(ctx, doc.get(), p.c_str(), &opts); });
}

void write_png(const std::string& path, const GreyPage& page) {
    fz_context* ctx = mupdf::writing_context();
    const Pixmap pix = grey_pixmap(ctx, page);
    const std::string p = path;
    call(ctx, [&] { fz_save_pixmap_as_png(ctx, pix.get(), p.c_str()); });
}

// Each page is written as directory, two resolution fractions, then pixels, so every offset can be
// worked out before its bytes are appended. The first directory is at 8 and takes 2 + 12 * 12 + 4
// = 150 bytes, which puts the fractions at 158 and the pixels at 174.
void write_tiff(const std::string& path, const std::vector<GreyPage>& pages) {
    std::string out = "II*";
    out += '\0';
    put32(out, 8);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const GreyPage& page = pages[i];
        // Must equal the number of entry calls below, since the offsets are computed from it. TIFF
        // also wants the entries in ascending order of tag.
        constexpr unsigned ENTRIES = 12;
        const auto ifd = static_cast<std::uint32_t>(out.size());
        const std::uint32_t rationals = ifd + 2 + ENTRIES * 12 + 4;
        const std::uint32_t data = rationals + 16;
        const auto bytes = static_cast<std::uint32_t>(page.pixels.size());
        const std::uint32_t padded = bytes + (bytes & 1);  // the next directory starts on a word
        put16(out, ENTRIES);
        auto entry = [&](unsigned tag, unsigned type, std::uint32_t value) {
            put16(out, tag);
            put16(out, type);
            put32(out, 1);
            // Type 3 is a 16-bit value, which sits in the first half of the four-byte field. A
            // type 5 fraction does not fit there, so its entry holds an offset instead.
            if (type == 3) {
                put16(out, value);
                put16(out, 0);
            } else {
                put32(out, value);
            }
        };
        entry(256, 4, std::uint32_t(page.width));
        entry(257, 4, std::uint32_t(page.height));
        entry(258, 3, 8);
        entry(259, 3, 1);  // no compression
        entry(262, 3, 1);  // black is zero
        entry(273, 4, data);
        entry(277, 3, 1);
        entry(278, 4, std::uint32_t(page.height));
        entry(279, 4, bytes);
        entry(282, 5, rationals);
        entry(283, 5, rationals + 8);
        entry(296, 3, 2);  // inches
        // Offset of the next page's directory; 0 ends the chain.
        put32(out, i + 1 < pages.size() ? data + padded : 0);
        for (int r = 0; r < 2; ++r) {
            put32(out, std::uint32_t(page.dpi));
            put32(out, 1);
        }
        out.append(reinterpret_cast<const char*>(page.pixels.data()), page.pixels.size());
        if (padded != bytes) out += '\0';
    }
    // The path is UTF-8: on Windows a narrow one would go through the ANSI code page.
    std::ofstream f(fs_path(path), std::ios::binary);
    f.write(out.data(), std::streamsize(out.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace lumerith::testing
