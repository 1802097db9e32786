// Writes the seed corpora of the fuzz harnesses from the project's own
// fixtures: the builders of tests/support (the same markup the reader tests
// use) and the real documents in tests/data.
//
//   make_seeds OUT_DIR TEST_DATA_DIR
//
// OUT_DIR/<harness>/<name> for the harnesses docx, doc, xlsx, xls, pptx, ppt, zip, cfb, xml, sheet, text,
// pdf, config and history.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/office_builder.h"
#include "support/pdf_builder.h"

namespace fs = std::filesystem;
using namespace lumerith::testing;

namespace {

// Shared by put and by every builder that goes through a temporary file, so main sets it before it
// calls the first of them.
fs::path out_dir;

// The harness folder is made on demand and an existing seed of the same name is replaced, so a
// second run refreshes the corpus. Two seeds given the same harness and name would leave just the
// later one.
void put(const std::string& harness, const std::string& name, const std::string& bytes) {
    const fs::path dir = out_dir / harness;
    fs::create_directories(dir);
    // Binary mode keeps line ends as given; in text mode Windows would write CR LF for each LF and
    // change both the line-end seeds and the archives.
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // This also catches a failed open, since writing to a stream that is already in a failed state
    // leaves it so. The exception ends the run through the handler in main.
    if (!out) throw std::runtime_error("cannot write " + (dir / name).string());
}

// Stream buffer iterators copy raw bytes, so white space and NUL bytes are kept. A path that
// cannot be opened gives an empty string, not an exception.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A package as a seed of its format's harness and of the container's; each of
// its XML parts as a seed of the scanner's (with the key byte that feeds it
// whole in front).
void package(const std::string& harness, const std::string& name, const ZipEntries& entries, bool stored = false) {
    // The archive goes through a file because write_zip takes a path. The file sits beside the
    // harness folders, not inside one, so it does not become a seed itself.
    const fs::path tmp = out_dir / ("tmp-" + name);
    write_zip(tmp.string(), entries, stored);
    const std::string bytes = slurp(tmp);
    fs::remove(tmp);
    put(harness, name, bytes);
    put("zip", harness + "-" + name, bytes);
    int n = 0;
    for (const auto& [part, xml] : entries) {
        // The key byte is built by count because the literal "\0" would convert to an empty string
        // and the first byte of the markup would be taken as the key.
        put("xml", harness + "-" + name + "-" + std::to_string(n), std::string(1, '\0') + xml);
        // Worksheets, shared strings and Word bodies also seed the check of the lean scanner.
        if (part.starts_with("xl/worksheets/") || part == "xl/sharedStrings.xml" || part == "word/document.xml")
            put("sheet", name + "-" + std::to_string(n), std::string(1, '\0') + xml);
        // Counts all entries, not just those chosen for the sheet corpus, so a part has the same
        // number in both: entry 2 of runs.docx is xml/docx-runs.docx-2 and, if chosen,
        // sheet/runs.docx-2.
        ++n;
    }
}

// Worksheet parts the lean scanner reads itself, and some it must leave to
// the general scanner (references, CDATA, a carriage return, UTF-16, broken
// markup); the key byte in front sets the chunk size.
void sheet_seeds() {
    // Opens a sheet that each case below fills with rows. The x14ac prefix must be declared here
    // because case 0 uses it on an attribute.
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"urn:s\" xmlns:x14ac=\"urn:x\"><sheetData>";
    const std::string tail = "</sheetData></worksheet>";
    // Case n holds row n + 1. Case 4 closes a row while its cell is still open, case 5 names a
    // column beyond Excel's last one, XFD, and case 6 mixes a prefixed cell with one that has the
    // attribute r twice. Case 7 has the forms of a missing value, followed by an index that is not
    // a number.
    const std::string cases[] = {
        "<row r=\"1\" x14ac:dyDescent=\"0.25\"><c r=\"A1\" t=\"s\"><v>3</v></c><c r=\"B1\" t=\"inlineStr\">"
        "<is><t>検索</t><r><t> run</t></r><rPh><t>よみ</t></rPh></is></c><c r=\"C1\" "
        "t=\"str\"><f>A1</f><v>x_x000D_</v></c>"
        "<c r=\"D1\"><v>12</v></c></row><row><c t='e'><v>#N/A</v></c><c/><c t=\"s\"><v> 1 </v></c></row>",
        "<row r=\"2\"><c r=\"b2\" t=\"str\"><v>a &amp; b</v></c><!-- note --><?pi x?></row>",
        "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t><![CDATA[<raw>]]></t></is></c></row>",
        "<row r=\"4\"><c r=\"A4\" t=\"str\"><v>line\r\nend</v></c></row>",
        "<row r=\"5\"><c r=\"A5\" t=\"s\"><v>1</v></c></row><row r=\"5\"><c r=\"A5\"></row>",
        "<row r=\"6\"><c r=\"ZZZZ6\" t=\"s\"><v>1</v></c></row>",
        "<row r=\"7\"><x:c xmlns:x=\"urn:s\" x:r=\"A7\" t=\"s\"><x:v>2</x:v></x:c><c r=\"B7\" r=\"C7\"/></row>",
        "<row r=\"8\"><c r=\"E8\" s=\"4\" t=\"s\"><v/></c><c r=\"F8\" t=\"s\"><v></v></c><c r=\"G8\" t=\"s\"/>"
        "<c r=\"H8\" t=\"s\"><v>x</v></c></row>",
    };
    int n = 0;
    for (const std::string& c : cases) {
        put("sheet", "case-" + std::to_string(n) + "-whole", std::string(1, '\0') + head + c + tail);
        // Differs from the seed above in the key byte alone, so the same markup is met under two
        // chunk settings.
        put("sheet", "case-" + std::to_string(n) + "-cut", std::string(1, '\x07') + head + c + tail);
        ++n;
    }
    std::string le = "\xFF\xFE";
    // Adding a zero byte gives valid UTF-16LE only because these characters are all ASCII. The 40
    // bytes end just after <c r=", so the document breaks off inside an attribute value. The
    // braces matter: std::string(c, '\0') would make c zero bytes instead of a pair.
    for (const char c : head + cases[0].substr(0, 40)) le += std::string{c, '\0'};
    put("sheet", "utf16le", std::string(1, '\0') + le);
    put("sheet", "bom", std::string(1, '\0') + "\xEF\xBB\xBF" + head + tail);
    // The items cover plain text, rich runs with a phonetic part, hexadecimal and decimal
    // references (A and B), and an empty text element.
    const std::string sst =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<sst xmlns=\"urn:s\" count=\"3\"><si><t>検索</t></si><si><r><rPr><b/></rPr><t>a</t></r>"
        "<r><t xml:space=\"preserve\"> b </t></r><rPh sb=\"0\" eb=\"1\"><t>よみ</t></rPh></si>"
        "<si><t>x_x000D_ &amp; &#x41;&#66;</t></si><si><t/></si></sst>";
    put("sheet", "sst-whole", std::string(1, '\0') + sst);
    put("sheet", "sst-cut", std::string(1, '\x05') + sst);
}

void docx_seeds() {
    // The box text stands in both Choice and Fallback, as two renderings of one box; a reader that
    // took both branches would report it twice.
    const std::string text_box =
        "<w:p><w:r><w:t>外の検索</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing>"
        "<wp:anchor><a:graphic><a:graphicData><wps:wsp><wps:txbx><w:txbxContent>" +
        docx_paragraph("箱の検索") +
        "</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>"
        "<mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent>" +
        docx_paragraph("箱の検索") +
        "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback>"
        "</mc:AlternateContent></w:r></w:p>";
    // A table nested in a cell of another. The empty paragraph after the inner table is there
    // because a Word cell has to end with a paragraph.
    const std::string table = "<w:tbl><w:tr><w:tc>" + docx_paragraph("表 a") + "</w:tc><w:tc><w:tbl><w:tr><w:tc>" +
                              docx_paragraph("入れ子") + "</w:tc></w:tr></w:tbl>" + docx_paragraph("") +
                              "</w:tc></w:tr></w:tbl>";
    // One paragraph whose text is spread over runs, with a tab, breaks, kept spaces, a deletion,
    // an insertion, a field instruction that is not document text, and CDATA.
    const std::string runs =
        "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\"/></w:tabs></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>A</w:t></w:r>"
        "<w:r><w:tab/><w:t xml:space=\"preserve\"> b </w:t><w:br/><w:noBreakHyphen/><w:cr/></w:r>"
        "<w:del><w:r><w:delText>消</w:delText></w:r></w:del><w:ins><w:r><w:t>挿</w:t></w:r></w:ins>"
        "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:t><![CDATA[c&d]]></w:t></w:r></w:p>";
    package("docx", "paragraphs.docx", docx_package(docx_paragraph("検索 a 検索") + docx_paragraph("二行目 aa")));
    package("docx", "comments.docx",
            docx_package(docx_paragraph("本文"), {{"word/comments.xml", docx_comments({"コメントの検索", "a"})}}));
    package("docx", "textbox.docx", docx_package(text_box + table));
    package("docx", "runs.docx", docx_package(runs), true);
    package("docx", "empty.docx", docx_package(""));
    // Used in the body and again in the comments part, so phonetic text is met on both paths.
    const std::string ruby = "<w:p>" + docx_ruby_run("検索", "けんさく") + "<w:r><w:t>欄 a</w:t></w:r></w:p>";
    package(
        "docx", "ruby.docx",
        docx_package(ruby, {{"word/comments.xml", "<w:comments><w:comment>" + ruby + "</w:comment></w:comments>"}}));
    // The main part found through the package relationships under another name.
    ZipEntries moved = docx_package(docx_paragraph("別名 a"));
    // Relies on the order in which docx_package returns its entries: the package relationships at
    // 1, the main part at 2. The target and the part name must change together, or the
    // relationship would point at nothing.
    moved[1].second = package_rels("word/main.xml");
    moved[2].first = "word/main.xml";
    package("docx", "moved.docx", moved);
}

// In alternate.pptx the two branches carry different texts, unlike the text box in docx_seeds, so
// the result shows which branch was read.
void pptx_seeds() {
    package("pptx", "shapes.pptx",
            pptx_package(
                {{pptx_shape("題の検索\n本文 a"), pptx_shape("二つ目")},
                 {pptx_table({{"表の検索", "a"}, {"", "b"}}) + pptx_group(pptx_shape("群の検索")) + pptx_picture()}}));
    package("pptx", "notes.pptx",
            pptx_package({{pptx_shape("検索"), pptx_shape("メモの検索 a")}, {pptx_shape("二"), std::nullopt, true}},
                         {{"ppt/comments/comment1.xml", pptx_comments("コメントの検索")},
                          {"ppt/comments/comment2.xml", pptx_comments("a")}}));
    package("pptx", "alternate.pptx",
            pptx_package(
                {{"<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
                  "<mc:Choice Requires=\"p14\">" +
                  pptx_shape("選ばれた a") + "</mc:Choice><mc:Fallback>" + pptx_shape("代わり") +
                  "</mc:Fallback></mc:AlternateContent>" +
                  pptx_shape_xml("<a:p><a:r><a:t>A</a:t></a:r><a:br/><a:fld id=\"1\"><a:t>2</a:t></a:fld></a:p>")}}),
            true);
    package(
        "pptx", "ruby.pptx",
        pptx_package({{pptx_shape_xml("<a:p><a:r><a:rPr/><a:ruby><a:rubyPr/><a:rt><a:r><a:t>けんさく</a:t></a:r></a:rt>"
                                      "<a:rubyBase><a:r><a:t>検索</a:t></a:r></a:rubyBase></a:ruby></a:r>"
                                      "<a:r><a:t> a</a:t></a:r></a:p>")}}));
}

void xlsx_seeds() {
    // Shared indexes count from 0 into the string list given to xlsx_package for cells.xlsx: A1
    // takes the first string, and the first cell of row 3 takes the rich one at index 1. D2 has a
    // formula without a stored value, and the cells of row 3 are given no reference.
    const std::string sheet1 = xlsx_worksheet(
        xlsx_row(1, xlsx_shared("A1", 0) + xlsx_inline("B1", "インラインの検索") + xlsx_cell("C1", "", "<v>125</v>")) +
        xlsx_row(2, xlsx_cell("A2", "str", "<f>A1&amp;\"a\"</f><v>式の a</v>") + xlsx_cell("B2", "e", "<v>#N/A</v>") +
                        xlsx_cell("C2", "b", "<v>1</v>") + xlsx_cell("D2", "str", "<f>NOW()</f>")) +
        xlsx_row(3, xlsx_cell("", "s", "<v>1</v>") + xlsx_cell("", "inlineStr", "<is><t>x_x000D_y</t></is>")));
    // B2 is a cell of sheet1, holding an error value; E9 has no cell there, so its comment stands
    // alone.
    const std::string comments = xlsx_comments(xlsx_comment("B2", "コメントの検索") + xlsx_comment("E9", "空のセル a"));
    // Stored out of order, as some writers do.
    const std::string reversed = xlsx_worksheet("<row r=\"5\">" + xlsx_inline("B5", "後 a") + xlsx_inline("A5", "前") +
                                                "</row>" + xlsx_row(2, xlsx_inline("C2", "上の検索")));
    package("xlsx", "cells.xlsx",
            xlsx_package({{"売上", sheet1, comments}, {"Q1 Plan", reversed, "", "worksheet", "hidden"}},
                         {xlsx_t("共有の検索"),
                          "<r><t>リッチ</t></r><r><rPr><b/></rPr><t> a</t></r><rPh><t>ふりがな</t></rPh>"}));
    // A shared-string cell with an empty value, then cells that must still be read.
    package(
        "xlsx", "empty-value.xlsx",
        xlsx_package({{"S", xlsx_worksheet(xlsx_row(2, "<c r=\"E2\" s=\"4\" t=\"s\"><v/></c>" + xlsx_shared("F2", 0)) +
                                           xlsx_row(3, xlsx_shared("A3", 0)))}},
                     {xlsx_t("共有の検索 a")}));
    package("xlsx", "chart.xlsx",
            xlsx_package({{"Chart", "<chartsheet/>", "", "chartsheet"},
                          {"S", xlsx_worksheet(xlsx_row(1, xlsx_inline("A1", "a")))}}),
            true);
}

void zip_seeds() {
    // The smallest archive: an end-of-directory record and nothing else.
    put("zip", "empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    const fs::path tmp = out_dir / "tmp.zip";
    // The relationship leads to a.txt, not to the default main part name the harness passes, and
    // dir/ is a folder entry with no content.
    write_zip(tmp.string(), {{"a.txt", "a"}, {"_rels/.rels", package_rels("a.txt")}, {"dir/", ""}}, true);
    put("zip", "stored.zip", slurp(tmp));
    fs::remove(tmp);
}

void xml_seeds() {
    // Cases 3 and 4 are meant to fail, on a wrong end tag and on an undeclared entity. Case 1 has
    // blank text and an id in the relationships namespace, which the harness logs separately.
    const std::string cases[] = {
        "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"x\">]><!-- c --><r a='1' b=\"&amp;&lt;&#x41;&#66;\">"
        "t&gt;<![CDATA[<no tag>]]><?pi x?><e/>\r\n  <x:y xmlns:x=\"urn:x\" x:id=\"2\"/></r>",
        "<w:document xmlns:w=\"urn:w\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<w:body><w:p r:id=\"rId1\"><w:t xml:space=\"preserve\">  </w:t></w:p></w:body></w:document>",
        "\xEF\xBB\xBF<a>\xE6\xA4\x9C\xE7\xB4\xA2</a>",
        "<a><b></a>",
        "<a>&unknown;</a>",
    };
    int n = 0;
    // With key 0 the harness scans once and returns before any comparison; these seeds reach the
    // cut runs only after a mutation changes the first byte.
    for (const std::string& c : cases) put("xml", "case-" + std::to_string(n++), std::string(1, '\0') + c);
    // UTF-16 both ways, with and without a byte-order mark.
    const std::string ascii = "<r a=\"1\">text</r>";
    // The three strings hold the same 17 characters: 36 bytes with a byte-order mark, 34 without.
    std::string le = "\xFF\xFE", be = "\xFE\xFF", le_plain;
    for (char c : ascii) {
        le += c, le += '\0';
        be += '\0', be += c;
        le_plain += c, le_plain += '\0';
    }
    // Keys 1, 2 and 3 select the three ways of cutting: byte by byte, in pieces, in halves. Key 2
    // cuts at 1, 11 and 27, and key 3 cuts the 34 bytes at 17; these are all odd, so code units
    // are split between chunks.
    put("xml", "utf16le", std::string(1, '\x01') + le);
    put("xml", "utf16be", std::string(1, '\x02') + be);
    put("xml", "utf16le-nobom", std::string(1, '\x03') + le_plain);
}

void text_seeds() {
    // Five lines: one ends in CR LF, one in a lone CR, one in LF, the fourth is nothing but its
    // LF, and the last has no line end.
    put("text", "utf8.txt", "検索 a\r\n二行目\rの検索\n\n最後 aa");
    // The literal is split after the mark because the B of "BOM" is a hexadecimal digit and would
    // be read as part of the escape. The cp932 seed is split before "end" for the same reason.
    put("text", "bom.txt",
        "\xEF\xBB\xBF"
        "BOM の後 a\n");
    // 検索 in code page 932, a half-width katakana, a byte that starts nothing.
    put("text", "cp932.txt",
        "\x8C\x9F\x8D\xF5 a\r\n\xB1\xB2\r\x80\xFF"
        "end");
    // The harness expects no lines at all here, since it rejects a unit with empty text.
    put("text", "empty.txt", "");
    static constexpr char controls[] = "a\0b\x1B[31m\tc\xC2\x85 d\xE2\x80\xA8 e";
    // The length is passed because the text has a NUL after its first letter, where a plain
    // conversion would stop; the 1 taken off is the terminator. U+0085 and U+2028 are not line
    // ends to the harness, so all of this must come back as one line.
    put("text", "controls.txt", std::string(controls, sizeof controls - 1));
    // A line longer than the small blocks the harness also reads in, with hits
    // on both sides of where it is cut; a CR at the end of one block.
    put("text", "long-line.txt", std::string(1500, 'x') + "検索 a" + std::string(700, 'y') + " a\r\n短い a\r" + "\n");
    // Valid UTF-8 for many lines, then a byte that makes it cp932 after all.
    std::string late;
    // Each line is 6 bytes in UTF-8, 1200 in all, while the harness picks blocks of 32 to 2079
    // bytes. With the smaller ones, many lines have been read as UTF-8 before the invalid byte
    // calls for a new start.
    for (int i = 0; i < 200; ++i) late += "行 a\n";
    put("text", "late-cp932.txt", late + "\x8C\x9F\x8D\xF5 a\n");
}

void pdf_seeds(const fs::path& data) {
    const fs::path tmp = out_dir / "tmp.pdf";
    // All pages share one temporary name, so each call removes its file before the next one
    // writes.
    auto write = [&](const std::string& name, const std::vector<PdfPage>& pages, const PdfOptions& options = {}) {
        write_pdf(tmp.string(), pages, options);
        put("pdf", name, slurp(tmp));
        fs::remove(tmp);
    };
    write("text.pdf", {text_page({"a search a", "second line"}, {{"note a", "author", ""}}), text_page({"page two"})});
    PdfPage japanese;
    japanese.lines.push_back({.text = "日本語の検索", .font = PdfFont::japanese});
    write("japanese.pdf", {japanese});
    write("locked.pdf", {text_page({"a"})}, {.user_password = "secret"});
    std::vector<PdfPage> broken = {text_page({"a"}), text_page({"b"})};
    // Only the second page is damaged, so a reader meets the failure after a page that can be
    // read.
    broken[1].broken = true;
    write("broken.pdf", broken);

    // The stream length in object 4 is computed from this string, so the text can be edited
    // freely. The line break before endstream is not part of that length.
    const std::string content = "BT /F1 12 Tf 72 720 Td (a key text) Tj ET";
    // The objects refer to each other by number: the catalog 1 to the page tree 2, that to page 3,
    // and the page to its content 4 and font 5. Renumbering one means changing its references too.
    const std::vector<RawObject> objects{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3,
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
         "/Contents 4 0 R >>"},
        {4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
    };
    put("pdf", "raw.pdf", raw_pdf(objects));
    for (const char* name : {"real_ja.pdf", "real_ja_sheet.pdf"}) put("pdf", name, slurp(data / name));
}

void stored_seeds() {
    // Backslashes are escaped twice, for C++ and for JSON, so four here are one in the value. The
    // -0.0 and 1e+16 at the end test that the sign of zero and the exponent form survive a round
    // trip.
    put("config", "full.json",
        "{\n  \"folders\": [\n    \"C:\\\\Users\\\\a\",\n    \"\",\n    \"\",\n    \"\",\n    \"\"\n  ],\n"
        "  \"display_text\": \"表示\",\n  \"display_font_family\": \"Meiryo\",\n  \"display_font_size\": 10,\n"
        "  \"image_path\": \"\",\n  \"overlay_watermark_text\": \"SAMPLE\",\n"
        "  \"overlay_watermark_font_family\": \"MS ゴシック\",\n  \"overlay_watermark_fontsize\": 24,\n"
        "  \"overlay_watermark_pos_x_pct\": 50.0,\n  \"overlay_watermark_pos_y_pct\": 12.5,\n"
        "  \"overlay_template_path\": \"\",\n  \"overlay_offset_x\": -0.0,\n  \"overlay_offset_y\": 1e+16\n}");
    // Valid JSON with unexpected types: numbers as strings, a string where full.json has a list,
    // and an unknown key. The two long integers are the largest unsigned and the smallest signed
    // 64-bit values, which a double could not tell from their neighbours.
    put("config", "odd.json",
        "\xEF\xBB\xBF{\"unknown\": {\"x\": [1, 2.5, null, true]}, \"display_font_size\": \" 14 \", "
        "\"overlay_offset_x\": \"-5.5\", \"folders\": \"C:\\\\\", \"wm\": 18446744073709551615, \"n\": "
        "-9223372036854775808}");
    put("config", "array.json", "[1, {}]");
    put("history", "history.json", "[\n  \"検索\",\n  \"a b\",\n  \"\\u3000x\\t\"\n]");
    // Strings mixed with other types, and one string nested a level deeper; the next seed has an
    // object in place of the list.
    put("history", "mixed.json", "[\"a\", 1, null, [\"b\"], {\"c\": \"d\"}]");
    put("history", "object.json", "{\"a\": \"b\"}");
}

}  // namespace

// Returns 2 for wrong usage, 1 when a step throws and 0 otherwise. The first exception ends the
// run, and seeds written before it stay in place.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds OUT_DIR TEST_DATA_DIR\n");
        return 2;
    }
    try {
        out_dir = argv[1];
        const fs::path data = argv[2];
        fs::create_directories(out_dir);
        docx_seeds();
        pptx_seeds();
        xlsx_seeds();
        // Real documents go in whole, to their own harness and the container's; unlike those sent
        // through package, their parts do not become scanner seeds.
        for (const char* ext : {"docx", "xlsx", "pptx"}) {
            const std::string name = std::string("real_ja.") + ext;
            put(ext, name, slurp(data / name));
            put("zip", name, slurp(data / name));
        }
        zip_seeds();
        // The Office 97-2003 fixtures, every one a compound file.
        for (const auto& entry : fs::directory_iterator(data / "legacy")) {
            // The extension includes its dot and is compared as spelled, so a file ending in .XLS
            // or of another type is passed over.
            const std::string ext = entry.path().extension().string();
            if (ext == ".xls" || ext == ".doc" || ext == ".ppt")
                put("cfb", entry.path().filename().string(), slurp(entry.path()));
            if (ext == ".xls") put("xls", entry.path().filename().string(), slurp(entry.path()));
            if (ext == ".doc") put("doc", entry.path().filename().string(), slurp(entry.path()));
            if (ext == ".ppt") put("ppt", entry.path().filename().string(), slurp(entry.path()));
        }
        xml_seeds();
        sheet_seeds();
        text_seeds();
        pdf_seeds(data);
        stored_seeds();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
