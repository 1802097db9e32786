/*
 * Assembles Word, PowerPoint and Excel packages as lists of entry names and bytes, and writes such
 * a list to disk as a zip archive. Small functions return markup for paragraphs, shapes, cells or
 * comments; the caller joins these and hands them to a package function, which wraps them in parts
 * and adds the relationships that link the parts. Plain text is escaped where it enters the
 * markup, while arguments that already hold markup are inserted unchanged, so text must go through
 * a text function or xml_escape first. Nothing reaches the disk until write_zip runs, and
 * damage_stored_bytes works on a file that has already been written.
 */
#include "support/office_builder.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace lumerith::testing {

namespace {
constexpr std::string_view REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view XML_DECL = XML_DECLARATION;

// The two defaults cover parts by extension; `overrides` holds finished Override elements for
// parts that need a type more specific than application/xml.
std::string content_types(std::string_view overrides) {
    std::string x(XML_DECL);
    x += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    x += overrides;
    x += "</Types>";
    return x;
}

// Part names in the content types start with a slash, while zip entry names have none, so callers
// pass the entry name and the slash is added here.
std::string override_type(std::string_view part, std::string_view type) {
    return "<Override PartName=\"/" + std::string(part) + "\" ContentType=\"" + std::string(type) + "\"/>";
}

constexpr std::string_view PML_NS =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

// The root group takes id 1, which is why the counter in pptx_shape_xml starts at 2. `shapes` is
// inserted as markup.
std::string sp_tree(std::string_view shapes) {
    return "<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
           "<p:grpSpPr/>" +
           std::string(shapes) + "</p:spTree></p:cSld>";
}
}  // namespace

// Throws std::runtime_error on failure. A name that appears twice in `entries` is such a failure,
// because zip_file_add is called without the overwrite flag. With `stored` set the bytes go in
// uncompressed, so they can be found in the file afterwards.
void write_zip(const std::string& path, const ZipEntries& entries, bool stored) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) throw std::runtime_error("cannot create " + path);
    for (const auto& [name, bytes] : entries) {
        // The last argument 0 leaves the buffer with the caller. libzip reads it only when
        // zip_close writes the archive, so `entries` must stay alive and unchanged until then.
        zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = src ? zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
        // The index is tested first, so a negative value never reaches the cast to an unsigned
        // one.
        if (index < 0 ||
            (stored && zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)) {
            // A successful zip_file_add hands the source to the archive, which then frees it. Only
            // a source whose add failed is still ours to free; freeing it after a failed
            // compression setting would free it twice.
            if (src && index < 0) zip_source_free(src);
            // The message is composed before zip_discard, because zip_strerror reads from the
            // archive that the discard frees.
            const std::string message = "cannot add " + name + ": " + zip_strerror(z);
            zip_discard(z);
            throw std::runtime_error(message);
        }
    }
    // A failed zip_close leaves the archive open, so it still has to be discarded.
    if (zip_close(z) != 0) {
        const std::string message = "cannot write " + path + ": " + zip_strerror(z);
        zip_discard(z);
        throw std::runtime_error(message);
    }
}

// Changes one byte in place, so the file keeps its length and the zip structure its offsets, while
// the entry's data no longer fits its recorded checksum. The marker must be in the file as plain
// bytes, which calls for an archive written with `stored`. The first occurrence is taken, so the
// marker should not also occur earlier, for example in an entry name.
void damage_stored_bytes(const std::string& path, std::string_view marker) {
    std::fstream f(std::filesystem::u8path(path), std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    const std::size_t at = bytes.find(marker);
    if (at == std::string::npos) throw std::runtime_error("marker not found in " + path);
    // Seeking does nothing on a stream in a failed state, so the state is reset after the read to
    // the end. The seek is also what allows a file stream to switch from reading to writing.
    f.clear();
    f.seekp(static_cast<std::streamoff>(at));
    // Flips a single bit: 'A' (0x41) becomes 'a' (0x61), and the other way round.
    f.put(static_cast<char>(bytes[at] ^ 0x20));
    if (!f) throw std::runtime_error("cannot damage " + path);
}

// Escapes quotes as well, so the result fits both element text and attribute values. Working byte
// by byte leaves UTF-8 intact, as the bytes of a multi-byte character are all 0x80 or above and
// match no case.
std::string xml_escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

// A row is {id, last segment of the type, target}. {"rId1", "slide", "slides/slide1.xml"} gets the
// type REL_NS + "/slide". Only the target is escaped, and a row with fewer than three strings
// makes at() throw std::out_of_range.
std::string part_rels(const std::vector<std::vector<std::string>>& rels) {
    std::string x(XML_DECL);
    x += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const auto& r : rels) {
        x += "<Relationship Id=\"" + r.at(0) + "\" Type=\"" + std::string(REL_NS) + "/" + r.at(1) + "\" Target=\"" +
             xml_escape(r.at(2)) + "\"/>";
    }
    x += "</Relationships>";
    return x;
}

