/*
 * Draws a watermark or the pages of a template over the pages of a PDF by adding objects to the
 * opened document and saving it as a new file. Both stamping functions take the same path: check
 * the settings, refuse an output that is one of the sources, open, then for each page compute a
 * matrix from display space back to page space, register the drawn object in the page's resources
 * and append the drawing to its contents. stamp_pdf chooses the output name and, for the combined
 * kind, chains the two through an intermediate file.
 */
#include "overlay/stamp.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <stdexcept>

#include "mupdf/mupdf.h"
#include "overlay/overlay_check.h"
#include "platform/paths.h"
#include "platform/replace_file.h"
#include "text/text.h"

namespace lumerith {

namespace {

using mupdf::Buffer;
using mupdf::call;
using mupdf::PdfObject;

// Writing over a file that the stamp is made from would destroy it (MuPDF
// removes the target before it writes), so such an output is a failure.
void refuse_overwriting(const std::string& output, std::initializer_list<const std::string*> sources) {
    // An output that does not exist yet cannot be one of the sources, and the comparison below
    // needs files that exist.
    if (!file_exists(output)) return;
    std::error_code ec;
    for (const std::string* source : sources) {
        // The file system is asked whether both paths lead to one file, so another spelling of the
        // path or a link to the source is caught as well.
        if (std::filesystem::equivalent(fs_path(output), fs_path(*source), ec)) {
            throw std::runtime_error("the output would replace the file it is made from: " + output);
        }
    }
}

// A number as a PDF content stream writes it: plain decimal, no exponent,
// whatever the process's locale.
std::string num(double v) {
    // Infinity and NaN have no written form in a content stream.
    if (!std::isfinite(v)) v = 0;
    // The largest double has 309 digits before the point; with a sign, the point and six decimals
    // that makes 317 characters, so the conversion fits.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    std::string s(buf, res.ptr);
    // Trailing zeros go first, then a bare point: 12.500000 becomes 12.5, and 3.000000 becomes 3.
    // by the loop and 3 by the test after it.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A tiny negative value such as -0.0000001 rounds to -0.000000 and is trimmed to -0.
    return s == "-0" ? "0" : s;
}

// The order a b c d e f is the operand order of both cm and Tm, so the text can stand directly
// before either operator.
std::string matrix_text(const fz_matrix& m) {
    return num(m.a) + " " + num(m.b) + " " + num(m.c) + " " + num(m.d) + " " + num(m.e) + " " + num(m.f);
}

// A PDF literal string in WinAnsi, the encoding of the standard Helvetica
// as MuPDF adds it; characters it cannot hold become '?'.
std::string winansi_literal(std::string_view utf8) {
    std::string out = "(";
    // next_code_point moves pos past the character it reads, which is why the loop has no step of
    // its own.
    for (std::size_t pos = 0; pos < utf8.size();) {
        int b = fz_windows_1252_from_unicode(static_cast<int>(next_code_point(utf8, pos)));
        if (b < 0) b = '?';
        // A bare parenthesis could end or unbalance the literal and a bare backslash would start
        // an escape.
        if (b == '(' || b == ')' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b < 32 || b > 126) {
            // Three octal digits are written even for small values, so that a digit following in
            // the text is not read as part of the escape. Example: é is 233, which gives 3, 5 and
            // 1, written \351.
            const char octal[] = {'\\', static_cast<char>('0' + ((b >> 6) & 7)),
                                  static_cast<char>('0' + ((b >> 3) & 7)), static_cast<char>('0' + (b & 7))};
            out.append(octal, 4);
        } else {
            out += static_cast<char>(b);
        }
    }
    return out + ")";
}

// NaN is handled first because its comparisons are all false and std::clamp would hand it back
// unchanged.
double clamp_pct(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 100.0); }

Buffer copied_buffer(fz_context* ctx, std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    return Buffer(ctx, call(ctx, [&] { return fz_new_buffer_from_copied_data(ctx, data, size); }));
}

// Returns a reference to a new stream object of the document. One reference may stand in the
// contents of many pages, as the shared "q" stream does.
PdfObject add_stream(fz_context* ctx, pdf_document* doc, std::string_view bytes) {
    const Buffer buf = copied_buffer(ctx, bytes);
    return PdfObject(ctx, call(ctx, [&] { return pdf_add_stream(ctx, doc, buf.get(), nullptr, 0); }));
}

// A page as displayed: its rectangle (origin top left, y down, rotation
// applied) and the way back from display space to the page's own space.
struct PageGeometry {
    pdf_obj* obj = nullptr;  // borrowed from the document
    fz_rect box{};           // media box within the crop box, page space
    fz_matrix ctm{};         // page space to display space
    fz_rect display{};
    fz_matrix inverse{};
};

// The display rectangle is the page box sent through ctm, so a 595 x 842 page rotated by 90
// degrees displays as 842 x 595. Callers place things in that rectangle and multiply by the
// inverse last, which keeps them upright as the reader sees the page.
PageGeometry page_geometry(fz_context* ctx, pdf_document* doc, int index) {
    PageGeometry g;
    g.obj = call(ctx, [&] { return pdf_lookup_page_obj(ctx, doc, index); });
    call(ctx, [&] { pdf_page_obj_transform(ctx, g.obj, &g.box, &g.ctm); });
    g.display = fz_transform_rect(g.box, g.ctm);
    g.inverse = fz_invert_matrix(g.ctm);
    return g;
}

// Puts `ref` into the page's resources under `kind` (XObject, Font) with a
// name that nothing on the page uses yet, and returns the name.
std::string add_resource(fz_context* ctx, pdf_obj* page, pdf_obj* kind, const char* prefix, pdf_obj* ref) {
    // Resources may be inherited from the page tree; the page gets its own.
    call(ctx, [&] { pdf_flatten_inheritable_page_items(ctx, page); });
    // This dictionary and the one below are borrowed from the page, so neither is dropped here. An
    // absent entry, or one that is not a dictionary, is replaced by an empty dictionary.
    pdf_obj* res = call(ctx, [&] {
        pdf_obj* r = pdf_dict_get(ctx, page, PDF_NAME(Resources));
        if (!pdf_is_dict(ctx, r)) r = pdf_dict_put_dict(ctx, page, PDF_NAME(Resources), 2);
        return r;
    });
    pdf_obj* sub = call(ctx, [&] {
        pdf_obj* d = pdf_dict_get(ctx, res, kind);
        if (!pdf_is_dict(ctx, d)) d = pdf_dict_put_dict(ctx, res, kind, 2);
        return d;
    });
    // Counts up to the first free name. A page that already has LmWm0, from an earlier stamping or
    // because it shares its resources with a page done before, gets LmWm1, and the existing entry
    // keeps its meaning.
    for (int n = 0;; ++n) {
        const std::string name = prefix + std::to_string(n);
        const char* cname = name.c_str();
        if (!call(ctx, [&] { return pdf_dict_gets(ctx, sub, cname); })) {
            call(ctx, [&] { pdf_dict_puts(ctx, sub, cname, ref); });
            return name;
        }
    }
}

// Contents := [ "q", the old contents..., "Q" + `overlay` ]. The old content
// is wrapped in q/Q so that a transformation it leaves behind cannot move or
// scale what is drawn over it.
void draw_over_content(fz_context* ctx, pdf_document* doc, pdf_obj* page, pdf_obj* open_ref,
                       const std::string& overlay) {
    // The newlines keep Q a separate token between the end of the old content and the start of the
    // drawing.
    const PdfObject tail = add_stream(ctx, doc, "\nQ\n" + overlay);
    const PdfObject list(ctx, call(ctx, [&] { return pdf_new_array(ctx, doc, 4); }));
    // The page's Contents is replaced last: old is only borrowed from the page, so the new list
    // must hold its streams before the page lets go of it.
    call(ctx, [&] {
        pdf_obj* old = pdf_dict_get(ctx, page, PDF_NAME(Contents));
        pdf_array_push(ctx, list.get(), open_ref);
        // The parts are pushed one by one because Contents must be a flat array of streams. A page
        // without any content ends up with just the opening and closing streams.
        if (pdf_is_array(ctx, old)) {
            const int n = pdf_array_len(ctx, old);
            for (int k = 0; k < n; ++k) pdf_array_push(ctx, list.get(), pdf_array_get(ctx, old, k));
        } else if (old) {
            pdf_array_push(ctx, list.get(), old);
        }
        pdf_array_push(ctx, list.get(), tail.get());
        pdf_dict_put(ctx, page, PDF_NAME(Contents), list.get());
    });
}

// Saves a complete new file with the default options through a temporary
// file beside `output`, which replaces `output` only once it is whole.
void save_pdf(fz_context* ctx, pdf_document* doc, const std::string& output) {
    ReplacementFile file(output);
    const char* path = file.path().c_str();
    call(ctx, [&] { pdf_save_document(ctx, doc, path, &pdf_default_write_options); });
    // Reached only when the save succeeded; an exception from it skips the replacement.
    file.commit();
}

PdfObject add_png_image(fz_context* ctx, pdf_document* doc, const std::string& png) {
    const Buffer bytes = copied_buffer(ctx, png);
    const mupdf::Image image(ctx, call(ctx, [&] { return fz_new_image_from_buffer(ctx, bytes.get()); }));
    // The alpha channel becomes the image's soft mask.
    return PdfObject(ctx, call(ctx, [&] { return pdf_add_image(ctx, doc, image.get()); }));
}

// The Latin encoding chosen here and the bytes written by winansi_literal belong together;
// changing one alone would show wrong characters.
PdfObject add_helvetica(fz_context* ctx, pdf_document* doc) {
    const mupdf::Font font(ctx, call(ctx, [&] { return fz_new_base14_font(ctx, "Helvetica"); }));
    return PdfObject(ctx,
                     call(ctx, [&] { return pdf_add_simple_font(ctx, doc, font.get(), PDF_SIMPLE_ENCODING_LATIN); }));
}

// The whole of a template page as a form XObject of the content document.
PdfObject template_form(fz_context* ctx, pdf_document* content, pdf_graft_map* map, const PageGeometry& page) {
    // A page may split its content over several streams but a form has exactly one, so the parts
    // are decoded and joined here.
    const Buffer stream(ctx, call(ctx, [&] { return fz_new_buffer(ctx, 1024); }));
    pdf_obj* contents = call(ctx, [&] { return pdf_dict_get(ctx, page.obj, PDF_NAME(Contents)); });
    const bool is_list = call(ctx, [&] { return pdf_is_array(ctx, contents); });
    const int parts = is_list ? call(ctx, [&] { return pdf_array_len(ctx, contents); }) : (contents ? 1 : 0);
    for (int k = 0; k < parts; ++k) {
        pdf_obj* part = is_list ? call(ctx, [&] { return pdf_array_get(ctx, contents, k); }) : contents;
        // Entries that are not streams have nothing to load and are passed over.
        if (!call(ctx, [&] { return pdf_is_stream(ctx, part); })) continue;
        const Buffer decoded(ctx, call(ctx, [&] { return pdf_load_stream(ctx, part); }));
        call(ctx, [&] {
            fz_append_buffer(ctx, stream.get(), decoded.get());
            // Separates the parts: without it, one ending in 1 and the next starting with 0 would
            // read as 10.
            fz_append_byte(ctx, stream.get(), '\n');
        });
    }
    // The resources may sit on a parent in the page tree, hence the inheriting lookup. They belong
    // to the template document and have to be copied into the content document; the map remembers
    // what was copied, so a font used by several template pages is copied once.
    pdf_obj* own_res = call(ctx, [&] { return pdf_dict_get_inheritable(ctx, page.obj, PDF_NAME(Resources)); });
    const PdfObject res(ctx, own_res ? call(ctx, [&] { return pdf_graft_mapped_object(ctx, map, own_res); })
                                     : call(ctx, [&] { return pdf_new_dict(ctx, content, 1); }));
    // The box is the template page's visible area in its own page space, and the form clips to it.
    // The form's matrix stays identity because the caller puts the whole placement into the cm
    // before Do.
    PdfObject form(
        ctx, call(ctx, [&] { return pdf_new_xobject(ctx, content, page.box, fz_identity, res.get(), stream.get()); }));
    // A transparency group makes the page draw as it does on its own.
    pdf_obj* group = call(ctx, [&] { return pdf_dict_get(ctx, page.obj, PDF_NAME(Group)); });
    if (group) {
        const PdfObject grafted(ctx, call(ctx, [&] { return pdf_graft_mapped_object(ctx, map, group); }));
        call(ctx, [&] { pdf_dict_put(ctx, form.get(), PDF_NAME(Group), grafted.get()); });
    }
    return form;
}

void remove_if_present(const std::string& path) noexcept {
    // The error is dropped on purpose: this runs inside a catch block, where a second failure must
    // not hide the first.
    std::error_code ec;
    if (file_exists(path)) std::filesystem::remove(fs_path(path), ec);
}

}  // namespace

