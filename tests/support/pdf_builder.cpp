/*
 * Makes PDF fixtures in two separate ways. write_pdf goes through MuPDF: it builds one shared
 * resource dictionary, adds the pages, attaches notes, breaks pages and saves, in that order,
 * since notes can be put only on pages that still load. raw_pdf works without MuPDF: it joins
 * object bodies, records where each one starts and writes the cross-reference section from those
 * offsets. MuPDF raises errors with longjmp, which skips C++ destructors, so the lambdas given to
 * `call` create no objects that need one; strings and handles live outside them.
 */
#include "support/pdf_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "mupdf/mupdf.h"
#include "text/text.h"

namespace lumerith::testing {

namespace {
using mupdf::call;

// Handles for the objects that only fixtures create.
using PdfDocument = mupdf::Handle<pdf_document, pdf_drop_document>;
using PdfObject = mupdf::Handle<pdf_obj, pdf_drop_obj>;
using PdfAnnot = mupdf::Handle<pdf_annot, pdf_drop_annot>;
using Font = mupdf::Handle<fz_font, fz_drop_font>;

// These names must equal the keys that make_resources puts in the Font dictionary; Jp is there
// only if some line uses the Japanese font.
const char* font_resource(PdfFont font) {
    switch (font) {
        case PdfFont::helvetica: return "Helv";
        case PdfFont::helvetica_ligatures: return "Lig";
        case PdfFont::japanese: return "Jp";
    }
    return "Helv";
}

// The text as a PDF hex string in the font's encoding: one byte per character
// for the simple fonts, UTF-16BE for the Japanese font (UniJIS-UTF16-H).
std::string encode(const std::string& utf8, PdfFont font) {
    std::string bytes;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t cp = next_code_point(utf8, pos);
        if (font == PdfFont::japanese) {
            auto unit = [&](unsigned u) {
                bytes.push_back(static_cast<char>(u >> 8));
                bytes.push_back(static_cast<char>(u & 0xFF));
            };
            // UTF-16 needs a surrogate pair here: U+20BB7 less 0x10000 is 0x10BB7, whose upper
            // bits give 0xD842 and lower ten bits 0xDFB7.
            if (cp >= 0x10000) {
                unit(0xD800 + ((cp - 0x10000) >> 10));
                unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                unit(cp);
            }
            continue;
        }
        int b = -1;
        // These two codes must match the Differences array in make_resources. Windows-1252 has
        // neither ligature, so in the plain font both end as '?'.
        if (font == PdfFont::helvetica_ligatures && cp == 0xFB01)
            b = 0xAE;
        else if (font == PdfFont::helvetica_ligatures && cp == 0xFB02)
            b = 0xAF;
        else
            b = fz_windows_1252_from_unicode(static_cast<int>(cp));
        bytes.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    std::string hex = "<";
    char two[3];
    // Unsigned, so that 0xAE prints as AE; a sign-extended char would print FFFFFFAE and be cut by
    // the three-byte buffer.
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02X", c);
        hex += two;
    }
    return hex + ">";
}

std::string page_content(const PdfPage& page) {
    std::string out;
    float next_y = page.height - 72;
    char head[128];
    for (const PdfLine& line : page.lines) {
        const float y = line.y.value_or(next_y);
        // An explicit y moves the lines after it too: on an 842-point page, 12-point lines fall at
        // 770 and 752, but a line set at 400 puts the next at 382.
        next_y = y - line.size * 1.5f;
        // Each line is its own BT/ET block, which resets the text position, so Td takes page
        // coordinates and not a step from the line before. The text stays out of the fixed buffer
        // because its length has no bound.
        std::snprintf(head, sizeof head, "BT /%s %g Tf %g %g Td ", font_resource(line.font), line.size, line.x, y);
        out += head + encode(line.text, line.font) + " Tj ET\n";
    }
    return out;
}

// The resources that every page shares: the three fonts (the Japanese one only
// when some line uses it, so other fixtures never depend on CJK support).
PdfObject make_resources(fz_context* ctx, pdf_document* doc, bool japanese) {
    const Font helv_font(ctx, call(ctx, [&] { return fz_new_base14_font(ctx, "Helvetica"); }));
    const PdfObject helv(
        ctx, call(ctx, [&] { return pdf_add_simple_font(ctx, doc, helv_font.get(), PDF_SIMPLE_ENCODING_LATIN); }));

    // Helvetica's own glyph set has fi and fl; the encoding puts them at 0xAE/0xAF.
    const PdfObject lig_dict(ctx, call(ctx, [&] { return pdf_new_dict(ctx, doc, 4); }));
    call(ctx, [&] {
        pdf_obj* f = lig_dict.get();
        pdf_dict_put(ctx, f, PDF_NAME(Type), PDF_NAME(Font));
        pdf_dict_put(ctx, f, PDF_NAME(Subtype), PDF_NAME(Type1));
        pdf_dict_put_name(ctx, f, PDF_NAME(BaseFont), "Helvetica");
        pdf_obj* enc = pdf_dict_put_dict(ctx, f, PDF_NAME(Encoding), 2);
        pdf_dict_put(ctx, enc, PDF_NAME(BaseEncoding), PDF_NAME(WinAnsiEncoding));
        // A Differences array gives a start code and then names for consecutive codes: 0xAE
        // becomes fi and 0xAF fl, while the rest stays WinAnsi.
        pdf_obj* diffs = pdf_dict_put_array(ctx, enc, PDF_NAME(Differences), 3);
        pdf_array_push_int(ctx, diffs, 0xAE);
        pdf_array_push_name(ctx, diffs, "fi");
        pdf_array_push_name(ctx, diffs, "fl");
    });
    const PdfObject lig(ctx, call(ctx, [&] { return pdf_add_object(ctx, doc, lig_dict.get()); }));

    // Both stay empty without Japanese text, and the test of `jp` below then leaves out the Jp
    // entry.
    Font jp_font;
    PdfObject jp;
    if (japanese) {
        jp_font = Font(ctx, call(ctx, [&] { return fz_new_cjk_font(ctx, FZ_ADOBE_JAPAN); }));
        jp = PdfObject(ctx, call(ctx, [&] { return pdf_add_cjk_font(ctx, doc, jp_font.get(), FZ_ADOBE_JAPAN, 0, 0); }));
    }

    PdfObject res(ctx, call(ctx, [&] { return pdf_new_dict(ctx, doc, 1); }));
    call(ctx, [&] {
        pdf_obj* fonts = pdf_dict_put_dict(ctx, res.get(), PDF_NAME(Font), 3);
        pdf_dict_puts(ctx, fonts, "Helv", helv.get());
        pdf_dict_puts(ctx, fonts, "Lig", lig.get());
        if (jp) pdf_dict_puts(ctx, fonts, "Jp", jp.get());
    });
    return PdfObject(ctx, call(ctx, [&] { return pdf_add_object(ctx, doc, res.get()); }));
}

void add_notes(fz_context* ctx, pdf_document* doc, int index, const std::vector<PdfNote>& notes) {
    pdf_page* page = call(ctx, [&] { return pdf_load_page(ctx, doc, index); });
    // Owns the loaded page; declared before the annotations, so it is released after them.
    const mupdf::Page owner(ctx, &page->super);
    float y = 20;
    for (const PdfNote& note : notes) {
        const PdfAnnot annot(ctx, call(ctx, [&] { return pdf_create_annot(ctx, page, PDF_ANNOT_TEXT); }));
        const char* contents = note.contents.c_str();
        const char* author = note.author.c_str();
        const char* subject = note.subject.c_str();
        // MuPDF's page space has its origin at the top left: the first icon spans y 20 to 38, the
        // second 50 to 68.
        const fz_rect rect = fz_make_rect(20, y, 38, y + 18);
        y += 30;
        call(ctx, [&] {
            pdf_annot* a = annot.get();
            pdf_set_annot_rect(ctx, a, rect);
            if (*contents) pdf_set_annot_contents(ctx, a, contents);
            if (*author) pdf_set_annot_author(ctx, a, author);
            // The subject goes straight into the annotation's dictionary, which takes over the new
            // string. Empty fields are skipped, so no empty entries are set.
            if (*subject) pdf_dict_puts_drop(ctx, pdf_annot_obj(ctx, a), "Subj", pdf_new_text_string(ctx, subject));
            pdf_update_annot(ctx, a);
        });
    }
}

// Turns the page object at `index` of the (flat) page tree into an empty page
// node that still claims one page: the page count stays, loading that page fails.
void break_page(fz_context* ctx, pdf_document* doc, int index) {
    call(ctx, [&] {
        pdf_obj* kids = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages/Kids");
        pdf_obj* node = pdf_array_get(ctx, kids, index);
        pdf_dict_put(ctx, node, PDF_NAME(Type), PDF_NAME(Pages));
        pdf_dict_put_array(ctx, node, PDF_NAME(Kids), 0);
        pdf_dict_put_int(ctx, node, PDF_NAME(Count), 1);
    });
}
}  // namespace