// The target is relative to the package root, so the main part is given by its entry name.
std::string package_rels(std::string_view main_part) {
    return part_rels({{"rId1", "officeDocument", std::string(main_part)}});
}

// ---- Word ----

std::string docx_document(std::string_view body) {
    // The root element declares the prefixes that `body` may use. Markup with any other prefix has
    // to declare it itself, or the part is not namespace-well-formed.
    std::string x(XML_DECL);
    x += "<w:document "
         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
         "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
         "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
         "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
         "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
         "mc:Ignorable=\"\"><w:body>";
    x += body;
    x += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
    return x;
}

std::string docx_paragraph(std::string_view text) {
    // Without xml:space="preserve" a consumer may drop spaces at the start or end of the text.
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + xml_escape(text) + "</w:t></w:r></w:p>";
}

// The reading is written before the base text, the reverse of the parameter order, because w:rt
// precedes w:rubyBase in the markup.
std::string docx_ruby_run(std::string_view base, std::string_view reading) {
    return "<w:r><w:ruby><w:rubyPr><w:rubyAlign w:val=\"distributeSpace\"/><w:hps w:val=\"10\"/>"
           "<w:hpsRaise w:val=\"18\"/><w:hpsBaseText w:val=\"21\"/><w:lid w:val=\"ja-JP\"/></w:rubyPr>"
           "<w:rt><w:r><w:rPr><w:rFonts w:hint=\"eastAsia\"/><w:sz w:val=\"10\"/></w:rPr><w:t>" +
           xml_escape(reading) +
           "</w:t></w:r></w:rt><w:rubyBase><w:r><w:rPr><w:rFonts w:hint=\"eastAsia\"/></w:rPr><w:t>" +
           xml_escape(base) + "</w:t></w:r></w:rubyBase></w:ruby></w:r>";
}

std::string docx_comments(const std::vector<std::string>& comments) {
    std::string x(XML_DECL);
    x += "<w:comments xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
    // Ids count from 0 in the order given, so a comment reference in the document body uses the
    // comment's index in the vector.
    int id = 0;
    for (const std::string& c : comments) {
        x += "<w:comment w:id=\"" + std::to_string(id++) + "\" w:author=\"tester\"><w:p><w:r><w:t>" + xml_escape(c) +
             "</w:t></w:r></w:p></w:comment>";
    }
    x += "</w:comments>";
    return x;
}

// Only the main document gets a content type override and a relationship. Further parts, and the
// word/_rels/document.xml.rels that links them, have to come in through `extra`, under names not
// used here.
ZipEntries docx_package(std::string_view body, const ZipEntries& extra) {
    ZipEntries e{
        {"[Content_Types].xml",
         content_types(override_type(
             "word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"))},
        {"_rels/.rels", package_rels("word/document.xml")},
        {"word/document.xml", docx_document(body)},
    };
    e.insert(e.end(), extra.begin(), extra.end());
    return e;
}

// ---- PowerPoint ----

