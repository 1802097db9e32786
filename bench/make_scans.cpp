// Writes the scanned pages of the OCR benchmark: A4 pages of known Japanese
// and English business text, drawn with the Noto CJK fonts through MuPDF,
// rasterised to 8-bit grey (300 dpi unless told) and saved as image-only PDFs (no text
// layer). "clean" pages are the raster as drawn; "noisy" pages are drawn
// 1.5 degrees askew, softened, on an uneven paper tone, with grain, specks and
// dust, as a worn office scanner gives them. The text of every page goes
// into truth/, so that what was recognised can be scored character by
// character. The same seed gives the same files.
//
//   make_scans OUT_DIR [--pages N] [--per-file K] [--seed S] [--dpi D] [--png]
//
// OUT_DIR gets pdf/clean/ and pdf/noisy/ (N pages each, K pages to a file; 12
// and 3 by default; rasterised at D dpi, 300 by default), truth/<group>/<file>.p<page>.txt (kept apart from the
// searched folder pdf/) and, with --png, the same pages as images in
// png/<group>/ (for a look, or for another OCR program).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "mupdf/mupdf.h"

namespace {

namespace fs = std::filesystem;
using lumerith::mupdf::call;
using Pixmap = lumerith::mupdf::Handle<fz_pixmap, fz_drop_pixmap>;
// fz_drop_text takes a const pointer, unlike the other drop functions used here; this wrapper
// gives it the non-const form that goes with the handle's fz_text type.
void drop_text(fz_context* ctx, fz_text* text) { fz_drop_text(ctx, text); }
using TextObject = lumerith::mupdf::Handle<fz_text, drop_text>;
using Device = lumerith::mupdf::Handle<fz_device, fz_drop_device>;
using lumerith::mupdf::Buffer;
using lumerith::mupdf::Font;
using lumerith::mupdf::Image;
using lumerith::mupdf::PdfDocument;
using lumerith::mupdf::PdfObject;

// In points, 72 to the inch. The margins leave 595 - 128 = 467 points for a line of text.
constexpr float PAGE_W = 595, PAGE_H = 842, MARGIN = 64;
const char* const SANS = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const char* const SERIF = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";

// Makes up the page text from fixed phrases. Its generator also drives wear(), and one object
// serves both groups, so the noisy pages carry other text than the clean ones.
class Text {
public:
    explicit Text(unsigned seed) : rng_(seed) {}

    // Takes the array by reference so that its length N is deduced and the index stays in range.
    template <std::size_t N>
    const char* pick(const char* const (&words)[N]) {
        return words[rng_() % N];
    }
    // Both ends are included, and hi must not be below lo.
    int number(int lo, int hi) { return lo + static_cast<int>(rng_() % static_cast<unsigned>(hi - lo + 1)); }

    std::string heading() { return std::string(pick(ITEMS)) + "のご案内"; }

    // One sentence of office prose: Japanese mostly, English in one of four.
    std::string sentence() {
        // These are drawn for every sentence, whether the chosen pattern uses them or not.
        // Dropping one that looks idle would shift all text after it.
        const std::string dept = pick(DEPTS), item = pick(ITEMS), date = pick(DATES), person = pick(PEOPLE);
        const std::string num = std::to_string(number(1000, 99999));
        // From 12,000 to 9,800,900, always in whole hundreds.
        const std::string amount = with_commas(number(12, 9800) * 1000 + number(0, 9) * 100);
        // The English sentences end in a space, which separates them from the next one and gives
        // wrap() a place to break. The Japanese ones end in 。 and need none.
        if (rng_() % 4 == 0) {
            const std::string eitem = pick(EITEMS), edate = pick(EDATES);
            switch (rng_() % 4) {
                case 0: return "Please send the revised " + eitem + " to the " + pick(EDEPTS) + " by " + edate + ". ";
                case 1: return "Invoice No. " + num + " totals " + amount + " yen including tax. ";
                case 2:
                    // pick() returns plain pointers, which + cannot join; starting from a
                    // std::string makes the chain work.
                    return std::string("The meeting with ") + pick(ECOMPANIES) + " is set for " + edate + " at " +
                           std::to_string(number(9, 17)) + ":" + (rng_() % 2 ? "30" : "00") + ". ";
                default: return "Contact " + std::string(pick(EPEOPLE)) + " for details of order " + num + ". ";
            }
        }
        switch (rng_() % 7) {
            case 0: return dept + "の" + item + "について、" + date + "までに" + pick(ACTIONS) + "をお願いします。";
            case 1: return item + "の金額は" + amount + "円（税込）です。";
            case 2: return person + "様より" + item + "の件でご連絡がありました。";
            case 3:
                return "次回の打ち合わせは" + date + "の" + std::to_string(number(9, 17)) + "時から" + pick(PLACES) +
                       "で行います。";
            case 4: return "本件に関するお問い合わせは" + dept + "の" + person + "までご連絡ください。";
            case 5: return item + "番号" + num + "の内容に誤りがあったため、再発行いたします。";
            default:
                return "添付の" + item + "（" + pick(EITEMS) + "）をご確認のうえ、" + pick(ACTIONS) + "してください。";
        }
    }