std::string overlay_output_path(std::string_view input_path, std::string_view suffix) {
    const std::string_view name = base_name(input_path);
    // Keeps its trailing separator, so the pieces can simply be appended.
    const std::string_view folder = input_path.substr(0, input_path.size() - name.size());
    std::size_t first = 0;
    while (first < name.size() && name[first] == '.') ++first;
    const std::size_t dot = name.rfind('.');
    // A last dot among the leading dots starts no extension. With the suffix wm, a.b.pdf becomes
    // a.b_wm.pdf, while for .pdf first is 1 and dot is 0, so the whole name is the stem and the
    // result is .pdf_wm.pdf.
    const std::string_view stem = (dot == std::string_view::npos || dot < first) ? name : name.substr(0, dot);
    std::string out(folder);
    out.append(stem).append("_").append(suffix).append(".pdf");
    return out;
}

void apply_watermark_to_pdf(const std::string& input_path, const std::string& output_path,
                            const WatermarkOptions& options, const SystemFonts& fonts) {
    // Before the image is drawn: there is nothing to draw.
    throw_if_refused(check_watermark(options), {});
    const int size = options.fontsize == 0 ? DEFAULT_WATERMARK_SIZE : options.fontsize;
    std::optional<WatermarkImage> image;
    try {
        image = create_watermark_image(options.text, options.font_family, size, WATERMARK_OPACITY, fonts);
    } catch (...) {
        // No image: the text goes on the pages in Helvetica instead.
        image.reset();
    }
    // A null image selects the Helvetica branch. The call stands outside the try, so a failure to
    // open, stamp or save reaches the caller instead of counting as a failed image.
    stamp_watermark(input_path, output_path, options, image ? &*image : nullptr);
}