std::string pptx_shape_xml(std::string_view paragraphs) {
    // The counter runs on for the whole process, so ids differ between shapes but depend on the
    // calls made before. The first shape is "TextBox 2"; the same text built again gives different
    // bytes.
    static int next_id = 2;
    const std::string id = std::to_string(next_id++);
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + id + "\" name=\"TextBox " + id +
           "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>" +
           std::string(paragraphs) + "</p:txBody></p:sp>";
}

// Splits the text at newlines, one paragraph per piece. "a\n\nb" gives three paragraphs with an
// empty one in the middle, "a\n" gives two, and an empty text gives one empty paragraph.
std::string pptx_shape(std::string_view text) {
    std::string paragraphs;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', pos);
        const std::string_view piece =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        paragraphs += piece.empty()
                          ? "<a:p><a:endParaRPr lang=\"ja-JP\"/></a:p>"
                          : "<a:p><a:r><a:rPr lang=\"ja-JP\"/><a:t>" + xml_escape(piece) + "</a:t></a:r></a:p>";
        if (nl == std::string_view::npos) break;
        // After a final newline this equals the text's length, which substr accepts, and the next
        // round adds the empty last paragraph.
        pos = nl + 1;
    }
    return pptx_shape_xml(paragraphs);
}

// Rows may differ in length, as nothing is padded. An empty string still makes a cell, whose
// paragraph has no run.
std::string pptx_table(const std::vector<std::vector<std::string>>& rows) {
    std::string x =
        "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"90\" name=\"Table\"/><p:cNvGraphicFramePr/><p:nvPr/>"
        "</p:nvGraphicFramePr><p:xfrm/><a:graphic><a:graphicData "
        "uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl><a:tblGrid/>";
    for (const auto& row : rows) {
        x += "<a:tr h=\"370840\">";
        for (const std::string& cell : row) {
            x += "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p>";
            if (!cell.empty()) x += "<a:r><a:t>" + xml_escape(cell) + "</a:t></a:r>";
            x += "</a:p></a:txBody><a:tcPr/></a:tc>";
        }
        x += "</a:tr>";
    }
    x += "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
    return x;
}

// `members` is markup, so it can hold shapes, tables or further groups.
std::string pptx_group(std::string_view members) {
    return "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"80\" name=\"Group\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
           "<p:grpSpPr/>" +
           std::string(members) + "</p:grpSp>";
}

std::string pptx_picture() {
    // The words "picture text" stand only in an attribute, not in a text run.
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"70\" name=\"Picture\" descr=\"picture text\"/><p:cNvPicPr/><p:nvPr/>"
           "</p:nvPicPr><p:blipFill><a:blip r:embed=\"rId9\"/></p:blipFill><p:spPr/></p:pic>";
}