void write_pdf(const std::string& path, const std::vector<PdfPage>& pages, const PdfOptions& options) {
    fz_context* ctx = mupdf::reading_context();
    const PdfDocument doc(ctx, call(ctx, [&] { return pdf_create_document(ctx); }));
    pdf_document* d = doc.get();

    // Must be known before the first page is added, because all pages share the one resource
    // dictionary.
    bool japanese = false;
    for (const PdfPage& page : pages)
        for (const PdfLine& line : page.lines) japanese |= line.font == PdfFont::japanese;
    const PdfObject resources = make_resources(ctx, d, japanese);

    for (const PdfPage& page : pages) {
        const std::string content = page_content(page);
        const mupdf::Buffer buf(ctx, call(ctx, [&] {
                                    return fz_new_buffer_from_copied_data(
                                        ctx, reinterpret_cast<const unsigned char*>(content.data()), content.size());
                                }));
        const fz_rect box = fz_make_rect(0, 0, page.width, page.height);
        const PdfObject obj(ctx, call(ctx, [&] { return pdf_add_page(ctx, d, box, 0, resources.get(), buf.get()); }));
        // -1 appends, so a page's index in the document is its index in `pages`, on which the two
        // loops below rely.
        call(ctx, [&] { pdf_insert_page(ctx, d, -1, obj.get()); });
    }
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (!pages[i].notes.empty()) add_notes(ctx, d, static_cast<int>(i), pages[i].notes);
    // Runs after all notes are in place: add_notes could not load a page already broken, so this
    // order lets a page have notes and be broken.
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (pages[i].broken) break_page(ctx, d, static_cast<int>(i));

    pdf_write_options opts = pdf_default_write_options;
    if (!options.user_password.empty()) {
        opts.do_encrypt = PDF_ENCRYPT_AES_128;
        opts.permissions = -1;
        std::snprintf(opts.upwd_utf8, sizeof opts.upwd_utf8, "%s", options.user_password.c_str());
        // For the user password abc the owner password is abc-owner; snprintf cuts both to the
        // size of MuPDF's fixed fields.
        std::snprintf(opts.opwd_utf8, sizeof opts.opwd_utf8, "%s-owner", options.user_password.c_str());
    }
    const char* p = path.c_str();
    call(ctx, [&] { pdf_save_document(ctx, d, p, &opts); });
}

