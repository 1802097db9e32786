// A small streaming XML pull scanner for package parts too large to hold as a
// tree (a worksheet, a shared-strings table). The input arrives in chunks; the
// scanner keeps only the unread rest of the last chunk plus the one token that
// straddles a chunk border, so its memory does not grow with the document.
//
// It reports start tags (with their attributes), end tags and character data.
// Entities (the five predefined ones and numeric character references) are
// decoded, CDATA sections come out as text, line ends are normalised as XML
// requires, and comments, processing instructions and the document type
// declaration are skipped. Names are matched on their local part: namespace
// prefixes are dropped, as the package formats bind them to fixed namespaces.
// Malformed input (broken markup, mismatched tags, unknown entities, invalid
// UTF-8, a missing or second root element) throws XmlError.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumerith {

struct XmlError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class XmlScanner {
public:
    enum class Event {
        need_more,  // the buffered input ends inside a token: feed() more or finish()
        start,      // a start tag; an empty-element tag gives start, then end
        end,        // an end tag
        text,       // character data inside the root element (may come in several pieces)
        done,       // the root element is closed and the input is used up
    };

    // Appends the next piece of the document.
    void feed(std::string_view bytes);
    // Says that no further input follows; a token still open is then an error.
    void finish();
    // The next event. Throws XmlError on malformed input.
    Event next();

    // Of the last start or end event: the element's local name.
    std::string_view name() const { return name_; }
    // Of the last start event: an attribute's decoded value by local name.
    std::optional<std::string_view> attribute(std::string_view local_name) const;
    // Of the last text event: the decoded character data.
    const std::string& text() const { return text_; }
    // The depth of the element concerned: for start and end events the element's
    // own depth (the root is 1), for text the depth of the element that holds it.
    std::size_t depth() const { return depth_; }

private:
    struct Attribute {
        std::string name;  // local name
        std::string value;
    };

    Event scan_text();
    Event scan_markup();
    Event scan_start_tag();
    Event scan_end_tag();
    bool skip_until(std::string_view terminator, std::size_t from);
    bool skip_doctype();
    void decode_text(std::string_view raw, std::string& out, bool attribute) const;
    Event incomplete();

    std::string buf_;
    std::size_t pos_ = 0;    // first unread byte of buf_
    std::size_t hint_ = 0;   // where the search for an open token's end resumes (from pos_)
    bool finished_ = false;
    bool started_ = false;   // the byte-order mark check has run
    bool root_seen_ = false;
    bool pending_end_ = false;
    std::vector<std::string> open_;  // qualified names of the open elements
    std::string name_;
    std::string text_;
    std::vector<Attribute> attributes_;
    std::size_t attribute_count_ = 0;
    std::vector<std::string_view> seen_;  // qualified attribute names of the tag being read
    std::size_t depth_ = 0;
};

}  // namespace lumerith