// The loop gathers the slide parts, the overrides, the presentation's relationships and the slide
// id list together. The parts that list them are therefore composed after it. Slides keep the
// order of the vector.
ZipEntries pptx_package(const std::vector<PptxSlide>& slides, const ZipEntries& extra) {
    std::string overrides = override_type(
        "ppt/presentation.xml", "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml");
    std::vector<std::vector<std::string>> pres_rels;
    std::string id_list;
    ZipEntries parts;
    for (std::size_t i = 0; i < slides.size(); ++i) {
        const PptxSlide& s = slides[i];
        const std::string n = std::to_string(i + 1);
        // A part_name given by the caller must begin with "ppt/", since substr(4) below cuts four
        // characters without checking them. Slides that name the same part produce repeated
        // entries, which have to be removed before write_zip.
        const std::string name = s.part_name.empty() ? "ppt/slides/slide" + n + ".xml" : s.part_name;
        const std::string rid = "rId" + std::to_string(i + 10);
        pres_rels.push_back({rid, "slide", name.substr(4)});  // relative to ppt/
        // The relationship id ties this item to the row just added. The first slide has id 256,
        // the lowest the format allows, and relationship rId10.
        id_list += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"" + rid + "\"/>";
        overrides += override_type(name, "application/vnd.openxmlformats-officedocument.presentationml.slide+xml");

        std::string slide(XML_DECL);
        slide +=
            "<p:sld " + std::string(PML_NS) + (s.hidden ? " show=\"0\"" : "") + ">" + sp_tree(s.shapes) + "</p:sld>";
        parts.emplace_back(name, std::move(slide));

        const std::size_t slash = name.rfind('/');
        // Relationships live in a _rels folder beside their part: ppt/slides/slide1.xml has
        // ppt/slides/_rels/slide1.xml.rels.
        const std::string rels_name = name.substr(0, slash) + "/_rels/" + name.substr(slash + 1) + ".rels";
        std::vector<std::vector<std::string>> slide_rels{{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}};
        if (s.notes) {
            // Notes are numbered by the slide's position, not by its part name, so the second
            // slide has notesSlide2.xml even when its part is called something else.
            const std::string notes_name = "ppt/notesSlides/notesSlide" + n + ".xml";
            slide_rels.push_back({"rId2", "notesSlide", "../notesSlides/notesSlide" + n + ".xml"});
            std::string notes(XML_DECL);
            // A notes page starts with the slide picture placeholder, which has no text frame.
            notes += "<p:notes " + std::string(PML_NS) + ">" +
                     sp_tree(
                         "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Slide Image\"/><p:cNvSpPr/><p:nvPr><p:ph "
                         "type=\"sldImg\"/></p:nvPr></p:nvSpPr><p:spPr/></p:sp>" +
                         *s.notes) +
                     "</p:notes>";
            parts.emplace_back(notes_name, std::move(notes));
            overrides += override_type(notes_name,
                                       "application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml");
        }
        parts.emplace_back(rels_name, part_rels(slide_rels));
    }
    std::string pres(XML_DECL);
    pres += "<p:presentation " + std::string(PML_NS) + "><p:sldIdLst>" + id_list +
            "</p:sldIdLst><p:sldSz cx=\"9144000\" cy=\"6858000\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/>"
            "</p:presentation>";

    ZipEntries e{
        {"[Content_Types].xml", content_types(overrides)},
        {"_rels/.rels", package_rels("ppt/presentation.xml")},
        {"ppt/presentation.xml", std::move(pres)},
        {"ppt/_rels/presentation.xml.rels", part_rels(pres_rels)},
    };
    // The local parts can be moved, while `extra` is const and is copied.
    e.insert(e.end(), std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));
    e.insert(e.end(), extra.begin(), extra.end());
    return e;
}

std::string pptx_comments(std::string_view text) {
    return "<?xml version=\"1.0\"?>\n<p:cmLst xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\">"
           "<p:cm authorId=\"0\" idx=\"1\"><p:pos x=\"10\" y=\"10\"/><p:text>" +
           xml_escape(text) + "</p:text></p:cm></p:cmLst>";
}

// ---- Excel ----

std::string xlsx_cell(std::string_view ref, std::string_view type, std::string_view inner) {
    // An empty `ref` or `type` leaves its attribute out altogether, so cells without a reference
    // or a type can be built. `inner` is markup.
    std::string x = "<c";
    if (!ref.empty()) x += " r=\"" + std::string(ref) + "\"";
    if (!type.empty()) x += " t=\"" + std::string(type) + "\"";
    return x + ">" + std::string(inner) + "</c>";
}

// `index` counts from 0 into the `strings` given to xlsx_package; the range is not checked here.
std::string xlsx_shared(std::string_view ref, int index) {
    return xlsx_cell(ref, "s", "<v>" + std::to_string(index) + "</v>");
}

std::string xlsx_inline(std::string_view ref, std::string_view text) {
    return xlsx_cell(ref, "inlineStr", "<is><t>" + xml_escape(text) + "</t></is>");
}

std::string xlsx_row(int r, std::string_view cells) {
    return "<row r=\"" + std::to_string(r) + "\">" + std::string(cells) + "</row>";
}

std::string xlsx_worksheet(std::string_view rows) {
    // The dimension says A1 whatever the rows hold, so it does not tell the extent of the sheet.
    return std::string(XML_DECL) + "<worksheet xmlns=\"" + std::string(XLSX_MAIN_NS) +
           "\"><dimension ref=\"A1\"/><sheetViews/><sheetData>" + std::string(rows) +
           "</sheetData><pageMargins/></worksheet>";
}