    // Handed out by reference, so that wear() continues the same sequence instead of repeating it.
    // wear() draws for every pixel, so a different --dpi also changes the text of the pages after
    // the first noisy one.
    std::mt19937& rng() { return rng_; }

private:
    // Works from the right, so an inserted comma does not move the places still to come: 9800900
    // becomes 9800,900 and then 9,800,900. Meant for values that are not negative, as a minus sign
    // would count as a digit.
    static std::string with_commas(int v) {
        std::string s = std::to_string(v);
        for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<std::size_t>(i), ",");
        return s;
    }

    static constexpr const char* DEPTS[] = {"営業部",   "経理部",     "総務部",       "品質管理課",
                                            "東京支店", "大阪営業所", "開発センター", "購買課"};
    static constexpr const char* ITEMS[] = {"見積書", "請求書",   "契約書",   "納品書", "会議資料",
                                            "予算案", "出張報告", "在庫一覧", "発注書", "議事録"};
    static constexpr const char* ACTIONS[] = {"確認", "提出", "承認", "修正", "返送", "共有", "回覧"};
    static constexpr const char* DATES[] = {"3月15日",    "令和6年4月1日", "2025年10月31日",
                                            "来週月曜日", "月末",          "12月20日"};
    static constexpr const char* PEOPLE[] = {"山田", "佐藤", "鈴木", "高橋", "田中", "渡辺", "伊藤", "中村"};
    static constexpr const char* PLACES[] = {"第一会議室", "本社三階", "大阪営業所", "オンライン会議"};
    static constexpr const char* EITEMS[] = {"estimate",      "invoice",     "contract",
                                             "delivery note", "budget plan", "minutes"};
    static constexpr const char* EDEPTS[] = {"sales team", "accounting office", "purchasing department",
                                             "quality group"};
    static constexpr const char* EDATES[] = {"March 15", "April 1", "the end of the month", "Friday", "October 31"};
    static constexpr const char* ECOMPANIES[] = {"Kawada Trading", "North Bridge Inc.", "Minato Systems",
                                                 "Sakura Logistics"};
    static constexpr const char* EPEOPLE[] = {"Ms. Yamada", "Mr. Sato", "Ms. Suzuki", "Mr. Brown", "Ms. Taylor"};

    std::mt19937 rng_;
};

struct Line {
    std::string text;
    // In points. A negative value marks the last line of a paragraph: page_text() sets it, and
    // draw() uses the absolute value and leaves extra space below.
    float size;
};

// The width of one character in points. MuPDF gives the advance for a font size of 1, hence the
// multiplication. draw() moves on by the same measure, so a line that fits here also fits when
// drawn.
float advance(fz_context* ctx, fz_font* font, int c, float size) {
    return call(ctx, [&] { return fz_advance_glyph(ctx, font, fz_encode_character(ctx, font, c), 0); }) * size;
}

