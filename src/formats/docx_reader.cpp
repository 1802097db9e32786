// Word documents: one unit per paragraph of the main document, numbered in the
// order of the paragraphs' start tags, then the comments part as one unit.
//
// The document body is read as a stream of XML events, so a body of any size
// costs the memory of one paragraph (with the text boxes inside it). Its units
// are handed on once the whole body has been read: a damaged body gives none.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/detail/ooxml.h"
#include "formats/detail/reader_checks.h"
#include "formats/detail/sheet_scanner.h"
#include "formats/readers.h"
#include "formats/unreadable.h"

namespace lumerith {

namespace {
constexpr std::string_view COMMENTS_ENTRY = "word/comments.xml";
constexpr std::string_view COMMENTS_LABEL = "コメント";

// How the children of an open element are read.
enum class Mode : std::uint8_t {
    skip,       // nothing below counts: outside the body, mc:Fallback, field codes, properties
    collect,    // the body, or deleted content: only paragraphs count, not text
    paragraph,  // inside a paragraph: runs give text, nested paragraphs (text boxes) their own
    text,       // a run's w:t: its character data is text
};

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

// Run children whose content is never walked.
bool run_leaf(std::string_view local) noexcept {
    return local == "t" || local == "tab" || local == "ptab" || local == "br" || local == "cr" ||
           local == "noBreakHyphen" || local == "sym";
}

// Reads the body's events from either scanner: the lean one where the part
// is plain, the general one otherwise; both give the same events.
class BodyReader {
public:
    BodyReader(const std::string& part, UnitSink& sink) : part_(part), sink_(sink) {}

    // Returns the sink's answer to the units the event let out.
    template <class Scanner>
    bool on_event(const Scanner& s, XmlScanner::Event e) {
        switch (e) {
            case XmlScanner::Event::start: on_start(s); return true;
            case XmlScanner::Event::end: return on_end();
            case XmlScanner::Event::text: on_text(s); return true;
            default: return true;
        }
    }

    void finish() const {
        if (!body_seen_) throw DocumentError("the part " + part_ + " has no document body");
    }

private:
    struct alignas(4) Frame {
        Mode children;
        bool is_run;
        bool is_paragraph;
        bool is_ruby = false;
    };
    struct Paragraph {
        long long number;
        std::string text;
    };

    template <class Scanner>
    void on_start(const Scanner& s) {
        const std::string_view local = s.name();
        if (frames_.empty()) {
            if (local != "document") throw DocumentError("the part " + part_ + " is no Word document");
            frames_.push({Mode::skip, false, false});
            return;
        }
        const Frame parent = frames_.back();
        Mode mode = Mode::skip;
        bool paragraph = false;
        if (frames_.size() == 1) {
            // The first w:body under the root; everything else there holds no paragraphs.
            if (local == "body" && !body_seen_) {
                body_seen_ = true;
                mode = Mode::collect;
            }
        } else if (parent.children == Mode::collect) {
            if (local == "p") {
                paragraph = true;
            } else if (local != "Fallback") {
                mode = Mode::collect;
            }
        } else if (parent.children == Mode::paragraph) {
            if (local == "p") {
                paragraph = true;
            } else if (skipped_in_paragraph(local) || (parent.is_ruby && local == "rt")) {
                // A ruby's reading stands above its base text on the line: the
                // line reads as the base text alone.
                mode = Mode::skip;
            } else if (deleted_content(local)) {
                mode = Mode::collect;
            } else if (parent.is_run && run_leaf(local)) {
                if (local == "t") {
                    mode = Mode::text;
                    t_has_child_ = false;
                } else if (const char* c = run_child_text(local)) {
                    append(c);
                }
            } else {
                mode = Mode::paragraph;
            }
        } else if (parent.children == Mode::text) {
            t_has_child_ = true;  // an element inside w:t: its content is no text
        }
        if (paragraph) {
            mode = Mode::paragraph;
            if (open_count_ == open_.size()) open_.emplace_back();
            open_[open_count_].number = ++number_;
            open_[open_count_].text.clear();
            ++open_count_;
        }
        frames_.push({mode, local == "r", paragraph, local == "ruby"});
        // Nothing below a skipped element counts (its frames only come and
        // go): a scanner that can pass over them gives none of their events.
        // Most of a body's markup is run and paragraph properties.
        if constexpr (requires { s.skip_children(); })
            if (mode == Mode::skip) s.skip_children();
    }

    bool on_end() {
        const Frame f = frames_.back();
        frames_.pop();
        if (!f.is_paragraph) return true;
        Paragraph& p = open_[--open_count_];
        if (!p.text.empty()) {
            held_bytes_ += sizeof(Paragraph);
            // The texts trade places, so that each slot's buffer is used again.
            if (done_count_ == done_.size()) done_.emplace_back();
            done_[done_count_].number = p.number;
            done_[done_count_].text.swap(p.text);
            ++done_count_;
        }
        return open_count_ != 0 || done_count_ == 0 || emit_group();
    }

