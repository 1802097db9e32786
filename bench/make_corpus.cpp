// Writes the mixed corpus that bench-peers searches: PDFs with Japanese and
// English text (made with MuPDF), workbooks, Word documents and presentations
// (made with libzip), and text files in UTF-8 and code page 932, at the scale
// of a busy department's shared folder. The same seed gives the same files.
//
//   make_corpus OUT_DIR [--seed N] [--scale F]
//
// OUT_DIR gets one folder per format (pdf, xlsx, docx, pptx, text). --scale
// multiplies the number of files (0.1 for a quick try).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include "support/office_builder.h"
#include "support/pdf_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace lumerith::testing;

// The searched words: 見積 is rare, invoice and 請求 a little more common.
const char* const JA_WORDS[] = {"会議", "資料", "確認", "予定", "担当", "報告",     "売上", "在庫",
                                "発注", "納品", "契約", "顧客", "営業", "部署",     "対応", "検討",
                                "変更", "完了", "連絡", "依頼", "の",   "を",       "に",   "は",
                                "が",   "と",   "で",   "です", "ます", "について", "、",   "。"};
// None of the searched words stands in either word list, so in running text they come only from
// the keyword draws in sentence(). Adding one here would change how often a search hits.
const char* const EN_WORDS[] = {"meeting",  "report", "status", "schedule", "total", "order", "delivery", "budget",
                                "customer", "the",    "of",     "and",      "to",    "for",   "with",     "project",
                                "review",   "update", "team",   "office",   "plan",  "date",  "item",     "note"};

// Source of all the randomness in the corpus. One generator serves every maker in turn, so a
// file's content depends on every draw made before it: one more draw, or two makers swapped,
// changes all that follows.
class Words {
public:
    explicit Words(unsigned seed) : rng_(seed) {}

    // Gives 0 to n - 1, so n must not be zero. The generator has 64 bits, so the unevenness of the
    // modulo is negligible for the small ranges used here.
    unsigned pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }
    // Draws whatever p is, so the sequence moves on whether the answer is yes or no.
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

    // A sentence of `n` words; Japanese unless `english`. The keywords appear
    // with the given chance per sentence.
    std::string sentence(int n, bool english, double keyword_rate = 0.02) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            if (english) {
                // English words need a space between them; Japanese is written without, so its
                // words are simply joined.
                if (i) s += ' ';
                s += EN_WORDS[pick(std::size(EN_WORDS))];
            } else {
                s += JA_WORDS[pick(std::size(JA_WORDS))];
            }
        }
        // Three independent draws, so one sentence can hold several keywords. The second and third
        // swap their words between the languages, which puts invoice and 請求 at the same rate in
        // both: at 0.02, 見積 comes in 2% of sentences and the other two in 4% each.
        if (chance(keyword_rate)) s += english ? " 見積 estimate" : "見積";
        if (chance(keyword_rate * 2)) s += english ? " invoice" : "請求";
        if (chance(keyword_rate * 2)) s += english ? " 請求 due" : "invoice";
        return s;
    }

private:
    std::mt19937_64 rng_;
};

