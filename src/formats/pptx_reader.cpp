// PowerPoint presentations: one unit per text-bearing shape of each slide, in
// the presentation's slide order, then the slide's notes page as one unit;
// after the last slide each comment part as one unit.
//
// Slides and notes pages are read as streams of XML events, so a part of any
// size costs the memory of one shape's text. A slide's units are handed on
// once the whole slide has been read: a damaged slide gives none.
#include <cstdint>
#include <string>
#include <vector>

#include "formats/detail/ooxml.h"
#include "formats/readers.h"
#include "formats/unreadable.h"

namespace lumerith {

namespace {
constexpr std::string_view COMMENTS_LABEL = "コメント";
constexpr std::string_view COMMENT_PREFIX = "ppt/comments/comment";
constexpr std::string_view COMMENT_SUFFIX = ".xml";

// How the children of an open element are read. A shape's text is its text
// body's paragraphs joined by "\n"; in a paragraph, run and field texts in
// order (of a ruby, its base text without the reading) and a line break as
// "\n". A table's text is its cells, row by row, joined by "\n".
enum class Mode : std::uint8_t {
    skip,
    root,          // the part's root: its first p:cSld
    common_slide,  // p:cSld: its first p:spTree
    tree,          // p:spTree, a group, the chosen branch of alternate content: shapes
    alternate,     // mc:AlternateContent: its first mc:Choice
    shape,         // p:sp: its first p:txBody
    frame,         // p:graphicFrame: its first a:graphic
    graphic,       // a:graphic: its first a:graphicData
    graphic_data,  // a:graphicData: its first a:tbl
    table,         // a:tbl: rows
    row,           // a:tr: cells
    cell,          // a:tc: its first a:txBody
    text_body,     // paragraphs
    paragraph,     // runs, fields, line breaks, ruby
    run,           // a:r, a:fld: their a:t, ruby
    ruby,          // a:ruby: the runs of its a:rubyBase; its reading (a:rt) stands above the line
    text,          // a:t: character data
};

// Calls on_shape(text, has_text_body), which answers whether to go on, for
// each text-bearing shape of the part's shape tree, in order: every p:sp (its text empty when it has no text body)
// and every graphic frame holding a table. Groups are flattened depth first; of
// alternate content only the preferred choice counts.
template <class OnShape>
class ShapeReader {
public:
    ShapeReader(const std::string& part, OnShape& on_shape) : part_(part), on_shape_(on_shape) {}

    bool on_event(const XmlScanner& s, XmlScanner::Event e) {
        switch (e) {
            case XmlScanner::Event::start: on_start(s.name()); return true;
            case XmlScanner::Event::end: return on_end();
            case XmlScanner::Event::text: on_text(s); return true;
            default: return true;
        }
    }

    bool found_tree() const { return found_tree_; }

private:
    struct alignas(4) Frame {
        Mode children;
        bool took_first = false;  // the one child element this frame reads has been met
        bool ends_shape = false;  // a p:sp, or a graphic frame
    };

    // The child that a "first child only" frame reads: the first one of that name.
    static bool first_of(Frame& parent, std::string_view local, std::string_view wanted) {
        if (local != wanted || parent.took_first) return false;
        parent.took_first = true;
        return true;
    }

    void on_start(std::string_view local) {
        if (frames_.empty()) {
            frames_.push({Mode::root});
            return;
        }
        frames_.push(child_frame(frames_.back(), local));
    }

    // The frame of the child element `local` of `parent`, after what its
    // start adds to the shape's text.
    Frame child_frame(Frame& parent, std::string_view local) {
        switch (parent.children) {
            case Mode::root:
            case Mode::common_slide:
            case Mode::tree:
            case Mode::alternate:
            case Mode::shape: return in_shape_tree(parent, local);
            case Mode::frame:
            case Mode::graphic:
            case Mode::graphic_data:
            case Mode::table:
            case Mode::row:
            case Mode::cell: return in_table(parent, local);
            case Mode::text_body:
            case Mode::paragraph:
            case Mode::run:
            case Mode::ruby:
            case Mode::text: return in_text(parent, local);
            case Mode::skip: break;
        }
        return {Mode::skip};
    }

