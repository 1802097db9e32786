// A small streaming XML pull scanner for package parts, which may be too large
// to hold as a tree (a worksheet, a Word document body, a slide). The input
// arrives in chunks; the scanner keeps only the unread rest of the last chunk
// plus the one token that straddles a chunk border, and the names of the open
// elements, so its memory does not grow with the document. Tokens and nesting
// are bounded (formats/limits.h): past a limit it throws TooLargeError.
//
// It reports start tags (with their attributes), end tags and character data.
// Entities (the five predefined ones and numeric character references) are
// decoded, CDATA sections come out as text, line ends are normalised as XML
// requires, and comments, processing instructions and the document type
// declaration are skipped: entities that a document type declares are never
// expanded (a reference to one is an error). Element names are matched on
// their local part, as the package formats bind prefixes to fixed namespaces;
// where a prefix matters (r:id beside id), an attribute's namespace can be
// asked for. Input in UTF-16 (with a byte-order mark, or starting with "<") is
// read as well as UTF-8. Malformed input (broken markup, mismatched tags,
// unknown entities, invalid UTF-8, a missing or second root element) throws
// XmlError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/limits.h"

namespace lumerith {

struct XmlError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Decoding one reference ("amp", "#x41": without '&' and ';'), appended to
// `out` as UTF-8; both scanners take it from here, each with its own answer
// to a fault.
enum class ReferenceFault { none, empty, bad_digit, out_of_range, forbidden, unknown };
ReferenceFault decode_xml_reference(std::string_view entity, std::string& out);

// A document passed one of the scanner's limits; the message says which, to
// follow "the part ... is too large: ".
struct XmlLimitError : TooLargeError {
    using TooLargeError::TooLargeError;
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
    // The next event. Throws XmlError on malformed input, TooLargeError past a limit.
    Event next();

    // What the accessors below return describes the last event and stays valid
    // until the next call of next() or feed().

    // Of the last start or end event: the element's local name.
    std::string_view name() const { return name_; }
    // Of the last start event: the decoded value of the first attribute with
    // this local name, whatever its prefix.
    std::optional<std::string_view> attribute(std::string_view local_name) const;
    // Of the last start event: the attribute with exactly this qualified name.
    std::optional<std::string_view> qualified_attribute(std::string_view qualified_name) const;
    // Of the last start event: the first prefixed attribute with this local name
    // whose prefix is bound to a namespace that `in_namespace` accepts.
    std::optional<std::string_view> attribute_in(std::string_view local_name,
                                                 bool (*in_namespace)(std::string_view uri)) const;
    // Of the last text event: the decoded character data.
    const std::string& text() const { return text_; }
    // Of the last text event, for readers that keep white space the way a tree
    // parser does: whether it came from a CDATA section, whether the character
    // data as written is only spaces, tabs and line ends, and whether an end
    // tag follows it directly (told of character data, never of CDATA).
    bool text_is_cdata() const { return text_cdata_; }
    bool text_is_blank() const { return text_blank_; }
    bool text_ends_element() const { return text_before_end_; }
    // The depth of the element concerned: for start and end events the element's
    // own depth (the root is 1), for text the depth of the element that holds it.
    std::size_t depth() const { return depth_; }

private:
    // Names and plain values point into the buffer, valid until the next feed;
    // a value with references or line ends is decoded into `decoded`.
    struct Attribute {
        std::string_view qname;
        std::size_t local = 0;  // where the local part of qname starts
        std::string_view raw;
        bool needs_decoding = false;
        std::string decoded;
        std::string_view local_name() const { return qname.substr(local); }
        std::string_view prefix() const { return local == 0 ? std::string_view() : qname.substr(0, local - 1); }
        std::string_view value() const { return needs_decoding ? std::string_view(decoded) : raw; }
    };
    struct Binding {
        std::size_t depth;  // of the element that declares it
        std::string prefix;
        std::string uri;
    };
    enum class Encoding { unknown, utf8, utf16le, utf16be };

    void detect_encoding();
    void append_input(std::string_view bytes);
    void append_utf16(std::string_view bytes);
    Event scan_text();
    Event scan_markup();
    Event scan_start_tag();
    void take_attribute(std::string_view qname, std::string_view raw_value, std::size_t depth);
    Event scan_end_tag();
    Event end_element(std::string_view qname);
    void pop_ended();
    bool skip_until(std::string_view terminator, std::size_t from);
    bool skip_doctype();
    void decode_text(std::string_view raw, std::string& out, bool attribute) const;
    void check_duplicate_attributes() const;
    void push_open(std::string_view qname);
    std::string_view open_top() const;
    std::size_t open_bytes_ = 0;
    std::string_view namespace_of(std::string_view prefix) const;
    Event incomplete(std::size_t limit);

    Encoding encoding_ = Encoding::unknown;
    std::string head_;      // the first bytes, until the encoding is known
    std::string odd_byte_;  // UTF-16: a code unit split between chunks
    char16_t high_surrogate_ = 0;

    std::string buf_;
    std::size_t pos_ = 0;   // first unread byte of buf_
    std::size_t hint_ = 0;  // where the search for an open token's end resumes (from pos_)
    bool finished_ = false;
    bool started_ = false;  // the byte-order mark check has run
    bool root_seen_ = false;
    bool pending_end_ = false;  // an empty-element tag has given its start event
    bool pop_pending_ = false;  // the element of the last end event is still on the stack

    // Qualified names of the open elements, one after another.
    std::string open_names_;
    std::vector<std::uint32_t> open_starts_;
    std::vector<Binding> bindings_;          // namespace declarations of the open elements
    std::vector<Binding> pending_bindings_;  // those of the tag being read
    std::size_t new_bindings_ = 0;
    std::size_t binding_bytes_ = 0;

    std::string_view name_;  // in open_names_
    std::string text_;
    bool text_cdata_ = false;
    bool text_blank_ = false;
    bool text_before_end_ = false;
    std::vector<Attribute> attributes_;
    std::size_t attribute_count_ = 0;
    mutable std::vector<std::string_view> seen_;  // for the duplicate-attribute check
    std::size_t depth_ = 0;
};

}  // namespace lumerith