// The comment consists of two runs, a bold author line and the text, and the newline opens the
// second run. Joined, they read "Sato:", a line break, then `text`.
std::string xlsx_comment(std::string_view ref, std::string_view text) {
    return "<comment ref=\"" + std::string(ref) +
           "\" authorId=\"0\"><text><r><rPr><b/></rPr><t>Sato:</t></r>"
           "<r><t xml:space=\"preserve\">\n" +
           xml_escape(text) + "</t></r></text></comment>";
}

std::string xlsx_comments(std::string_view comments) {
    return std::string(XML_DECL) + "<comments xmlns=\"" + std::string(XLSX_MAIN_NS) +
           "\"><authors><author>Sato</author></authors><commentList>" + std::string(comments) +
           "</commentList></comments>";
}

// Gives plain text the form that xlsx_package expects in `strings`, whose items are put inside
// <si> as markup and may also be rich text runs.
std::string xlsx_t(std::string_view text) { return "<t>" + xml_escape(text) + "</t>"; }

ZipEntries xlsx_package(const std::vector<XlsxSheet>& sheets, const std::vector<std::string>& strings) {
    std::string workbook = std::string(XML_DECL) + "<workbook xmlns=\"" + std::string(XLSX_MAIN_NS) +
                           "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                           "<bookViews/><sheets>";
    std::vector<std::vector<std::string>> rels;
    ZipEntries parts;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const XlsxSheet& s = sheets[i];
        const std::string id = "rIdS" + std::to_string(i + 1);
        // A part given by the caller must begin with "xl/", because substr(3) below cuts that
        // prefix to get a target relative to the workbook. Sheets that name the same part each add
        // an entry for it.
        const std::string part = s.part.empty() ? "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml" : s.part;
        workbook += "<sheet name=\"" + xml_escape(s.name) + "\" sheetId=\"" + std::to_string(i + 1) + "\"" +
                    (s.state.empty() ? "" : " state=\"" + s.state + "\"") + " r:id=\"" + id + "\"/>";
        rels.push_back({id, s.type, part.substr(3)});
        parts.emplace_back(part, s.xml);
        if (!s.comments.empty()) {
            const std::string comments = "xl/comments" + std::to_string(i + 1) + ".xml";
            const std::string file = part.substr(part.rfind('/') + 1);
            // The targets are relative to the sheet's folder. For xl/worksheets/sheet1.xml the
            // comments part xl/comments1.xml becomes ../comments1.xml, which fits only a part one
            // folder below xl.
            parts.emplace_back(part.substr(0, part.rfind('/')) + "/_rels/" + file + ".rels",
                               part_rels({{"rIdC", "comments", "../" + comments.substr(3)},
                                          {"rIdV", "vmlDrawing", "../drawings/vml.vml"}}));
            parts.emplace_back(comments, s.comments);
        }
    }
    workbook += "</sheets><calcPr calcId=\"0\"/></workbook>";
    ZipEntries e{{"_rels/.rels", package_rels("xl/workbook.xml")}, {"xl/workbook.xml", workbook}};
    if (!strings.empty()) {
        // The shared strings part and its relationship appear together or not at all, so a package
        // without `strings` has neither.
        rels.push_back({"rIdSST", "sharedStrings", "sharedStrings.xml"});
        std::string sst = std::string(XML_DECL) + "<sst xmlns=\"" + std::string(XLSX_MAIN_NS) + "\" count=\"" +
                          std::to_string(strings.size()) + "\">";
        for (const std::string& si : strings) sst += "<si>" + si + "</si>";
        e.emplace_back("xl/sharedStrings.xml", sst + "</sst>");
    }
    rels.push_back({"rIdStyles", "styles", "styles.xml"});
    // Written only now because the sheets, the shared strings and the styles have all added rows
    // to `rels`.
    e.emplace_back("xl/_rels/workbook.xml.rels", part_rels(rels));
    e.insert(e.end(), parts.begin(), parts.end());
    return e;
}

}  // namespace lumerith::testing