void stamp_watermark(const std::string& input_path, const std::string& output_path, const WatermarkOptions& options,
                     const WatermarkImage* image) {
    // Checked here too, because this function can be called without apply_watermark_to_pdf.
    throw_if_refused(check_watermark(options), {});
    // Used by the Helvetica branch alone; an image already has its size in its pixels.
    const double size = options.fontsize == 0 ? DEFAULT_WATERMARK_SIZE : options.fontsize;
    const double x_pct = clamp_pct(options.pos_x_pct), y_pct = clamp_pct(options.pos_y_pct);
    refuse_overwriting(output_path, {&input_path});

    fz_context* ctx = mupdf::writing_context();
    // Declared before the handles of the objects added to it, so it is dropped after them.
    const mupdf::PdfDocument doc = mupdf::open_pdf(ctx, input_path);
    pdf_document* d = doc.get();
    const PdfObject open_ref = add_stream(ctx, d, "q\n");
    // One image (or font) object, shared by every page.
    const PdfObject resource = image ? add_png_image(ctx, d, image->png) : add_helvetica(ctx, d);
    const std::string literal = image ? std::string() : winansi_literal(options.text);

    const int pages = call(ctx, [&] { return pdf_count_pages(ctx, d); });
    for (int i = 0; i < pages; ++i) {
        const PageGeometry page = page_geometry(ctx, d, i);
        const fz_rect& r = page.display;
        // The percentages count from the top left of the displayed page: 50 and 50 on a 595 x 842
        // page give the point 297.5, 421.
        const double cx = r.x0 + (r.x1 - r.x0) * x_pct / 100.0;
        const double cy = r.y0 + (r.y1 - r.y0) * y_pct / 100.0;
        std::string overlay;
        if (image) {
            const double w = image->width, h = image->height;
            // Centres the image on the point: 200 x 40 pixels at 297.5, 421 give left 197.5 and
            // top 401. An image is drawn in a unit square whose y runs up, so the matrix below has
            // a negative height and starts from the bottom edge, 441.
            const double left = cx - w / 2, top = cy - h / 2;
            // The unit square of the image onto the rectangle, upright as displayed.
            const fz_matrix m = fz_concat(fz_make_matrix(static_cast<float>(w), 0, 0, static_cast<float>(-h),
                                                         static_cast<float>(left), static_cast<float>(top + h)),
                                          page.inverse);
            const std::string name = add_resource(ctx, page.obj, PDF_NAME(XObject), "LmWm", resource.get());
            overlay = "q " + matrix_text(m) + " cm /" + name + " Do Q\n";
        } else {
            // The -1 turns the glyphs over, since text space has y running up and display space
            // has it running down; without it the text would stand on its head.
            const fz_matrix tm =
                fz_concat(fz_make_matrix(1, 0, 0, -1, static_cast<float>(cx), static_cast<float>(cy)), page.inverse);
            const std::string name = add_resource(ctx, page.obj, PDF_NAME(Font), "LmHelv", resource.get());
            overlay =
                "q BT /" + name + " " + num(size) + " Tf 0 g " + matrix_text(tm) + " Tm " + literal + " Tj ET Q\n";
        }
        draw_over_content(ctx, d, page.obj, open_ref.get(), overlay);
    }
    // Until here the pages were changed in memory only, so a failure on one of them leaves no
    // partly stamped output.
    save_pdf(ctx, d, output_path);
}