    // From the part's root down to a shape's text body.
    Frame in_shape_tree(Frame& parent, std::string_view local) {
        switch (parent.children) {
            case Mode::root:
                if (first_of(parent, local, "cSld")) return {Mode::common_slide};
                break;
            case Mode::common_slide:
                if (first_of(parent, local, "spTree")) {
                    found_tree_ = true;
                    return {Mode::tree};
                }
                break;
            case Mode::tree:
                if (local == "sp") {
                    text_.clear();
                    has_text_body_ = false;
                    return {Mode::shape, false, true};
                }
                if (local == "graphicFrame") {
                    text_.clear();
                    has_table_ = false;
                    return {Mode::frame, false, true};
                }
                if (local == "grpSp") return {Mode::tree};
                if (local == "AlternateContent") return {Mode::alternate};
                break;
            case Mode::alternate:
                if (first_of(parent, local, "Choice")) return {Mode::tree};
                break;
            case Mode::shape:
                if (first_of(parent, local, "txBody")) {
                    has_text_body_ = true;
                    first_paragraph_ = true;
                    return {Mode::text_body};
                }
                break;
            default: break;
        }
        return {Mode::skip};
    }

    // From a graphic frame down to its table's cells' text bodies.
    Frame in_table(Frame& parent, std::string_view local) {
        switch (parent.children) {
            case Mode::frame:
                if (first_of(parent, local, "graphic")) return {Mode::graphic};
                break;
            case Mode::graphic:
                if (first_of(parent, local, "graphicData")) return {Mode::graphic_data};
                break;
            case Mode::graphic_data:
                if (first_of(parent, local, "tbl")) {
                    has_table_ = true;
                    first_cell_ = true;
                    return {Mode::table};
                }
                break;
            case Mode::table:
                if (local == "tr") return {Mode::row};
                break;
            case Mode::row:
                if (local == "tc") {
                    if (!first_cell_) append("\n");
                    first_cell_ = false;
                    return {Mode::cell};
                }
                break;
            case Mode::cell:
                if (first_of(parent, local, "txBody")) {
                    first_paragraph_ = true;
                    return {Mode::text_body};
                }
                break;
            default: break;
        }
        return {Mode::skip};
    }

    // Inside a text body: paragraphs, runs, ruby and a:t.
    Frame in_text(Frame& parent, std::string_view local) {
        switch (parent.children) {
            case Mode::text_body:
                if (local == "p") {
                    if (!first_paragraph_) append("\n");
                    first_paragraph_ = false;
                    return {Mode::paragraph};
                }
                break;
            case Mode::paragraph:
                if (local == "r" || local == "fld") return {Mode::run};
                if (local == "br") append("\n");
                if (local == "ruby") return {Mode::ruby};
                break;
            case Mode::run:
                if (local == "t") {
                    t_has_child_ = false;
                    return {Mode::text};
                }
                if (local == "ruby") return {Mode::ruby};
                break;
            case Mode::ruby:
                if (local == "rubyBase") return {Mode::paragraph};
                break;
            case Mode::text:
                t_has_child_ = true;  // an element inside a:t: its content is no text
                break;
            default: break;
        }
        return {Mode::skip};
    }

    bool on_end() {
        const Frame f = frames_.back();
        frames_.pop();
        if (!f.ends_shape) return true;
        if (f.children == Mode::shape) return on_shape_(text_, has_text_body_);
        return !has_table_ || on_shape_(text_, true);
    }

    void on_text(const XmlScanner& s) {
        if (frames_.back().children != Mode::text) return;
        // As a tree parser keeps it: white space alone counts only as the whole content of a:t.
        if (!s.text_is_cdata() && s.text_is_blank() && (t_has_child_ || !s.text_ends_element())) return;
        t_has_child_ = true;
        append(s.text());
    }

    void append(std::string_view piece) { append_unit_text(text_, piece); }

