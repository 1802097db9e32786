// A lean scanner for worksheet parts, which hold most of a workbook's bytes:
// hundreds of thousands of <c>, <v>, <is> and <t> elements and little else.
// It gives the same events as XmlScanner (start, end, text, with depth and
// local name) for the documents it reads, but decodes no attribute, keeps no
// attribute except r and t, and finds the next tag with vectorised byte search.
//
// The shared-strings part, the other large part of a workbook, is read with it
// too: it needs no attribute at all.
//
// It reads a plain subset of XML: UTF-8, references in character data only
// (the five predefined entities and character references), no carriage
// return, no CDATA section, no document type declaration. Whatever
// lies outside that subset, and every document XmlScanner would refuse,
// makes it leave the part to XmlScanner before it reports any event XmlScanner
// would not: next() then gives done, and left_to_general() says why. The
// caller reads the part again with XmlScanner, which stays the reference for
// what a part means and how it fails. The events given before that are those
// XmlScanner gives for the same part. Leaving is an answer, not a failure: the
// scanner throws nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/detail/xml_scanner.h"

namespace lumerith {

class SheetScanner {
public:
    using Event = XmlScanner::Event;

    // The bytes must stay valid until next() has given need_more: the
    // scanner reads them in place, and holds only what is left unread then.
    // Ignored once the part is left to the general scanner.
    void feed(std::string_view bytes);
    void finish();
    // As XmlScanner's; done for good also once the part is left to the
    // general scanner.
    Event next();
    // Whether the part needs the general scanner: the done that next() gave
    // ends this scanner's reading, not the part.
    bool left_to_general() const { return left_; }
    // Asked right after a start event: the element's content is of no
    // interest. next() still reads it, and leaves the part wherever it would,
    // but gives none of its events, only the element's own end. A request
    // about the reading, not the event: callable on the scanner handed to a
    // handler.
    void skip_children() const { quiet_depth_ = open_starts_.size(); }

    // The local name, found when asked: most events' names are never asked
    // for (the ends, the skipped content).
    std::string_view name() const {
        for (std::size_t i = qname_.size(); i-- > 0;)
            if (qname_[i] == ':') return qname_.substr(i + 1);
        return qname_;
    }
    // Only "r" and "t" are kept: any other name has no value here.
    std::optional<std::string_view> attribute(std::string_view local_name) const;
    std::string_view text() const { return text_; }
    // Of the last text event, as XmlScanner gives them (a CDATA section is
    // left to it).
    bool text_is_cdata() const { return false; }
    bool text_is_blank() const { return text_blank_; }
    bool text_ends_element() const { return text_before_end_; }
    std::size_t depth() const { return depth_; }

private:
    Event next_event();
    bool join_more();
    Event hold_rest();
    Event scan_text();
    Event scan_markup();
    Event scan_start_tag();
    Event scan_end_tag();
    Event end_element();
    void pop_ended();
    bool skip_until(std::string_view terminator, std::size_t from);
    Event incomplete();
    [[gnu::cold, gnu::noinline]] Event leave();

    // What is read: the caller's chunk itself, or buf_. buf_ holds the
    // unread rest of the last chunk and, in a joint, the first chunk_taken_
    // bytes of the next one after the held_ bytes of that rest.
    static constexpr std::size_t JOINT_BYTES = 4096;
    std::string_view in_;
    std::string buf_;
    bool joint_ = false;
    std::size_t held_ = 0;
    std::string_view chunk_;
    std::size_t chunk_taken_ = 0;
    std::size_t pos_ = 0;  // in in_
    bool finished_ = false;
    bool started_ = false;
    bool root_seen_ = false;
    bool pending_end_ = false;
    bool pop_pending_ = false;
    bool left_ = false;

    std::string open_names_;
    std::vector<std::uint32_t> open_starts_;
    std::size_t open_bytes_ = 0;
    std::size_t binding_bytes_ = 0;  // of every declaration met, ended or not

    std::string_view qname_;  // of the last start or end
    std::string_view text_;
    std::string decoded_;  // text with references, decoded
    std::string_view r_;
    std::string_view t_;
    bool text_blank_ = false;
    bool text_before_end_ = false;
    bool has_r_ = false;
    bool has_t_ = false;
    std::size_t depth_ = 0;
    mutable std::size_t quiet_depth_ = 0;  // of the element whose content is skipped, or 0
    std::vector<std::string_view> seen_;
};

}  // namespace lumerith