void apply_template_overlay(const std::string& content_path, const std::string& output_path,
                            const TemplateOptions& options) {
    throw_if_refused(check_template(options), options.template_path);
    // The template is a source as well, so an output that falls on it is refused like one that
    // falls on the content.
    refuse_overwriting(output_path, {&content_path, &options.template_path});

    fz_context* ctx = mupdf::writing_context();
    const mupdf::PdfDocument templ = mupdf::open_pdf(ctx, options.template_path);
    const mupdf::PdfDocument content = mupdf::open_pdf(ctx, content_path);
    pdf_document* t = templ.get();
    pdf_document* c = content.get();
    // Content pages beyond the smaller count stay in the output without an overlay: with a
    // one-page template and three content pages, pages 2 and 3 are saved as they were. Surplus
    // template pages are not used.
    const int pages = std::min(call(ctx, [&] { return pdf_count_pages(ctx, t); }),
                               call(ctx, [&] { return pdf_count_pages(ctx, c); }));
    // One map serves all pages, so that objects shared between template pages are copied only
    // once.
    const mupdf::GraftMap map(ctx, call(ctx, [&] { return pdf_new_graft_map(ctx, c); }));
    const PdfObject open_ref = add_stream(ctx, c, "q\n");
    for (int i = 0; i < pages; ++i) {
        const PageGeometry source = page_geometry(ctx, t, i);
        const PageGeometry target = page_geometry(ctx, c, i);
        const fz_rect& sd = source.display;
        const double sw = sd.x1 - sd.x0, sh = sd.y1 - sd.y0;
        // The scale divides by both sides, so they must be positive; the negated form of the test
        // also catches NaN.
        if (!(sw > 0 && sh > 0)) throw std::runtime_error("template page " + std::to_string(i + 1) + " has no area");
        // The offsets move the target rectangle in display space, so right and down hold on
        // rotated pages too, and they do not affect the scale.
        const double x0 = target.display.x0 + options.offset_x, y0 = target.display.y0 + options.offset_y;
        const double tw = target.display.x1 - target.display.x0, th = target.display.y1 - target.display.y0;
        // The smaller ratio lets both sides fit. A 400 x 400 template on a 600 x 800 page has
        // ratios 1.5 and 2, so it is drawn at 600 x 600 with left 0 and top 100; an offset_y of 10
        // makes the top 110.
        const double s = std::min(tw / sw, th / sh);
        const double left = x0 + (tw - sw * s) / 2, top = y0 + (th - sh * s) / 2;

        const PdfObject form = template_form(ctx, c, map.get(), source);
        const std::string name = add_resource(ctx, target.obj, PDF_NAME(XObject), "LmTpl", form.get());
        // Template page space -> its display -> scaled into the target
        // rectangle -> the content page's own space.
        fz_matrix m = fz_concat(source.ctm, fz_translate(-sd.x0, -sd.y0));
        // fz_concat applies its left matrix first, so the steps run in the order written. The
        // shift to the origin has to come before the scaling, or the scale would multiply the
        // template's origin as well.
        m = fz_concat(m, fz_scale(static_cast<float>(s), static_cast<float>(s)));
        m = fz_concat(m, fz_translate(static_cast<float>(left), static_cast<float>(top)));
        m = fz_concat(m, target.inverse);
        draw_over_content(ctx, c, target.obj, open_ref.get(), "q " + matrix_text(m) + " cm /" + name + " Do Q\n");
    }
    save_pdf(ctx, c, output_path);
}

