// PowerPoint presentations: one unit per text-bearing shape of each slide, in
// the presentation's slide order, then the slide's notes page as one unit;
// after the last slide each comment part as one unit.
#include <string>
#include <vector>

#include "platform/report.h"
#include "search/ooxml.h"
#include "search/search.h"

namespace lumerith {

namespace {
constexpr std::string_view COMMENTS_LABEL = "コメント";
constexpr std::string_view COMMENT_PREFIX = "ppt/comments/comment";
constexpr std::string_view COMMENT_SUFFIX = ".xml";

// A text body's paragraphs joined by "\n"; in a paragraph, run and field texts
// in order and a line break as "\n".
void append_text_body(pugi::xml_node tx_body, std::string& out) {
    bool first = true;
    for (pugi::xml_node p = child_element(tx_body, "p"); p; p = next_element(p, "p")) {
        if (!first) out += '\n';
        first = false;
        for (pugi::xml_node c = p.first_child(); c; c = c.next_sibling()) {
            const std::string_view local = local_name(c);
            if (local == "r" || local == "fld") {
                for (pugi::xml_node t = child_element(c, "t"); t; t = next_element(t, "t")) append_element_text(t, out);
            } else if (local == "br") {
                out += '\n';
            }
        }
    }
}

// A table's cells, row by row, joined by "\n".
void append_table(pugi::xml_node tbl, std::string& out) {
    bool first = true;
    for (pugi::xml_node tr = child_element(tbl, "tr"); tr; tr = next_element(tr, "tr")) {
        for (pugi::xml_node tc = child_element(tr, "tc"); tc; tc = next_element(tc, "tc")) {
            if (!first) out += '\n';
            first = false;
            if (pugi::xml_node body = child_element(tc, "txBody")) append_text_body(body, out);
        }
    }
}

// The table inside a graphic frame, or an empty node (charts, diagrams, media).
pugi::xml_node frame_table(pugi::xml_node frame) {
    return child_element(child_element(child_element(frame, "graphic"), "graphicData"), "tbl");
}

// Calls on_shape(text) for each text-bearing shape of a shape tree, in order:
// every p:sp (its text empty when it has no text body) and every graphic frame
// holding a table. Groups are flattened depth first; of alternate content only
// the preferred choice counts.
template <typename OnShape>
void for_each_text_shape(pugi::xml_node tree, OnShape&& on_shape) {
    std::string text;
    // Children still to visit, innermost group last; iterative so that deep
    // nesting cannot exhaust the stack.
    std::vector<pugi::xml_node> stack;
    pugi::xml_node n = tree.first_child();
    for (;;) {
        if (!n) {
            if (stack.empty()) break;
            n = stack.back();
            stack.pop_back();
            continue;
        }
        const pugi::xml_node next = n.next_sibling();
        const std::string_view local = n.type() == pugi::node_element ? local_name(n) : std::string_view();
        if (local == "sp") {
            text.clear();
            if (pugi::xml_node body = child_element(n, "txBody")) append_text_body(body, text);
            on_shape(text);
        } else if (local == "graphicFrame") {
            if (pugi::xml_node tbl = frame_table(n)) {
                text.clear();
                append_table(tbl, text);
                on_shape(text);
            }
        } else if (local == "grpSp" || local == "AlternateContent") {
            stack.push_back(next);
            n = local == "grpSp" ? n.first_child() : child_element(n, "Choice").first_child();
            continue;
        }
        n = next;
    }
}

pugi::xml_node shape_tree(const XmlPart& part) {
    return child_element(child_element(part.root(), "cSld"), "spTree");
}

// The notes text of a slide: each text-bearing shape's text and a line feed;
// empty when the slide has no notes page. A notes page that cannot be found or
// read gives what was gathered before the failure.
std::string notes_text(const ZipArchive& zip, const std::string& slide_part) {
    std::string text;
    try {
        const std::vector<Relationship> slide_rels = read_relationships(zip, slide_part);
        const Relationship* rel = find_relationship_by_type(slide_rels, "/notesSlide");
        if (!rel || rel->external) return text;
        const XmlPart notes(zip, rel->target);
        for_each_text_shape(shape_tree(notes), [&](const std::string& shape_text) {
            text += shape_text;
            text += '\n';
        });
    } catch (...) {
    }
    return text;
}

void read_slides(const ZipArchive& zip, UnitSink& sink) {
    const XmlPart presentation(zip, main_document_part(zip, "ppt/presentation.xml"));
    if (!is_element(presentation.root(), "presentation")) {
        throw DocumentError(presentation.name() + " is no presentation");
    }
    const std::vector<Relationship> rels = read_relationships(zip, presentation.name());

    std::string label;
    std::string notes_label;
    long long number = 0;
    const pugi::xml_node list = child_element(presentation.root(), "sldIdLst");
    for (pugi::xml_node id = child_element(list, "sldId"); id; id = next_element(id, "sldId")) {
        const std::string_view rid = relationship_attribute(id);
        const Relationship* rel = find_relationship_by_id(rels, rid);
        if (!rel || rel->external) throw DocumentError("slide " + std::string(rid) + " is missing from the presentation");
        ++number;
        label.assign("スライド");
        label += std::to_string(number);

        const XmlPart slide(zip, rel->target);
        const pugi::xml_node tree = shape_tree(slide);
        if (!tree) throw DocumentError(slide.name() + " has no shape tree");
        for_each_text_shape(tree, [&](const std::string& text) {
            if (!text.empty()) sink.on_unit({label, text});
        });

        const std::string notes = notes_text(zip, slide.name());
        if (!notes.empty()) {
            notes_label = label + " ノート";
            sink.on_unit({notes_label, notes});
        }
    }
}

// Each comment part as raw text, in archive order. Failures here never cost
// the slides' units: a damaged part is passed over, an unreadable archive ends
// the step.
void read_comment_parts(const ZipArchive& zip, UnitSink& sink) {
    std::vector<std::string> names;
    try {
        names = zip.entry_names();
    } catch (...) {
        return;
    }
    for (const std::string& name : names) {
        if (!name.starts_with(COMMENT_PREFIX) || !name.ends_with(COMMENT_SUFFIX)) continue;
        std::string text;
        try {
            text = comment_part_text(zip.read(name));
        } catch (...) {
            continue;
        }
        sink.on_unit({COMMENTS_LABEL, text});
    }
}
}  // namespace

void read_pptx_units(const std::string& path, UnitSink& sink) {
    try {
        const ZipArchive zip(path);
        read_slides(zip, sink);
        read_comment_parts(zip, sink);
    } catch (...) {
        sink.on_failure("PowerPoint presentation search of " + path);
    }
}

}  // namespace lumerith