// Breaks a paragraph into lines that fit the text width: after any Japanese
// character, in an English run only at a space.
std::vector<std::string> wrap(fz_context* ctx, fz_font* font, const std::string& para, float size, float width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t last_break = 0;  // where in `line` the next line may start
    bool at_space = false;       // and a space stands just before it
    for (std::size_t i = 0; i < para.size();) {
        int c = 0;
        // Returns the number of UTF-8 bytes read, so both this loop and the measuring one step by
        // whole characters and never cut one in two.
        const int n = fz_chartorune(&c, para.c_str() + i);
        const std::string ch = para.substr(i, static_cast<std::size_t>(n));
        i += static_cast<std::size_t>(n);
        std::string next = line + ch;
        float x = 0;
        // Measures the whole line again with the new character. That is repeated work, but the
        // lines are short and no running width has to be corrected after a break.
        for (std::size_t j = 0; j < next.size();) {
            int d = 0;
            j += static_cast<std::size_t>(fz_chartorune(&d, next.c_str() + j));
            x += advance(ctx, font, d, size);
        }
        // Closing marks never start a line: they stay, a little past the edge.
        const bool closing = c == 0x3001 || c == 0x3002 || c == 0xFF09;
        // The test for an empty line guarantees progress: a character wider than the whole text
        // width still gets a line of its own.
        if (x > width && !line.empty() && !closing) {
            // The space that overflows becomes the line break itself and is dropped, so the next
            // line does not start with it.
            if (c == ' ') {
                lines.push_back(line);
                line.clear();
                last_break = 0;
                continue;
            }
            // A break is allowed before any character from U+3000 up, which covers kana, kanji and
            // full-width forms. An English run that fills the line without a break has to be cut
            // where it stands.
            if (c >= 0x3000 || last_break == 0) {
                lines.push_back(line);
                next = ch;
            } else {
                // Goes back to the last break and carries the started word over. If "send the rev"
                // overflows on "i", last_break is 9: "send the" is stored without its space and
                // the new line begins with "revi".
                lines.push_back(line.substr(0, at_space ? last_break - 1 : last_break));
                next = line.substr(last_break) + ch;
            }
            // The old offset pointed into the line just stored and would be wrong for the new one.
            last_break = 0;
        }
        line = std::move(next);
        // Noted after the character has joined the line, so the offset, in bytes, points just
        // behind it.
        if (c >= 0x3000 || c == ' ') {
            last_break = line.size();
            at_space = c == ' ';
        }
    }
    // The rest of the paragraph. It may end in the space that closes an English sentence, and that
    // space then goes into the truth file too.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// A page's text, top to bottom: a heading, then paragraphs until the page is full.
std::vector<Line> page_text(fz_context* ctx, fz_font* font, Text& text) {
    const float width = PAGE_W - 2 * MARGIN;
    std::vector<Line> lines{{text.heading(), 16}};
    // Heights counted here must agree with the steps draw() takes, or the text could run off the
    // page. The heading takes 16 * 2.2 = 35.2 points in both places.
    float used = 16 * 2.2f;
    const float body = 11, lead = 11 * 1.75f;
    while (true) {
        std::string para;
        for (int s = text.number(2, 4); s > 0; --s) para += text.sentence();
        const auto wrapped = wrap(ctx, font, para, body, width);
        // A paragraph goes in whole or not at all; the first that does not fit is thrown away and
        // ends the page. The limit is 842 - 128 - 40 = 674 points. Five lines take 19.25 * 5.6 =
        // 107.8, where the 0.6 is the gap after the paragraph.
        if (used + lead * (static_cast<float>(wrapped.size()) + 0.6f) > PAGE_H - 2 * MARGIN - 40) break;
        for (const auto& l : wrapped) lines.push_back({l, body});
        // Needs at least one line from wrap(), which holds because a paragraph has two sentences
        // or more.
        lines.back().size = -body;  // paragraph end: a little space after
        used += lead * (static_cast<float>(wrapped.size()) + 0.6f);
    }
    return lines;
}

// Draws the lines on a white grey pixmap of the page at `dpi`, turned by `degrees`.
Pixmap draw(fz_context* ctx, fz_font* font, const std::vector<Line>& lines, float degrees, int dpi) {
    const float scale = static_cast<float>(dpi) / 72.0f;
    // At 300 dpi the page becomes 2479 by 3508 pixels.
    const int w = static_cast<int>(std::lround(PAGE_W * scale)), h = static_cast<int>(std::lround(PAGE_H * scale));
    // Grey without alpha, so one byte per pixel; the indexing in wear() depends on this.
    Pixmap pix(ctx, call(ctx, [&] { return fz_new_pixmap(ctx, fz_device_gray(ctx), w, h, nullptr, 0); }));
    call(ctx, [&] { fz_clear_pixmap_with_value(ctx, pix.get(), 255); });
    TextObject text(ctx, call(ctx, [&] { return fz_new_text(ctx); }));
    float y = MARGIN + 16;
    for (const Line& l : lines) {
        const float size = std::fabs(l.size);
        float x = MARGIN;
        for (std::size_t i = 0; i < l.text.size();) {
            int c = 0;
            i += static_cast<std::size_t>(fz_chartorune(&c, l.text.c_str() + i));
            x += call(ctx,
                      [&] {
                          const int gid = fz_encode_character(ctx, font, c);
                          // Glyph outlines have y pointing up while the page is laid out with y
                          // pointing down, so the matrix flips them as it scales. x and y place
                          // the glyph on the baseline, and x then moves on by its advance.
                          fz_show_glyph(ctx, text.get(), font, fz_matrix{size, 0, 0, -size, x, y}, gid, c, 0, 0,
                                        FZ_BIDI_LTR, FZ_LANG_UNSET);
                          return fz_advance_glyph(ctx, font, gid, 0);
                      }) *
                 size;
        }
        // Steps of 35.2 points after the heading, 19.25 after a body line and 30.8 after the last
        // line of a paragraph. The heading is recognised by its size of exactly 16, so a new size
        // in page_text() has to be repeated here.
        y += size == 16 ? 16 * 2.2f : size * 1.75f + (l.size < 0 ? size * 1.05f : 0);
    }
    // Moves the page centre to the origin, turns, and moves it back, so the page tilts about its
    // middle and not about a corner. fz_concat applies its first matrix first; the scaling to
    // pixels comes last.
    const fz_matrix turn = fz_concat(fz_concat(fz_translate(-PAGE_W / 2, -PAGE_H / 2), fz_rotate(degrees)),
                                     fz_translate(PAGE_W / 2, PAGE_H / 2));
    const fz_matrix ctm = fz_concat(turn, fz_scale(scale, scale));
    Device dev(ctx, call(ctx, [&] { return fz_new_draw_device(ctx, fz_identity, pix.get()); }));
    call(ctx, [&] {
        const float black[1] = {0};
        fz_fill_text(ctx, dev.get(), text.get(), ctm, fz_device_gray(ctx), black, 1, fz_default_color_params);
        // A device must be closed before it is dropped, so that any drawing still pending is
        // finished in the pixmap.
        fz_close_device(ctx, dev.get());
    });
    return pix;
}

// What a worn scanner does to a page: softened strokes, an uneven paper tone,
// grain, specks and a few dust marks.
void wear(fz_pixmap* pix, std::mt19937& rng) {
    // Blur, grain and dust are all measured in pixels, so at a lower dpi they are coarser in
    // relation to the letters.
    const int w = pix->w, h = pix->h;
    const std::size_t stride = static_cast<std::size_t>(pix->stride);
    unsigned char* s = pix->samples;
    // The blur has to read untouched pixels; working in place would mix in neighbours that are
    // already averaged.
    std::vector<unsigned char> copy(s, s + stride * static_cast<std::size_t>(h));
    // The outermost rows and columns stay as drawn, because the 3 by 3 window would reach outside
    // the page there.
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += copy[static_cast<std::size_t>(y + dy) * stride + static_cast<std::size_t>(x + dx)];
            // The plain mean of nine pixels: a single black dot on white becomes 8 * 255 / 9 =
            // 226, while the middle of a stroke three pixels wide stays black.
            s[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] = static_cast<unsigned char>(sum / 9);
        }
    std::normal_distribution<float> grain(0, 16);
    std::uniform_real_distribution<float> u(0, 1);
    // A random start of up to about a full turn, so the paper tone lies differently on each page.
    const float phase = u(rng) * 6.28f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char& p = s[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)];
            // Paper tone: a slow wave from about 228 to 250 on white, ink lifted a little.
            const float tone = 239 + 11 * std::sin(x / 410.0f + phase) * std::cos(y / 530.0f);
            // Maps black to 25 and white to the local tone, with everything else in between, and
            // then adds the grain.
            float v = 25 + (p / 255.0f) * (tone - 25) + grain(rng);
            // One draw decides both kinds of speck: 0.08% of the pixels turn dark and 0.04% pale,
            // at 300 dpi about 7000 and 3500 on a page.
            const float r = u(rng);
            if (r < 0.0008f)
                v = 40;  // a dark speck
            else if (r < 0.0012f)
                v = 250;  // a pale one
            // Grain can push a value past either end, and converting a float that does not fit
            // into a byte is undefined.
            p = static_cast<unsigned char>(std::clamp(v, 0.0f, 255.0f));
        }
    for (int d = 0; d < 40; ++d) {  // dust: small dark blots
        const int cx = static_cast<int>(u(rng) * static_cast<float>(w)),
                  cy = static_cast<int>(u(rng) * static_cast<float>(h));
        // Radius 1 to 3 pixels. The loops are cut off at the page edges, so a blot near the border
        // is drawn in part. Dust comes after the blur and keeps its hard edge.
        const int r = 1 + static_cast<int>(u(rng) * 3);
        for (int y = std::max(0, cy - r); y <= std::min(h - 1, cy + r); ++y)
            for (int x = std::max(0, cx - r); x <= std::min(w - 1, cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    s[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] = 60;
    }
}

// Adds the pixmap as the whole of a new last page, an image and nothing else.
void add_image_page(fz_context* ctx, pdf_document* doc, fz_pixmap* pix) {
    Image image(ctx, call(ctx, [&] { return fz_new_image_from_pixmap(ctx, pix, nullptr); }));
    PdfObject ref(ctx, call(ctx, [&] { return pdf_add_image(ctx, doc, image.get()); }));
    PdfObject resources(ctx, call(ctx, [&] { return pdf_new_dict(ctx, doc, 1); }));
    Buffer contents(ctx, call(ctx, [&] { return fz_new_buffer(ctx, 64); }));
    PdfObject page(ctx, call(ctx, [&] {
                       // The name Im0 must be the same here and in the page contents, which find
                       // the image through these resources.
                       pdf_obj* xobjects = pdf_dict_put_dict(ctx, resources.get(), PDF_NAME(XObject), 1);
                       pdf_dict_puts(ctx, xobjects, "Im0", ref.get());
                       // PDF draws an image into a square of side 1, so the matrix stretches it to
                       // the full page whatever its resolution.
                       fz_append_printf(ctx, contents.get(), "q %g 0 0 %g 0 0 cm /Im0 Do Q\n", PAGE_W, PAGE_H);
                       return pdf_add_page(ctx, doc, fz_make_rect(0, 0, PAGE_W, PAGE_H), 0, resources.get(),
                                           contents.get());
                   }));
    // pdf_add_page only creates the page object; this puts it into the page tree, where -1 means
    // at the end.
    call(ctx, [&] { pdf_insert_page(ctx, doc, -1, page.get()); });
}

// Writes one row per drawn line, so the truth file has the same line breaks as the page. Gives
// false if the file could not be opened or written.
bool write_text(const fs::path& path, const std::vector<Line>& lines) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const Line& l : lines) out << l.text << '\n';
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_scans OUT_DIR [--pages N] [--per-file K] [--seed S] [--dpi D] [--png]\n");
        return 2;
    }
    const fs::path out = argv[1];
    int pages = 12, per_file = 3, dpi = 300;
    unsigned seed = 36;
    bool png = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--png") {
            png = true;
        } else if (i + 1 < argc && (a == "--pages" || a == "--per-file" || a == "--seed" || a == "--dpi")) {
            // atol gives 0 for something that is not a number, so the one test below refuses both
            // that and values under 1. An option without a value after it falls through to the
            // last branch.
            const long v = std::atol(argv[++i]);
            if (v < 1) {
                std::fprintf(stderr, "make_scans: %s takes a number from 1\n", a.c_str());
                return 2;
            }
            if (a == "--pages")
                pages = static_cast<int>(v);
            else if (a == "--per-file")
                per_file = static_cast<int>(v);
            else if (a == "--dpi")
                dpi = static_cast<int>(v);
            else
                seed = static_cast<unsigned>(v);
        } else {
            std::fprintf(stderr, "make_scans: unknown argument '%s'\n", a.c_str());
            return 2;
        }
    }
    try {
        fz_context* ctx = lumerith::mupdf::writing_context();
        Font sans(ctx, call(ctx, [&] { return fz_new_font_from_file(ctx, nullptr, SANS, 0, 0); }));  // Noto Sans CJK JP
        Font serif(ctx, call(ctx, [&] { return fz_new_font_from_file(ctx, nullptr, SERIF, 0, 0); }));
        Text text(seed);
        for (const char* group : {"clean", "noisy"}) {
            const bool noisy = std::string(group) == "noisy";
            // Errors from creating folders are not looked at here. A missing truth folder shows up
            // when write_text() fails.
            std::error_code error;
            fs::create_directories(out / "pdf" / group, error);
            fs::create_directories(out / "truth" / group, error);
            if (png) fs::create_directories(out / "png" / group, error);
            // Each round makes one file, and the last may be shorter: 10 pages at 3 to a file give
            // scan_01 to scan_04, the last with a single page.
            for (int first = 0; first < pages; first += per_file) {
                char name[32];
                std::snprintf(name, sizeof name, "scan_%02d", first / per_file + 1);
                PdfDocument doc(ctx, call(ctx, [&] { return pdf_create_document(ctx); }));
                for (int p = 0; p < std::min(per_file, pages - first); ++p) {
                    // Goes by the page number within the group, not within the file. Even pages,
                    // counted from 0, are sans and lean one way when noisy; odd pages are serif
                    // and lean the other.
                    fz_font* font = (first + p) % 2 ? serif.get() : sans.get();
                    // Laid out with the same font that draws it, since the line breaks depend on
                    // its glyph widths.
                    const std::vector<Line> lines = page_text(ctx, font, text);
                    Pixmap pix = draw(ctx, font, lines, noisy ? ((first + p) % 2 ? 1.5f : -1.5f) : 0, dpi);
                    // Changes the pixmap in place, so it must come before the page is added and
                    // the PNG saved; both then show the same pixels.
                    if (noisy) wear(pix.get(), text.rng());
                    add_image_page(ctx, doc.get(), pix.get());
                    // Pages count from 1 within their file, so scan_02.p1 is the first page of
                    // scan_02.pdf.
                    const std::string stem = std::string(name) + ".p" + std::to_string(p + 1);
                    const fs::path truth = out / "truth" / group / (stem + ".txt");
                    if (!write_text(truth, lines)) throw std::runtime_error("cannot write " + truth.string());
                    if (png) {
                        const std::string image = (out / "png" / group / (stem + ".png")).string();
                        call(ctx, [&] { fz_save_pixmap_as_png(ctx, pix.get(), image.c_str()); });
                    }
                }
                const std::string file = (out / "pdf" / group / (std::string(name) + ".pdf")).string();
                // Saved once all pages of this file are in.
                call(ctx, [&] {
                    pdf_write_options opts = pdf_default_write_options;
                    opts.do_compress = 1;
                    opts.do_compress_images = 1;
                    pdf_save_document(ctx, doc.get(), file.c_str(), &opts);
                });
            }
        }
    } catch (const std::exception& e) {
        // Files finished before the failure stay in OUT_DIR.
        std::fprintf(stderr, "make_scans: %s\n", e.what());
        return 1;
    }
    return 0;
}