std::string raw_pdf(const std::vector<RawObject>& objects, const std::vector<CompressedEntry>& compressed) {
    std::string out = "%PDF-1.7\n";
    int highest = 0;
    std::vector<std::pair<int, std::size_t>> offsets;
    for (const RawObject& o : objects) {
        // Taken before the object is appended, so it points at the object's number; the first
        // object lies at 9, the length of the header line.
        offsets.emplace_back(o.number, out.size());
        out += std::to_string(o.number) + " 0 obj\n" + o.body + "\nendobj\n";
        highest = std::max(highest, o.number);
    }
    for (const CompressedEntry& c : compressed) highest = std::max(highest, c.number);
    const std::size_t xref = out.size();
    if (compressed.empty()) {
        out += "xref\n0 " + std::to_string(highest + 1) + "\n0000000000 65535 f \n";
        char line[24];
        for (int n = 1; n <= highest; ++n) {
            // 0 can mark a missing object because the header occupies that offset. Objects 1 and 3
            // leave 2 as a free entry; for a repeated number the last body wins.
            std::size_t at = 0;
            for (const auto& [number, offset] : offsets)
                if (number == n) at = offset;
            // The PDF format requires entries of exactly 20 bytes, the space before the line feed
            // included.
            std::snprintf(line, sizeof line, "%010zu 00000 %c \n", at, at ? 'n' : 'f');
            out += line;
        }
        out += "trailer\n<< /Size " + std::to_string(highest + 1) + " /Root 1 0 R >>\nstartxref\n" +
               std::to_string(xref) + "\n%%EOF\n";
        return out;
    }
    // A cross-reference stream (the stream itself is the next object): fields of
    // 1, 4 and 2 bytes, type 1 for objects in the file, 2 for objects kept in
    // an object stream.
    const int self = highest + 1;
    std::string rows;
    // Writes seven bytes, big-endian: row(1, 9, 0) gives 01, then 00 00 00 09, then 00 00. The
    // second field is an offset or an object stream's number, the third a generation or an index.
    auto row = [&](int type, std::size_t a, int b) {
        rows += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>((a >> shift) & 0xFF);
        rows += static_cast<char>((b >> 8) & 0xFF);
        rows += static_cast<char>(b & 0xFF);
    };
    for (int n = 0; n <= self; ++n) {
        bool done = n == 0;
        if (n == 0) row(0, 0, 0xFFFF);
        // Compressed entries go first: a number that also has a body in `objects` is still listed
        // as lying in its stream. Here the first entry for a repeated number wins.
        for (const CompressedEntry& c : compressed)
            if (!done && c.number == n) {
                row(2, static_cast<std::size_t>(c.stream), c.index);
                done = true;
            }
        for (const auto& [number, offset] : offsets)
            if (!done && number == n) {
                row(1, offset, 0);
                done = true;
            }
        if (!done && n == self) {
            row(1, xref, 0);
            done = true;
        }
        if (!done) row(0, 0, 0);
    }
    // No filter, so the rows go in as they are: if the highest number is 3, self is 4 and five
    // rows make a Length of 35.
    out += std::to_string(self) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(self + 1) +
           " /W [1 4 2] /Root 1 0 R /Length " + std::to_string(rows.size()) + " >>\nstream\n" + rows +
           "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

PdfPage text_page(const std::vector<std::string>& lines, std::vector<PdfNote> notes) {
    PdfPage page;
    // y stays unset, so page_content stacks the lines from the top margin.
    for (const std::string& line : lines) page.lines.push_back({.text = line});
    page.notes = std::move(notes);
    return page;
}

}  // namespace lumerith::testing