    template <class Scanner>
    void on_text(const Scanner& s) {
        if (frames_.back().children != Mode::text) return;
        // As a tree parser keeps it: white space alone counts only as the whole
        // content of w:t (<w:t xml:space="preserve"> </w:t>).
        if (!s.text_is_cdata() && s.text_is_blank() && (t_has_child_ || !s.text_ends_element())) return;
        t_has_child_ = true;
        append(s.text());
    }

    void append(std::string_view piece) {
        // One paragraph and the paragraphs of its text boxes are held together.
        if (held_bytes_ + piece.size() > MAX_UNIT_TEXT_BYTES)
            throw TooLargeError("the part " + part_ + " is too large: one paragraph holds more than " +
                                std::to_string(MAX_UNIT_TEXT_BYTES >> 20) + " MB of text");
        held_bytes_ += piece.size();
        open_[open_count_ - 1].text.append(piece);
    }

    // An outermost paragraph has ended: it and the paragraphs nested in it go
    // out in the order of their start tags, which is the order of their numbers.
    bool emit_group() {
        const auto done_end = done_.begin() + static_cast<std::ptrdiff_t>(done_count_);
        std::sort(done_.begin(), done_end, [](const Paragraph& a, const Paragraph& b) { return a.number < b.number; });
        for (auto it = done_.begin(); it != done_end; ++it) {
            label_.assign("行");
            label_ += std::to_string(it->number);
            if (!sink_.on_unit({label_, it->text})) return false;
        }
        done_count_ = 0;
        held_bytes_ = 0;
        return true;
    }

    const std::string& part_;
    UnitSink& sink_;
    LevelStack<Frame> frames_;
    std::vector<Paragraph> open_;  // the paragraphs open now, innermost last; slots kept for reuse
    std::size_t open_count_ = 0;
    std::vector<Paragraph> done_;  // ended paragraphs with text, waiting for their outermost one; slots kept
    std::size_t done_count_ = 0;
    std::size_t held_bytes_ = 0;
    long long number_ = 0;
    bool body_seen_ = false;
    bool t_has_child_ = false;
    std::string label_;
};

// Returns whether to go on: false when the sink said to stop.
bool read_paragraphs(const ZipArchive& zip, UnitSink& sink) {
    const std::string part = main_document_part(zip, "word/document.xml");
    // Most bodies are plain XML, which the lean scanner reads in a fraction of
    // the time. Where it gives up, nothing has reached `sink` yet (the first
    // reads of read_lean_part_whole go to a holding or a checking sink, and a
    // later one reads the same bytes again): the part is read again whole
    // with the general scanner, the reference for what it means and how it fails.
    const PartRead lean = read_lean_part_whole(sink, [&](UnitSink& to) {
        BodyReader reader(part, to);
        const PartRead read = scan_lean_part(
            zip, part, [&](const SheetScanner& s, XmlScanner::Event e) { return reader.on_event(s, e); });
        if (read == PartRead::whole) reader.finish();
        return read;
    });
    if (lean != PartRead::left_to_general) return lean == PartRead::whole;
    return read_part_whole(sink, [&](UnitSink& to) {
        BodyReader reader(part, to);
        if (!scan_part(zip, part, [&](const XmlScanner& s, XmlScanner::Event e) { return reader.on_event(s, e); }))
            return false;
        reader.finish();
        return true;
    });
}

// The comments part searched as raw text, ruby readings left out as in the
// body; any failure here only costs the comments, unless the part is too
// large to hold.
void read_comments(const ZipArchive& zip, UnitSink& sink) {
    std::string text;
    try {
        text = read_comment_part(zip, COMMENTS_ENTRY, CommentText::Readings::dropped);
    } catch (const TooLargeError&) {
        throw;
    } catch (...) {
        if (transient_current()) throw;
        return;
    }
    sink.on_unit({COMMENTS_LABEL, text});
}
}  // namespace

SheetCellsRead read_docx_body_units(std::string_view part, std::size_t chunk, bool lean) {
    struct Collect final : UnitSink {
        std::vector<std::string>& units;
        explicit Collect(std::vector<std::string>& u) : units(u) {}
        bool on_unit(const TextUnit& unit) override {
            units.push_back(std::string(unit.label) + ":" + std::string(unit.text));
            return true;
        }
    };
    SheetCellsRead out;
    Collect sink(out.cells);
    const std::string name = "word/document.xml";
    BodyReader reader(name, sink);
    check_part(part, chunk, lean, reader, out);
    if (!out.left_to_general && out.error.empty()) {
        try {
            reader.finish();
        } catch (const std::exception& e) {
            out.error = e.what();
        }
    }
    return out;
}

void read_docx_units(const std::string& path, UnitSink& sink, const ReadRequest& request) {
    try {
        const ZipArchive zip(path, request.budget.inflated_bytes);
        if (!read_paragraphs(zip, sink)) return;
        if (zip.contains(COMMENTS_ENTRY)) read_comments(zip, sink);
    } catch (...) {
        report_unreadable(sink, path, "Word document search", "Word document");
    }
}

}  // namespace lumerith