std::string_view output_suffix(OverlayKind kind) {
    switch (kind) {
        case OverlayKind::watermark: return "wm";
        case OverlayKind::template_overlay: return "tpl";
        case OverlayKind::watermark_and_template: return "wm_tpl";
    }
    // Reached only by a value outside the enumeration.
    return "wm";
}

std::string stamp_pdf(const std::string& source, OverlayKind kind, const WatermarkOptions& watermark,
                      const TemplateOptions& overlay, const SystemFonts& fonts) {
    const std::string output = overlay_output_path(source, output_suffix(kind));
    switch (kind) {
        case OverlayKind::watermark: apply_watermark_to_pdf(source, output, watermark, fonts); break;
        case OverlayKind::template_overlay: apply_template_overlay(source, output, overlay); break;
        case OverlayKind::watermark_and_template: {
            // For a.pdf the steps are a.pdf to a_wm_tmp.pdf to a_wm_tpl.pdf, so the template is
            // drawn over the watermark.
            const std::string intermediate = overlay_output_path(source, INTERMEDIATE_SUFFIX);
            try {
                apply_watermark_to_pdf(source, intermediate, watermark, fonts);
                apply_template_overlay(intermediate, output, overlay);
            } catch (...) {
                // The stamping calls have unwound by now and released their documents, which
                // matters because Windows can refuse to remove a file that is still open.
                remove_if_present(intermediate);
                throw;
            }
            remove_if_present(intermediate);
            break;
        }
    }
    return output;
}

}  // namespace lumerith
