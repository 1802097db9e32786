// Word documents: one unit per paragraph of the main document, numbered in the
// order of the paragraphs' start tags, then the comments part as one unit.
#include <string>
#include <vector>

#include "platform/report.h"
#include "search/ooxml.h"
#include "search/search.h"

namespace lumerith {

namespace {
constexpr std::string_view COMMENTS_ENTRY = "word/comments.xml";
constexpr std::string_view COMMENTS_LABEL = "コメント";

// Subtrees without paragraph text: the stand-in copy of content given twice
// (a text box both as a drawing and as a legacy picture), field codes, and
// property blocks (whose w:tab elements are tab stops, not tabs).
bool skipped_in_paragraph(std::string_view local) noexcept {
    return local == "Fallback" || local == "instrText" || local == "pPr" || local == "rPr";
}

// Tracked deletions and the old place of moved text: not part of the text, but
// a paragraph inside them (in a deleted text box) still takes its number.
bool deleted_content(std::string_view local) noexcept { return local == "del" || local == "moveFrom"; }

// The text a run child stands for, or nullptr when it stands for none.
const char* run_child_text(std::string_view local) noexcept {
    if (local == "tab" || local == "ptab") return "\t";
    if (local == "br" || local == "cr") return "\n";
    if (local == "noBreakHyphen") return "-";
    return nullptr;
}

// The next node in document order after `node`'s subtree, staying inside `top`.
pugi::xml_node next_after_subtree(pugi::xml_node node, pugi::xml_node top) {
    for (pugi::xml_node n = node; n && n != top; n = n.parent()) {
        if (pugi::xml_node s = n.next_sibling()) return s;
    }
    return {};
}

pugi::xml_node next_in_order(pugi::xml_node node, pugi::xml_node top) {
    if (pugi::xml_node c = node.first_child()) return c;
    return next_after_subtree(node, top);
}

// The outermost paragraphs under `top`, in order, leaving out mc:Fallback.
void collect_paragraphs(pugi::xml_node top, std::vector<pugi::xml_node>& out) {
    pugi::xml_node n = top.first_child();
    while (n) {
        if (is_element(n, "p")) {
            out.push_back(n);
            n = next_after_subtree(n, top);
        } else if (is_element(n, "Fallback")) {
            n = next_after_subtree(n, top);
        } else {
            n = next_in_order(n, top);
        }
    }
}

// Collects the text of paragraph `p` into `text`. Paragraphs nested in it (in
// text boxes) keep their own text: they are appended to `nested` in start-tag
// order instead.
void paragraph_text(pugi::xml_node p, std::string& text, std::vector<pugi::xml_node>& nested) {
    pugi::xml_node n = p.first_child();
    while (n) {
        if (n.type() != pugi::node_element) {
            n = next_after_subtree(n, p);
            continue;
        }
        const std::string_view local = local_name(n);
        if (local == "p") {
            nested.push_back(n);
            n = next_after_subtree(n, p);
            continue;
        }
        if (skipped_in_paragraph(local)) {
            n = next_after_subtree(n, p);
            continue;
        }
        if (deleted_content(local)) {
            collect_paragraphs(n, nested);
            n = next_after_subtree(n, p);
            continue;
        }
        if (local_name(n.parent()) == "r") {
            if (local == "t") {
                append_element_text(n, text);
            } else if (const char* s = run_child_text(local)) {
                text += s;
            }
            if (local == "t" || local == "tab" || local == "ptab" || local == "br" || local == "cr" ||
                local == "noBreakHyphen" || local == "sym") {
                n = next_after_subtree(n, p);
                continue;
            }
        }
        n = next_in_order(n, p);
    }
}

class ParagraphWalker {
public:
    explicit ParagraphWalker(UnitSink& sink) : sink_(sink) {}

    // Numbers and emits `p` and every paragraph nested in it, depth first, so
    // the units come out in the order of the paragraphs' start tags.
    void emit(pugi::xml_node p) {
        pending_.push_back(p);
        while (!pending_.empty()) {
            const pugi::xml_node current = pending_.back();
            pending_.pop_back();
            text_.clear();
            nested_.clear();
            paragraph_text(current, text_, nested_);
            ++number_;
            if (!text_.empty()) {
                label_.assign("行");
                label_ += std::to_string(number_);
                sink_.on_unit({label_, text_});
            }
            pending_.insert(pending_.end(), nested_.rbegin(), nested_.rend());
        }
    }

private:
    UnitSink& sink_;
    long long number_ = 0;
    std::string text_;
    std::string label_;
    std::vector<pugi::xml_node> nested_;
    std::vector<pugi::xml_node> pending_;
};

void read_paragraphs(const ZipArchive& zip, UnitSink& sink) {
    const XmlPart document(zip, main_document_part(zip, "word/document.xml"));
    if (!is_element(document.root(), "document")) throw DocumentError(document.name() + " is no Word document");
    const pugi::xml_node body = child_element(document.root(), "body");
    if (!body) throw DocumentError(document.name() + " has no body");

    // Every w:p under the body, at any depth (tables, content controls, text
    // boxes), except what stands under mc:Fallback.
    ParagraphWalker walker(sink);
    pugi::xml_node n = body.first_child();
    while (n) {
        if (n.type() == pugi::node_element) {
            const std::string_view local = local_name(n);
            if (local == "p") {
                walker.emit(n);
                n = next_after_subtree(n, body);
                continue;
            }
            if (local == "Fallback") {
                n = next_after_subtree(n, body);
                continue;
            }
        }
        n = next_in_order(n, body);
    }
}

// The comments part searched as raw text; any failure here only costs the comments.
void read_comments(const ZipArchive& zip, UnitSink& sink) {
    std::string text;
    try {
        text = comment_part_text(zip.read(COMMENTS_ENTRY));
    } catch (...) {
        return;
    }
    sink.on_unit({COMMENTS_LABEL, text});
}
}  // namespace

void read_docx_units(const std::string& path, UnitSink& sink) {
    try {
        const ZipArchive zip(path);
        read_paragraphs(zip, sink);
        if (zip.contains(COMMENTS_ENTRY)) read_comments(zip, sink);
    } catch (...) {
        sink.on_failure("Word document search of " + path);
    }
}

}  // namespace lumerith
