// Small Office containers written from XML strings, so each test shows the
// exact markup that its case is about.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumerith::testing {

// The XML declaration that office programs write, line end included.
inline constexpr std::string_view XML_DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// (entry name, bytes), written in this order.
using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// Writes a ZIP archive holding exactly these entries in this order, deflated,
// or stored uncompressed when `stored` (so damage_stored_bytes can find them);
// replaces an existing file. Throws std::runtime_error on failure.
void write_zip(const std::string& path, const ZipEntries& entries, bool stored = false);

// Changes the first byte of the first occurrence of `marker` in the file, so an
// entry stored uncompressed around it fails its checksum when read.
void damage_stored_bytes(const std::string& path, std::string_view marker);

// &, <, > and both quotes as entity references.
std::string xml_escape(std::string_view text);

// The package relationships (_rels/.rels) naming `main_part` as the main document.
std::string package_rels(std::string_view main_part);
// A .rels part: each (id, type suffix such as "slide", target) becomes one
// relationship of type http://schemas.openxmlformats.org/officeDocument/2006/relationships/<suffix>.
std::string part_rels(const std::vector<std::vector<std::string>>& rels);

// ---- Word ----

// word/document.xml with the usual namespaces declared; `body` is the inner XML of w:body.
std::string docx_document(std::string_view body);
// One paragraph of one run holding `text` (escaped here).
std::string docx_paragraph(std::string_view text);
// A run with a ruby as Word writes it: properties, the reading, the base text (both escaped here).
std::string docx_ruby_run(std::string_view base, std::string_view reading);
// word/comments.xml with one comment per text (escaped here), in order.
std::string docx_comments(const std::vector<std::string>& comments);
// A complete .docx package around `body`; `extra` entries follow the standard ones.
ZipEntries docx_package(std::string_view body, const ZipEntries& extra = {});

// ---- PowerPoint ----

// A text box whose paragraphs are the '\n'-separated pieces of `text` (escaped here).
std::string pptx_shape(std::string_view text);
// A shape with raw paragraph XML (the inner XML of p:txBody after a:bodyPr).
std::string pptx_shape_xml(std::string_view paragraphs);
// A graphic frame holding a table; each cell is one paragraph of text.
std::string pptx_table(const std::vector<std::vector<std::string>>& rows);
// A group shape around `members` (shape XML).
std::string pptx_group(std::string_view members);
// A picture: no text.
std::string pptx_picture();

struct PptxSlide {
    std::string shapes;                // the shape tree's children
    std::optional<std::string> notes;  // the notes page's shapes; none = no notes page
    bool hidden = false;
    std::string part_name;  // "ppt/slides/slideN.xml" by position when empty
};

// A complete .pptx package; slides listed in this order. `extra` entries follow.
ZipEntries pptx_package(const std::vector<PptxSlide>& slides, const ZipEntries& extra = {});

// A comment part (ppt/comments/commentN.xml) holding one comment with `text` (escaped here).
std::string pptx_comments(std::string_view text);

// ---- Excel ----

inline constexpr std::string_view XLSX_MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A cell: <c r="ref" t="type">inner</c>; no r attribute when ref is empty, no t when type is.
std::string xlsx_cell(std::string_view ref, std::string_view type, std::string_view inner);
// A cell holding shared string `index`.
std::string xlsx_shared(std::string_view ref, int index);
// A cell holding `text` (escaped here) as an inline string.
std::string xlsx_inline(std::string_view ref, std::string_view text);
std::string xlsx_row(int r, std::string_view cells);
// A worksheet part around the inner XML of its sheetData.
std::string xlsx_worksheet(std::string_view rows);
// A comment whose body is an author run (as spreadsheet programs write it) and
// then `text` (escaped here) after a line feed.
std::string xlsx_comment(std::string_view ref, std::string_view text);
// A comments part around comment elements.
std::string xlsx_comments(std::string_view comments);
// <t>text</t>, escaped.
std::string xlsx_t(std::string_view text);

struct XlsxSheet {
    std::string name{};
    std::string xml{};              // the sheet part
    std::string comments{};         // the comments part; none when empty
    std::string type{"worksheet"};  // relationship type suffix
    std::string state{};            // "hidden", "veryHidden"
    std::string part{};             // the part's name; xl/worksheets/sheetN.xml by position when empty
};

// A complete workbook package. `strings` are the inner XML of the shared
// strings' <si> elements; the table is left out when there are none.
ZipEntries xlsx_package(const std::vector<XlsxSheet>& sheets, const std::vector<std::string>& strings = {});

}  // namespace lumerith::testing