    const std::string& part_;
    OnShape& on_shape_;
    LevelStack<Frame> frames_;
    std::string text_;
    bool found_tree_ = false;
    bool has_text_body_ = false;
    bool has_table_ = false;
    bool first_paragraph_ = false;
    bool first_cell_ = false;
    bool t_has_child_ = false;
};

// Whether the part was read to its end (false: on_shape said to stop), and
// whether it had a shape tree.
struct ShapesRead {
    bool whole = true;
    bool found_tree = false;
};

template <class OnShape>
ShapesRead read_shapes(const ZipArchive& zip, const std::string& part, OnShape&& on_shape) {
    ShapeReader<OnShape> reader(part, on_shape);
    const bool whole =
        scan_part(zip, part, [&](const XmlScanner& s, XmlScanner::Event e) { return reader.on_event(s, e); });
    return {whole, reader.found_tree()};
}

// The notes text of a slide: the text of each shape that has a text body, and
// a line feed after each; empty when the slide has no notes page. The slide
// picture placeholder has no text body and takes no part. A notes page that
// cannot be found or read gives no text, unless it is too large to read.
std::string notes_text(const ZipArchive& zip, const std::string& slide_part) {
    std::string text;
    try {
        const std::vector<Relationship> slide_rels = read_relationships(zip, slide_part, "/notesSlide");
        const Relationship* rel = find_relationship_by_type(slide_rels, "/notesSlide");
        if (!rel || rel->external) return text;
        read_shapes(zip, rel->target, [&](const std::string& shape_text, bool has_text_body) {
            if (!has_text_body) return true;
            append_unit_text(text, shape_text);
            append_unit_text(text, "\n");
            return true;
        });
    } catch (const TooLargeError&) {
        throw;
    } catch (...) {
        if (transient_current()) throw;
        text.clear();
    }
    return text;
}

// The slides' relationship ids in presentation order.
std::vector<std::string> slide_list(const ZipArchive& zip, const std::string& part) {
    std::vector<std::string> ids;
    bool in_list = false;
    bool list_seen = false;
    scan_part(
        zip, part,
        [&](const XmlScanner& s, XmlScanner::Event e) {
            if (e == XmlScanner::Event::start) {
                if (s.depth() == 1 && s.name() != "presentation")
                    throw DocumentError("the part " + part + " is no presentation");
                if (s.depth() == 2 && s.name() == "sldIdLst" && !list_seen) in_list = list_seen = true;
                if (in_list && s.depth() == 3 && s.name() == "sldId")
                    ids.emplace_back(s.attribute_in("id", is_relationships_namespace).value_or(""));
            } else if (e == XmlScanner::Event::end && s.depth() == 2) {
                in_list = false;
            }
        },
        ZipArchive::Use::kept, MAX_MAIN_PART_BYTES);
    return ids;
}

// Returns whether to go on: false when the sink said to stop.
bool read_slides(const ZipArchive& zip, UnitSink& sink) {
    const std::string presentation = main_document_part(zip, "ppt/presentation.xml");
    const std::vector<std::string> ids = slide_list(zip, presentation);
    const std::vector<Relationship> rels = read_relationships(zip, presentation);

    std::string label;
    std::string notes_label;
    long long number = 0;
    for (const std::string& rid : ids) {
        const Relationship* rel = find_relationship_by_id(rels, rid);
        if (!rel || rel->external) throw DocumentError("slide " + rid + " is missing from the presentation");
        ++number;
        label.assign("スライド");
        label += std::to_string(number);

        const bool go_on = read_part_whole(sink, [&](UnitSink& to) {
            const ShapesRead read = read_shapes(zip, rel->target, [&](const std::string& text, bool) {
                return text.empty() || to.on_unit({label, text});
            });
            if (!read.whole) return false;
            if (!read.found_tree) throw DocumentError("the slide " + rel->target + " has no shape tree");
            return true;
        });
        if (!go_on) return false;

        const std::string notes = notes_text(zip, rel->target);
        if (!notes.empty()) {
            notes_label = label + " ノート";
            if (!sink.on_unit({notes_label, notes})) return false;
        }
        // A slide may give no unit: the sink may stop us here too.
        if (!sink.on_unit(PAUSE)) return false;
    }
    return true;
}

// Each comment part as raw text, in archive order. Failures here never cost
// the slides' units: a damaged part is passed over, an unreadable archive ends
// the step. A part too large to hold makes the file unreadable.
void read_comment_parts(const ZipArchive& zip, UnitSink& sink) {
    std::vector<std::string> names;
    try {
        names = zip.entry_names();
    } catch (...) {
        if (transient_current()) throw;
        return;
    }
    for (const std::string& name : names) {
        if (!name.starts_with(COMMENT_PREFIX) || !name.ends_with(COMMENT_SUFFIX)) continue;
        std::string text;
        try {
            text = read_comment_part(zip, name);
        } catch (const TooLargeError&) {
            throw;
        } catch (...) {
            if (transient_current()) throw;
            continue;
        }
        if (!sink.on_unit({COMMENTS_LABEL, text})) return;
    }
}
}  // namespace

void read_pptx_units(const std::string& path, UnitSink& sink, const ReadRequest& request) {
    try {
        const ZipArchive zip(path, request.budget.inflated_bytes);
        if (!read_slides(zip, sink)) return;
        read_comment_parts(zip, sink);
    } catch (...) {
        report_unreadable(sink, path, "PowerPoint presentation search", "presentation");
    }
}

}  // namespace lumerith
