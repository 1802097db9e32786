/*
 * Gives the Office readers parsed parts and small steps through their trees. A reader gets the
 * main part's name from main_document_part, builds an XmlPart from it, and moves on with
 * child_element and next_element. Both return an empty node when nothing fits, so calls can be
 * chained and loops end by themselves. Comment parts go another way: comment_part_text works on
 * the raw bytes and builds no tree.
 */
#include "search/ooxml.h"

#include "text/text.h"

namespace lumerith {

namespace {
// Transitional and strict spellings of the relationships namespace.
bool is_relationships_namespace(std::string_view uri) noexcept {
    return uri == "http://schemas.openxmlformats.org/officeDocument/2006/relationships" ||
           uri == "http://purl.oclc.org/ooxml/officeDocument/relationships";
}

// The namespace bound to `prefix` at `node`, from the nearest declaration.
std::string_view namespace_of_prefix(pugi::xml_node node, std::string_view prefix) {
    std::string decl = "xmlns:";
    decl += prefix;
    // Walks outwards, so an inner declaration hides an outer one for the same prefix. The document
    // node is no element and ends the walk; an undeclared prefix then gives an empty view, which
    // matches neither namespace.
    for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
        if (pugi::xml_attribute a = n.attribute(decl.c_str())) return a.value();
    }
    return {};
}
}  // namespace

std::string_view local_name(std::string_view qualified_name) noexcept {
    const std::size_t colon = qualified_name.find(':');
    return colon == std::string_view::npos ? qualified_name : qualified_name.substr(colon + 1);
}

bool is_element(pugi::xml_node node, std::string_view local) noexcept {
    return node.type() == pugi::node_element && local_name(node) == local;
}

pugi::xml_node child_element(pugi::xml_node parent, std::string_view local) noexcept {
    // Looks at direct children only. An empty parent has no first child, so the result is empty
    // too.
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (is_element(c, local)) return c;
    }
    return {};
}

pugi::xml_node next_element(pugi::xml_node node, std::string_view local) noexcept {
    for (pugi::xml_node c = node.next_sibling(); c; c = c.next_sibling()) {
        if (is_element(c, local)) return c;
    }
    return {};
}

std::string_view relationship_attribute(pugi::xml_node node, std::string_view local) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name = a.name();
        const std::size_t colon = name.find(':');
        if (colon == std::string_view::npos || name.substr(colon + 1) != local) continue;
        // For id="256" r:id="rId2" the first has no colon and is skipped; the second gives "rId2"
        // if r is bound to a relationships namespace. A prefix bound to something else does not
        // end the search.
        if (is_relationships_namespace(namespace_of_prefix(node, name.substr(0, colon)))) return a.value();
    }
    return {};
}

void append_element_text(pugi::xml_node node, std::string& out) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        // Text inside nested elements is left out: <t>a<b>x</b>c</t> gives "ac".
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
    }
}

std::string element_text(pugi::xml_node node) {
    std::string out;
    append_element_text(node, out);
    return out;
}

XmlPart::XmlPart(const ZipArchive& zip, std::string_view name, unsigned options)
    : name_(name), bytes_(zip.read(name)) {
    // Parsing writes into bytes_ and the tree keeps pointers to it, so bytes_ must not change or
    // move afterwards. It is declared before doc_ and therefore outlives it.
    const pugi::xml_parse_result ok = doc_.load_buffer_inplace(bytes_.data(), bytes_.size(), options);
    if (!ok) {
        throw DocumentError("damaged XML in " + name_ + ": " + ok.description() + " at byte " +
                            std::to_string(ok.offset));
    }
    // With parse_fragment among the options pugixml accepts input without an element, so root()
    // depends on this check.
    if (!doc_.document_element()) throw DocumentError("no XML element in " + name_);
}

std::string main_document_part(const ZipArchive& zip, std::string_view fallback) {
    const std::vector<Relationship> rels = read_relationships(zip, "");
    const Relationship* main = find_relationship_by_type(rels, "/officeDocument");
    // An external target is no entry of this archive, and an empty one names nothing; both give
    // the fallback.
    if (main && !main->external && !main->target.empty()) return main->target;
    return std::string(fallback);
}

std::string strip_tags(std::string_view xml) {
    std::string out;
    out.reserve(xml.size() / 2);
    std::size_t pos = 0;
    // Each round moves pos past the "<" it found. "a<b>c</b>" adds "a", skips to "c", adds it,
    // skips the end tag and gives "ac".
    while (pos < xml.size()) {
        const std::size_t lt = xml.find('<', pos);
        if (lt == std::string_view::npos) {
            out.append(xml.substr(pos));
            break;
        }
        out.append(xml.substr(pos, lt - pos));
        const std::size_t gt = xml.find('>', lt + 1);
        if (gt == std::string_view::npos) {
            // Nothing closes this "<": it and the rest are text.
            out.append(xml.substr(lt));
            break;
        }
        if (gt == lt + 1) {
            // "<>" is no tag; its ">" is read again as text.
            out += '<';
            // For "<>x" the "<" is added and reading goes on at ">", so the whole text stays.
            pos = lt + 1;
        } else {
            pos = gt + 1;
        }
    }
    return out;
}

// The order shows in the result: "<", one invalid byte and ">" become "<>", which strip_tags
// keeps.
std::string comment_part_text(std::string_view bytes) { return strip_tags(drop_invalid_utf8(bytes)); }

}  // namespace lumerith
