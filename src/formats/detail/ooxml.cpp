/*
 * Finds a package's main part, strips the tags from a raw comments part and holds units back until
 * their part has been read. Comment bytes pass through two stages: feed drops invalid UTF-8 and
 * keeps a short tail for the next chunk, then take_valid removes tags from the text built so far.
 * The state of an open tag or reading lives in members, so both may span chunks; finish must come
 * last to flush the tail.
 */
#include "formats/detail/ooxml.h"

#include "text/text.h"

namespace lumerith {

bool is_relationships_namespace(std::string_view uri) noexcept {
    return uri == "http://schemas.openxmlformats.org/officeDocument/2006/relationships" ||
           uri == "http://purl.oclc.org/ooxml/officeDocument/relationships";
}

std::string main_document_part(const ZipArchive& zip, std::string_view fallback) {
    const std::vector<Relationship> rels = read_relationships(zip, "", "/officeDocument");
    const Relationship* main = find_relationship_by_type(rels, "/officeDocument");
    // An external target lies outside the archive and cannot be read as a part, so it gives way to
    // the fallback, as an empty one does.
    if (main && !main->external && !main->target.empty()) return main->target;
    return std::string(fallback);
}

void check_unit_text(std::size_t size, std::size_t more) {
    // Tested before anything is appended, so a text may reach the limit exactly but not pass it.
    if (size + more > MAX_UNIT_TEXT_BYTES)
        throw TooLargeError("the document is too large: more than " + std::to_string(MAX_UNIT_TEXT_BYTES >> 20) +
                            " MB of text in one shape, notes page, cell or comment");
}

void append_unit_text(std::string& text, std::string_view piece) {
    check_unit_text(text.size(), piece.size());
    text.append(piece);
}

void CommentText::feed(std::string_view bytes) {
    // A UTF-8 sequence is at most 4 bytes: the last 3 bytes wait for the next
    // chunk, so that a sequence split between chunks is judged whole.
    pending_.append(bytes);
    if (pending_.size() <= 3) return;
    const std::size_t ready = pending_.size() - 3;
    std::size_t pos = 0;
    std::string valid;
    valid.reserve(ready);
    while (pos < ready) {
        const std::size_t start = pos;
        const char32_t cp = next_code_point(pending_, pos);
        const std::string_view seq = std::string_view(pending_).substr(start, pos - start);
        // next_code_point gives U+FFFD for a byte that starts no valid sequence.
        if (cp == U'\uFFFD' && seq != "\xEF\xBF\xBD") continue;
        valid.append(seq);
    }
    // `pos` can lie past `ready`, as a sequence that starts before it may run into the tail. With
    // "a" and a 4-byte character pending, `ready` is 2 but `pos` ends at 5, and nothing is left to
    // read twice.
    pending_.erase(0, pos);
    take_valid(valid);
}

std::string CommentText::finish() {
    take_valid(drop_invalid_utf8(pending_));
    pending_.clear();
    return std::move(text_);
}

void CommentText::take_valid(std::string_view valid) {
    for (const char c : valid) {
        if (tag_start_ != std::string::npos) {
            if (c == '>') {
                // text_ already holds the "<", so one character past tag_start_ means nothing
                // stood in between. For "a<b>c" the size is 3 against 2, and the cut back to 1
                // leaves "ac".
                if (text_.size() == tag_start_ + 1) {
                    // "<>" is no tag; its ">" is text.
                    text_ += c;
                    tag_start_ = std::string::npos;
                } else {
                    text_.resize(cut_for_tag());
                    tag_start_ = std::string::npos;
                }
                continue;
            }
        } else if (c == '<') {
            tag_start_ = text_.size();
        }
        text_ += c;
    }
}

std::size_t CommentText::cut_for_tag() {
    if (!drop_readings_) return tag_start_;
    // The tag without its "<": "w:rt", "/w:rt", "w:rt w:x=\"1\"", "w:rt/".
    std::string_view tag = std::string_view(text_).substr(tag_start_ + 1);
    const bool end = tag.starts_with('/');
    if (end) tag.remove_prefix(1);
    // A self-closing "rt" has no end tag to come, so counting it would leave the depth raised for
    // good.
    const bool empty = tag.ends_with('/');
    std::string_view name = tag.substr(0, tag.find_first_of(" \t\r\n/"));
    if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    if (name != "rt" || empty) return tag_start_;
    if (!end) {
        if (reading_depth_++ == 0) reading_start_ = tag_start_;
        return tag_start_;
    }
    if (reading_depth_ == 0) return tag_start_;
    // Only the outermost end tag cuts back to where the reading began: "A<rt>b</rt>C" has
    // reading_start_ 1 and becomes "AC".
    return --reading_depth_ == 0 ? reading_start_ : tag_start_;
}

std::string read_comment_part(const ZipArchive& zip, std::string_view name, CommentText::Readings readings) {
    CommentText text(readings);
    zip.read_chunks(
        name,
        [&](std::string_view chunk) {
            text.feed(chunk);
            return true;
        },
        MAX_COMMENT_PART_BYTES, ZipArchive::Use::kept);
    return text.finish();
}

bool HeldUnits::on_unit(const TextUnit& unit) {
    // Pauses are neither held nor counted, so hand_on does not repeat them.
    if (is_pause(unit)) return true;
    bytes_ += unit.label.size() + unit.text.size() + 2 * sizeof(std::string);
    if (bytes_ > MAX_HELD_UNIT_BYTES) return false;
    units_.emplace_back(unit.label, unit.text);
    return true;
}

bool HeldUnits::hand_on(UnitSink& sink) const {
    for (const auto& [label, text] : units_)
        if (!sink.on_unit({label, text})) return false;
    return true;
}

}  // namespace lumerith
