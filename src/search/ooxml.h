// The layer that the Office readers (.docx, .xlsx, .pptx) share: find a part
// through the package relationships, parse it, look at elements by local name,
// and turn a raw comments part into searchable text.
//
// Element names are compared by their local name only ("w:p" and "p" are both
// "p"): documents in the wild use other prefixes than the usual ones, and the
// readers never need two namespaces' elements of the same local name apart.
#pragma once

#include <pugixml.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

#include "search/zip_archive.h"

namespace lumerith {

// The file is an archive but not the document its extension promises, or one
// of its parts is damaged.
struct DocumentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "w:p" -> "p"; a name without a prefix is its own local name.
std::string_view local_name(std::string_view qualified_name) noexcept;
inline std::string_view local_name(pugi::xml_node node) noexcept { return local_name(node.name()); }
inline std::string_view local_name(pugi::xml_attribute attr) noexcept { return local_name(attr.name()); }

// True for an element whose local name is `local`.
bool is_element(pugi::xml_node node, std::string_view local) noexcept;
// The first child element with that local name, or an empty node.
pugi::xml_node child_element(pugi::xml_node parent, std::string_view local) noexcept;
// The next sibling element with that local name, or an empty node.
pugi::xml_node next_element(pugi::xml_node node, std::string_view local) noexcept;

// The value of the attribute `local` in the relationships namespace (r:id,
// r:embed), whatever its prefix; empty when there is none. Unprefixed
// attributes of the same local name (a slide's own "id") are not taken.
std::string_view relationship_attribute(pugi::xml_node node, std::string_view local = "id");

// The text of an element: its character data and CDATA children joined, in order.
std::string element_text(pugi::xml_node node);
void append_element_text(pugi::xml_node node, std::string& out);

// One parsed XML part of a package. The bytes are parsed in place, so a large
// part is held once, not twice. Throws ZipError when the entry cannot be read,
// DocumentError when it is not well-formed XML.
class XmlPart {
public:
    // Keeps a character-data node that is only white space when it is its
    // element's only child (<w:t xml:space="preserve"> </w:t>).
    static constexpr unsigned PARSE_OPTIONS = pugi::parse_default | pugi::parse_ws_pcdata_single;

    XmlPart(const ZipArchive& zip, std::string_view name, unsigned options = PARSE_OPTIONS);
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    const std::string& name() const noexcept { return name_; }
    // The document element; never empty after construction.
    pugi::xml_node root() const noexcept { return doc_.document_element(); }

private:
    std::string name_;
    std::string bytes_;  // the parsed document points into these bytes
    pugi::xml_document doc_;
};

// The package's main part (word/document.xml, xl/workbook.xml,
// ppt/presentation.xml) through the officeDocument relationship of the package
// relationships; `fallback` when the package names none. Throws when the
// package relationships are damaged.
std::string main_document_part(const ZipArchive& zip, std::string_view fallback);

// Deletes every stretch from "<" to the next ">" that holds at least one
// character in between (line breaks included). "<>" and a "<" with no ">"
// after it stay; everything else, entity references included, stays as written.
std::string strip_tags(std::string_view xml);

// A raw comments part as one searchable text: bytes that are not valid UTF-8
// dropped, then the tags removed. No XML parsing, so a damaged part still reads.
std::string comment_part_text(std::string_view bytes);

}  // namespace lumerith