// Replaces an existing file. Binary mode keeps the bytes as given, which matters for code page 932
// and for the CR LF line ends of the CSV files. A failed open leaves the stream in a failed state,
// so the one check after the write reports that as well.
void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// UTF-8 to code page 932, with ICU's Windows-31J converter.
std::string to_cp932(const std::string& utf8) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open("windows-31j", &status);
    if (U_FAILURE(status)) throw std::runtime_error("no cp932 converter");
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(utf8);
    // A UTF-16 unit takes at most two bytes in this code page, so twice the length is enough and
    // the 16 leaves spare room. "見積," is 3 units: 22 bytes are reserved and 5 used.
    std::string out(static_cast<std::size_t>(u.length()) * 2 + 16, '\0');
    const int32_t n =
        ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()), u.getBuffer(), u.length(), &status);
    // Closed before the status is looked at, so that the converter is released when the next line
    // throws too.
    ucnv_close(cnv);
    if (U_FAILURE(status)) throw std::runtime_error("cannot write cp932");
    // ICU returns the length without a terminator; this cuts off the unused zero bytes.
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Spreads pages_total over the files, each a little longer or shorter than an even share.
void make_pdfs(const fs::path& dir, Words& w, int files, int pages_total) {
    fs::create_directories(dir);
    int pages_left = pages_total;
    for (int f = 0; f < files; ++f) {
        const int files_left = files - f;
        // The share is worked out again from what is left, so a long file makes the later ones
        // shorter. The draw adds -4 to 4: with 3800 pages for 300 files the first gets 12 plus or
        // minus 4, that is 8 to 16.
        int pages = std::max(1, pages_left / files_left + static_cast<int>(w.pick(9)) - 4);
        // The last file takes the rest, to bring the sum to pages_total. The lower limit of one
        // page covers the case where earlier files have used up everything and pages_left is zero
        // or negative.
        if (f == files - 1) pages = std::max(1, pages_left);
        pages_left -= pages;
        std::vector<PdfPage> doc;
        for (int p = 0; p < pages; ++p) {
            PdfPage page;
            for (int l = 0; l < 34; ++l) {
                const bool english = l % 3 == 0;
                PdfLine line;
                line.text = w.sentence(english ? 9 : 14, english);
                line.font = english ? PdfFont::helvetica : PdfFont::japanese;
                line.size = 10;
                line.x = 50;
                // y falls from 800 for the first line to 800 - 22 * 33 = 74 for the last, which
                // ties the line count to the page height.
                line.y = 800.0f - 22.0f * static_cast<float>(l);
                page.lines.push_back(std::move(line));
            }
            // About one page in twenty carries a searched word in a note, apart from its lines.
            // These come on top of the hits from sentence().
            if (w.chance(0.05)) page.notes.push_back({"見積 メモ", "bench", ""});
            doc.push_back(std::move(page));
        }
        write_pdf((dir / ("report_" + std::to_string(f) + ".pdf")).string(), doc);
    }
}

// Column number, counted from 1, to spreadsheet letters. There is no zero digit, hence the c - 1
// in both places: 26 gives Z, and 27 gives A, then (27 - 1) / 26 = 1 gives another A in front, so
// AA. Zero gives an empty string.
std::string column_letters(int col) {
    std::string s;
    for (int c = col; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}

// A workbook as a spreadsheet program writes it: shared strings, numbers,
// a styles part, content types.
ZipEntries workbook(Words& w, int cells, int sheets) {
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    // The shared string items of all sheets together. `strings` counts them and is also the index
    // of the next one, so the two must grow in step.
    std::string sst;
    int strings = 0;
    ZipEntries sheet_parts;
    std::string sheet_list;
    std::vector<std::vector<std::string>> rels;
    std::string overrides;
    const int columns = 8;
    // Both divisions round down and the remainder is dropped, so a book may hold slightly fewer
    // cells than asked. 220000 cells on 4 sheets are 55000 each, or 6875 rows of 8.
    const int per_sheet = cells / sheets;
    for (int s = 1; s <= sheets; ++s) {
        std::string xml = decl + "<worksheet xmlns=\"" + ns + "\"><sheetData>";
        const int rows = std::max(1, per_sheet / columns);
        for (int r = 1; r <= rows; ++r) {
            xml += "<row r=\"" + std::to_string(r) + "\">";
            for (int c = 1; c <= columns; ++c) {
                const std::string ref = column_letters(c) + std::to_string(r);
                // Columns 4 and 8 hold numbers; of the others 3 and 6 are English and 1, 2, 5 and
                // 7 Japanese.
                if (c % 4 == 0) {
                    xml += "<c r=\"" + ref + "\"><v>" + std::to_string(w.pick(100000)) + "</v></c>";
                } else {
                    sst += "<si><t>" + xml_escape(w.sentence(2 + static_cast<int>(w.pick(4)), c % 3 == 0, 0.01)) +
                           "</t></si>";
                    // With t="s" the value is not the text but its index in the shared strings.
                    // The postfix increment uses the index of the item just added, then moves to
                    // the next.
                    xml += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(strings++) + "</v></c>";
                }
            }
            xml += "</row>";
        }
        xml += "</sheetData></worksheet>";
        const std::string part = "xl/worksheets/sheet" + std::to_string(s) + ".xml";
        sheet_parts.emplace_back(part, std::move(xml));
        sheet_list += "<sheet name=\"Sheet" + std::to_string(s) + "\" sheetId=\"" + std::to_string(s) +
                      "\" r:id=\"rId" + std::to_string(s) + "\"/>";
        // The id has to equal the r:id in sheet_list above. Targets are relative to the folder of
        // xl/workbook.xml, so the leading "xl/" is cut off: "worksheets/sheet1.xml".
        rels.push_back({"rId" + std::to_string(s), "worksheet", part.substr(3)});
        overrides += "<Override PartName=\"/" + part +
                     "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    }
    // A letter instead of a number after rId keeps these two apart from the ids of the sheets,
    // however many there are.
    rels.push_back({"rIdS", "sharedStrings", "sharedStrings.xml"});
    rels.push_back({"rIdT", "styles", "styles.xml"});
    // Built only after the loop, since the overrides, the sheet list and the strings are complete
    // only then. The two counts of the string table are equal because every text cell adds its own
    // item, even when the text repeats.
    ZipEntries e{
        {"[Content_Types].xml",
         decl +
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/sharedStrings.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>" +
             overrides + "</Types>"},
        {"_rels/.rels", package_rels("xl/workbook.xml")},
        {"xl/workbook.xml", decl + "<workbook xmlns=\"" + ns +
                                "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                "<sheets>" +
                                sheet_list + "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", part_rels(rels)},
        {"xl/sharedStrings.xml", decl + "<sst xmlns=\"" + ns + "\" count=\"" + std::to_string(strings) +
                                     "\" uniqueCount=\"" + std::to_string(strings) + "\">" + sst + "</sst>"},
        {"xl/styles.xml",
         decl + "<styleSheet xmlns=\"" + ns +
             "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
             "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
             "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
             "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
             "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
             "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
             "</styleSheet>"},
    };
    e.insert(e.end(), sheet_parts.begin(), sheet_parts.end());
    return e;
}

// Book 0 gets a quarter of all cells on 4 sheets; the others share the rest evenly on 1 to 3
// sheets. For 880000 cells in 101 files that is 220000 and then 6600 each.
void make_workbooks(const fs::path& dir, Words& w, int files, int cells_total) {
    fs::create_directories(dir);
    // One large book among many small ones, as shared folders have.
    const int large = cells_total / 4;
    for (int f = 0; f < files; ++f) {
        // The lower limit of 1 keeps the division valid when there is a single file.
        const int cells = f == 0 ? large : (cells_total - large) / std::max(1, files - 1);
        write_zip((dir / ("book_" + std::to_string(f) + ".xlsx")).string(), workbook(w, cells, f == 0 ? 4 : 1 + f % 3));
    }
}

// A paragraph as a word processor writes it: paragraph properties, and the
// text in a few runs, each with its own run properties.
std::string word_paragraph(Words& w, bool english) {
    std::string p =
        "<w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"300\" w:lineRule=\"auto\"/><w:jc w:val=\"both\"/>"
        "<w:rPr><w:rFonts w:hint=\"eastAsia\"/></w:rPr></w:pPr>";
    // Two to four runs, each with a sentence of its own, so a reader has to join several w:t
    // elements to get the paragraph's text.
    const int runs = 2 + static_cast<int>(w.pick(3));
    for (int r = 0; r < runs; ++r) {
        p += "<w:r><w:rPr><w:rFonts w:ascii=\"Century\" w:eastAsia=\"MS Mincho\" w:hAnsi=\"Century\"/>";
        if (w.chance(0.2)) p += "<w:b/><w:bCs/>";
        p += "<w:sz w:val=\"21\"/><w:szCs w:val=\"21\"/><w:lang w:eastAsia=\"ja-JP\"/></w:rPr><w:t "
             "xml:space=\"preserve\">" +
             xml_escape(w.sentence(3 + static_cast<int>(w.pick(10)), english)) + "</w:t></w:r>";
    }
    return p + "</w:p>";
}

void make_documents(const fs::path& dir, Words& w, int files, int paragraphs_total) {
    fs::create_directories(dir);
    for (int f = 0; f < files; ++f) {
        std::string body;
        // The even share plus -10 to 10: 32000 paragraphs in 300 files give 96 to 116 each. With a
        // very small share n can be zero or less, and the loop then leaves the body empty.
        const int n = paragraphs_total / files + static_cast<int>(w.pick(21)) - 10;
        for (int p = 0; p < n; ++p) body += word_paragraph(w, p % 4 == 0);
        write_zip((dir / ("memo_" + std::to_string(f) + ".docx")).string(), docx_package(body));
    }
}

void make_presentations(const fs::path& dir, Words& w, int files) {
    fs::create_directories(dir);
    for (int f = 0; f < files; ++f) {
        std::vector<PptxSlide> slides;
        // Between 8 and 27 slides, so the size of this part grows only with the number of files.
        const int n = 8 + static_cast<int>(w.pick(20));
        for (int s = 0; s < n; ++s) {
            PptxSlide slide;
            // A short Japanese text, a long one that is English on every other slide, and a
            // middling Japanese one. About half of the slides get notes as well.
            slide.shapes = pptx_shape(w.sentence(4, false)) + pptx_shape(w.sentence(20, s % 2 == 0)) +
                           pptx_shape(w.sentence(12, false));
            if (w.chance(0.5)) slide.notes = pptx_shape(w.sentence(15, false));
            slides.push_back(std::move(slide));
        }
        write_zip((dir / ("deck_" + std::to_string(f) + ".pptx")).string(), pptx_package(slides));
    }
}

void make_texts(const fs::path& dir, Words& w, int files, long long bytes_total) {
    const char* exts[] = {".txt", ".csv", ".md", ".html", ".xml", ".log.txt"};
    const long long per_file = bytes_total / files;
    for (int f = 0; f < files; ++f) {
        // 12 departments and 9 years, both taken from f, meet in 36 different folders before the
        // pattern repeats.
        const fs::path sub = dir / ("dept" + std::to_string(f % 12)) / ("y" + std::to_string(2015 + f % 9));
        fs::create_directories(sub);
        const std::string ext = exts[f % 6];
        // Every fifth file is in code page 932. As 5 and the 6 extensions share no factor, each
        // extension gets both encodings within 30 files.
        const bool cp932 = f % 5 == 0;
        // Sizes spread from a few kB to a few times the mean.
        const long long target = std::max<long long>(
            2000, per_file / 4 + static_cast<long long>(w.pick(static_cast<unsigned>(per_file * 3 / 2))));
        std::string text;
        long long line = 0;
        // Counts UTF-8 bytes and stops after the first line that reaches the target. Files
        // converted to code page 932 afterwards come out smaller, as a Japanese character shrinks
        // from three bytes to two.
        while (static_cast<long long>(text.size()) < target) {
            ++line;
            if (ext == ".csv") {
                // No quoting is needed, as no word contains an ASCII comma or a quote; for the
                // same reason the markup branch below does no escaping.
                text += std::to_string(line) + "," + w.sentence(3, false, 0.004) + "," + w.sentence(4, true, 0.004) +
                        "," + std::to_string(w.pick(100000)) + "\r\n";
            } else if (ext == ".html" || ext == ".xml") {
                text += "<p class=\"row\">" + w.sentence(10, line % 2 == 0, 0.004) + "</p>\n";
            } else {
                text += w.sentence(6 + static_cast<int>(w.pick(14)), line % 3 == 0, 0.004) + "\n";
            }
        }
        write_bytes(sub / ("notes_" + std::to_string(f) + ext), cp932 ? to_cp932(text) : text);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_corpus OUT_DIR [--seed N] [--scale F]\n");
        return 2;
    }
    const fs::path out = argv[1];
    unsigned seed = 12;
    double scale = 1.0;
    // Options are read as pairs of name and value, hence the step of two.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string opt = argv[i];
        if (opt == "--seed")
            seed = static_cast<unsigned>(std::stoul(argv[i + 1]));
        else if (opt == "--scale")
            scale = std::stod(argv[i + 1]);
    }
    // Scales a count but never below 1, because the makers divide by their number of files. With
    // --scale 0.1, 101 books become 10.
    auto n = [&](double v) { return std::max(1, static_cast<int>(v * scale)); };
    try {
        // The makers share this one object, so their order is part of what a seed stands for.
        Words w(seed);
        make_pdfs(out / "pdf", w, n(300), n(3800));
        make_workbooks(out / "xlsx", w, n(101), n(880000));
        make_documents(out / "docx", w, n(300), n(32000));
        make_presentations(out / "pptx", w, n(100));
        make_texts(out / "text", w, n(3000), static_cast<long long>(229e6 * scale));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_corpus: %s\n", e.what());
        return 1;
    }
    return 0;
}
