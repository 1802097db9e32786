/*
 * Turns XML that arrives in arbitrary chunks into start, end, text and done events. feed() appends
 * to buf_, and next() reads the token at pos_, going to scan_markup() on '<' and to scan_text()
 * otherwise. A scan that cannot find the end of its token leaves pos_ alone and gives need_more,
 * so the token is read again from its start after the next feed(). The open_ stack pairs end tags
 * with start tags and supplies the depth. After finish(), input that stops too early becomes an
 * XmlError instead of need_more.
 */
#include "search/xml_scanner.h"

#include <algorithm>

#include "text/text.h"

namespace lumerith {

namespace {
constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr std::string_view COMMENT_OPEN = "<!--";
constexpr std::string_view CDATA_OPEN = "<![CDATA[";
constexpr std::string_view DOCTYPE_OPEN = "<!DOCTYPE";

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Cuts at the last colon, so "r:id" gives "id" and a name without a colon comes back whole. The
// result is a view into the argument, which callers copy before buf_ changes.
std::string_view local_part(std::string_view qname) {
    const std::size_t colon = qname.rfind(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

void check_name(std::string_view name) {
    if (name.empty()) throw XmlError("missing name in markup");
    const char first = name.front();
    if ((first >= '0' && first <= '9') || first == '-' || first == '.' || first == ':')
        throw XmlError("invalid name: " + std::string(name));
    if (name.find_first_of("<=\"'&!?;") != std::string_view::npos) throw XmlError("invalid name: " + std::string(name));
}

// The characters that XML 1.0 allows in a document.
bool is_xml_char(unsigned long cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Takes the text between '&' and ';' and appends the character it stands for. Names are
// case-sensitive, and hexadecimal needs a lower-case 'x': "#x41" has the digits "41", so cp goes
// from 4 to 4 * 16 + 1 = 65, which is 'A'.
void decode_reference(std::string_view entity, std::string& out) {
    if (entity == "amp") out += '&';
    else if (entity == "lt") out += '<';
    else if (entity == "gt") out += '>';
    else if (entity == "quot") out += '"';
    else if (entity == "apos") out += '\'';
    else if (entity.size() >= 2 && entity[0] == '#') {
        const bool hex = entity[1] == 'x';
        const std::string_view digits = entity.substr(hex ? 2 : 1);
        if (digits.empty()) throw XmlError("empty character reference");
        unsigned long cp = 0;
        for (const char c : digits) {
            unsigned d;
            if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
            else if (hex && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
            else throw XmlError("invalid character reference &" + std::string(entity) + ";");
            cp = cp * (hex ? 16 : 10) + d;
            // Checking after every digit, not once at the end, keeps cp small enough that the next
            // multiplication cannot overflow, however many digits follow.
            if (cp > 0x10FFFF) throw XmlError("character reference out of range");
        }
        // The range check alone would let through zero and the surrogates, such as "#xD800", which
        // have no valid UTF-8 form.
        if (!is_xml_char(cp)) throw XmlError("character reference to a character XML forbids");
        append_utf8(out, static_cast<char32_t>(cp));
    } else {
        throw XmlError("unknown entity &" + std::string(entity) + ";");
    }
}
}  // namespace

// Drops the bytes already read before appending. hint_ needs no change because it counts from
// pos_, not from the start of buf_. Views into buf_ do not survive this call, which is why names,
// values and text are kept in strings of their own.
void XmlScanner::feed(std::string_view bytes) {
    if (pos_ > 0) {
        buf_.erase(0, pos_);
        pos_ = 0;
    }
    buf_.append(bytes);
}

// Only sets the flag; the remaining events, or the error for an unfinished document, come from
// later calls of next().
void XmlScanner::finish() { finished_ = true; }

// Looks at the first attribute_count_ entries only, since those behind them are left over from
// earlier tags. If two prefixed names share a local part, the first in the tag is returned. The
// view points into attributes_ and holds until a later start tag overwrites it.
std::optional<std::string_view> XmlScanner::attribute(std::string_view local_name) const {
    for (std::size_t i = 0; i < attribute_count_; ++i) {
        if (attributes_[i].name == local_name) return std::string_view(attributes_[i].value);
    }
    return std::nullopt;
}

// Called by the markup scans when the end of a token is not in the buffer. They must not have
// moved pos_ by then, or the retry would begin in the middle of the token.
XmlScanner::Event XmlScanner::incomplete() {
    if (finished_) throw XmlError("document ends inside markup");
    return Event::need_more;
}

XmlScanner::Event XmlScanner::next() {
    // Second half of an empty-element tag: the start event went out on the previous call, and
    // name_ still holds the element's name. depth_ is taken before the pop so that both events
    // report the same depth.
    if (pending_end_) {
        pending_end_ = false;
        depth_ = open_.size();
        open_.pop_back();
        attribute_count_ = 0;
        return Event::end;
    }
    if (!started_) {
        const std::string_view rest = std::string_view(buf_).substr(pos_);
        // One or two bytes that could begin a byte-order mark, or no bytes at all, are not enough
        // to decide. Anything else, such as a leading '<', settles it at once.
        if (rest.size() < BOM.size() && BOM.starts_with(rest) && !finished_) return Event::need_more;
        if (rest.starts_with(BOM)) pos_ += BOM.size();
        started_ = true;
    }
    for (;;) {
        if (pos_ == buf_.size()) {
            if (!finished_) return Event::need_more;
            if (!root_seen_) throw XmlError("no root element");
            if (!open_.empty()) throw XmlError("document ends before element <" + open_.back() + "> is closed");
            return Event::done;
        }
        // Skipped markup (comments, processing instructions, white space outside
        // the root) yields no event: go on with the next token.
        const std::size_t before = pos_;
        const Event e = buf_[pos_] == '<' ? scan_markup() : scan_text();
        // need_more has two meanings here, told apart by pos_: unmoved, the token is incomplete
        // and the caller must feed more; moved, something was skipped and the loop goes on.
        if (e != Event::need_more || pos_ == before) return e;
    }
}

// Waits for the next '<' before it reports anything, so a reference, a CR LF pair or a multi-byte
// character split between chunks is whole when decode_text() sees it. After finish(), the end of
// the buffer serves as the limit.
XmlScanner::Event XmlScanner::scan_text() {
    std::size_t lt = buf_.find('<', pos_ + hint_);
    if (lt == std::string::npos) {
        if (!finished_) {
            // The whole buffer holds no '<', and the mark is a single byte, so the next search can
            // start at the newly fed bytes.
            hint_ = buf_.size() - pos_;
            return Event::need_more;
        }
        lt = buf_.size();
    }
    const std::string_view raw(buf_.data() + pos_, lt - pos_);
    pos_ = lt;
    hint_ = 0;
    if (open_.empty()) {
        if (!std::all_of(raw.begin(), raw.end(), is_xml_space)) throw XmlError("text outside the root element");
        return Event::need_more;  // nothing to report; next() goes on
    }
    decode_text(raw, text_, false);
    depth_ = open_.size();
    return Event::text;
}

// Moves pos_ behind the terminator, or returns false with pos_ unchanged. The from argument lies
// behind the opening mark, so the dashes of "<!-->" cannot also serve as the closing ones.
bool XmlScanner::skip_until(std::string_view terminator, std::size_t from) {
    const std::size_t found = buf_.find(terminator, std::max(from, pos_ + hint_));
    if (found == std::string::npos) {
        // The last bytes may be the start of a split terminator and must be searched again. With
        // "<!-- abc-" buffered and "-->" sought, keep is 2 and hint_ becomes 9 - 2 = 7; once "->"
        // arrives, the match at offset 8 is found.
        const std::size_t keep = terminator.size() - 1;
        hint_ = buf_.size() - pos_ > keep ? buf_.size() - pos_ - keep : 0;
        return false;
    }
    pos_ = found + terminator.size();
    hint_ = 0;
    return true;
}

// Finds the '>' that ends the declaration, passing over those in quotes or inside the bracketed
// internal subset. In <!DOCTYPE a [<!ENTITY b "c">]> the first '>' is met with brackets at 1 and
// ignored, the last with brackets at 0. Nothing is remembered between calls, so each retry scans
// from the start.
bool XmlScanner::skip_doctype() {
    char quote = 0;
    int brackets = 0;
    for (std::size_t i = pos_ + DOCTYPE_OPEN.size(); i < buf_.size(); ++i) {
        const char c = buf_[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (c == '>' && brackets <= 0) {
            pos_ = i + 1;
            return true;
        }
    }
    return false;
}

XmlScanner::Event XmlScanner::scan_markup() {
    const std::string_view rest = std::string_view(buf_).substr(pos_);
    if (rest.size() < 2) return incomplete();
    if (rest[1] == '/') return scan_end_tag();
    if (rest[1] == '?') return skip_until("?>", pos_ + 2) ? Event::need_more : incomplete();
    if (rest[1] != '!') return scan_start_tag();

    if (rest.starts_with(COMMENT_OPEN))
        return skip_until("-->", pos_ + COMMENT_OPEN.size()) ? Event::need_more : incomplete();
    if (rest.starts_with(CDATA_OPEN)) {
        if (open_.empty()) throw XmlError("CDATA section outside the root element");
        const std::size_t start = pos_ + CDATA_OPEN.size();
        // The larger of the two offsets keeps the search out of the opening mark, as hint_ may
        // still point into it after a short first chunk.
        const std::size_t found = buf_.find("]]>", std::max(start, pos_ + hint_));
        if (found == std::string::npos) {
            hint_ = buf_.size() - pos_ > 2 ? buf_.size() - pos_ - 2 : 0;
            return incomplete();
        }
        const std::string_view raw(buf_.data() + start, found - start);
        text_.clear();
        // Character data as written, but with XML's line-end normalisation.
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\r') {
                text_ += '\n';
                if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
            } else {
                text_ += raw[i];
            }
        }
        if (!is_valid_utf8(text_)) throw XmlError("invalid UTF-8 in CDATA section");
        pos_ = found + 3;
        hint_ = 0;
        depth_ = open_.size();
        return Event::text;
    }
    if (rest.starts_with(DOCTYPE_OPEN)) {
        if (root_seen_) throw XmlError("document type declaration after the root element");
        return skip_doctype() ? Event::need_more : incomplete();
    }
    // Too short to tell: "<!-" may yet become a comment and "<!D" a document type declaration, so
    // more input is needed. Something like "<!x" fits no opening mark and fails at once.
    if (rest.size() < CDATA_OPEN.size() &&
        (COMMENT_OPEN.starts_with(rest) || CDATA_OPEN.starts_with(rest) || DOCTYPE_OPEN.starts_with(rest)))
        return incomplete();
    throw XmlError("invalid markup declaration");
}

// Works in two passes: the first only finds the closing '>', the second splits the tag into names
// and values. No attribute is stored until the whole tag is buffered, so a retry has nothing to
// undo.
XmlScanner::Event XmlScanner::scan_start_tag() {
    // Find the closing '>' outside quoted attribute values.
    std::size_t close = std::string::npos;
    char quote = 0;
    for (std::size_t i = pos_ + 1; i < buf_.size(); ++i) {
        const char c = buf_[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            close = i;
            break;
        } else if (c == '<') {
            throw XmlError("'<' inside a tag");
        }
    }
    if (close == std::string::npos) return incomplete();

    const std::string_view tag(buf_.data() + pos_ + 1, close - pos_ - 1);
    std::size_t i = 0;
    while (i < tag.size() && !is_xml_space(tag[i]) && tag[i] != '/') ++i;
    const std::string_view qname = tag.substr(0, i);
    check_name(qname);
    if (open_.empty() && root_seen_) throw XmlError("second root element <" + std::string(qname) + ">");

    bool empty_element = false;
    attribute_count_ = 0;
    // seen_ holds views into buf_, valid only while this tag is being read. They must be cleared
    // here before any comparison, as feed() may have moved the bytes since.
    seen_.clear();
    for (;;) {
        const std::size_t ws_start = i;
        while (i < tag.size() && is_xml_space(tag[i])) ++i;
        if (i == tag.size()) break;
        if (tag[i] == '/') {
            if (i + 1 != tag.size()) throw XmlError("stray '/' in tag <" + std::string(qname) + ">");
            empty_element = true;
            break;
        }
        // Catches a="1"b="2": after the first value, i stands on 'b' and no white space was
        // passed.
        if (i == ws_start) throw XmlError("attributes of <" + std::string(qname) + "> not separated by white space");
        const std::size_t name_start = i;
        while (i < tag.size() && !is_xml_space(tag[i]) && tag[i] != '=' && tag[i] != '/') ++i;
        const std::string_view attr_qname = tag.substr(name_start, i - name_start);
        check_name(attr_qname);
        // Compares qualified names, so a:id and b:id may stand together. Namespace declarations
        // are entered as well, before they are skipped below, so repeating one is also an error.
        if (std::find(seen_.begin(), seen_.end(), attr_qname) != seen_.end())
            throw XmlError("attribute " + std::string(attr_qname) + " given twice");
        seen_.push_back(attr_qname);
        while (i < tag.size() && is_xml_space(tag[i])) ++i;
        if (i == tag.size() || tag[i] != '=') throw XmlError("attribute " + std::string(attr_qname) + " has no value");
        ++i;
        while (i < tag.size() && is_xml_space(tag[i])) ++i;
        if (i == tag.size() || (tag[i] != '"' && tag[i] != '\''))
            throw XmlError("attribute " + std::string(attr_qname) + " value is not quoted");
        const char q = tag[i++];
        const std::size_t value_end = tag.find(q, i);
        if (value_end == std::string_view::npos) throw XmlError("unterminated attribute value");
        // Namespace declarations are no attributes ("xmlns:r" must not read as "r").
        if (attr_qname == "xmlns" || attr_qname.starts_with("xmlns:")) {
            i = value_end + 1;
            continue;
        }
        // Entries are reused from tag to tag to keep the capacity of their strings; the vector
        // grows only when a tag has more attributes than any before it.
        if (attribute_count_ == attributes_.size()) attributes_.emplace_back();
        Attribute& a = attributes_[attribute_count_++];
        a.name.assign(local_part(attr_qname));
        decode_text(tag.substr(i, value_end - i), a.value, true);
        i = value_end + 1;
    }

    root_seen_ = true;
    // Stores a copy of the qualified name, prefix included, since the end tag may arrive long
    // after these bytes have left buf_.
    open_.emplace_back(qname);
    name_.assign(local_part(qname));
    depth_ = open_.size();
    pending_end_ = empty_element;
    pos_ = close + 1;
    hint_ = 0;
    return Event::start;
}

// Matches the full qualified name against the top of open_, so </b:row> does not close <a:row>
// though both report "row". White space before '>' is dropped first. depth_ is set before the pop,
// giving the element's own depth.
XmlScanner::Event XmlScanner::scan_end_tag() {
    const std::size_t close = buf_.find('>', pos_ + 2);
    if (close == std::string::npos) return incomplete();
    std::string_view qname(buf_.data() + pos_ + 2, close - pos_ - 2);
    while (!qname.empty() && is_xml_space(qname.back())) qname.remove_suffix(1);
    if (open_.empty()) throw XmlError("end tag </" + std::string(qname) + "> without a start tag");
    if (qname != open_.back())
        throw XmlError("end tag </" + std::string(qname) + "> does not close <" + open_.back() + ">");
    name_.assign(local_part(qname));
    depth_ = open_.size();
    open_.pop_back();
    attribute_count_ = 0;
    pos_ = close + 1;
    hint_ = 0;
    return Event::end;
}

// Copies plain runs in one go and stops only at characters that need work. Decoded characters are
// not looked at again: "&amp;lt;" yields "&lt;", not '<'. For the same reason "&#10;" in an
// attribute stays a line feed, while a literal one becomes a space.
void XmlScanner::decode_text(std::string_view raw, std::string& out, bool attribute) const {
    out.clear();
    // Line feeds and tabs in element text pass through unchanged, so only attributes list them.
    // '<' is listed there because scan_start_tag() passes over it inside quotes and leaves the
    // error to this method.
    const char* specials = attribute ? "&\r\n\t<" : "&\r";
    std::size_t i = 0;
    while (i < raw.size()) {
        const std::size_t special = raw.find_first_of(specials, i);
        if (special == std::string_view::npos) {
            out.append(raw.substr(i));
            break;
        }
        out.append(raw.substr(i, special - i));
        i = special;
        const char c = raw[i];
        if (c == '&') {
            const std::size_t semi = raw.find(';', i + 1);
            if (semi == std::string_view::npos) throw XmlError("unterminated entity reference");
            decode_reference(raw.substr(i + 1, semi - i - 1), out);
            i = semi + 1;
        } else if (c == '\r') {
            // A CR LF pair and a lone CR both count as one line feed.
            out += attribute ? ' ' : '\n';
            i += (i + 1 < raw.size() && raw[i + 1] == '\n') ? 2 : 1;
        } else if (c == '<') {
            throw XmlError("'<' in an attribute value");
        } else {
            // Literal tabs and line feeds in attribute values become spaces.
            out += ' ';
            ++i;
        }
    }
    if (!is_valid_utf8(out)) throw XmlError("invalid UTF-8 in character data");
}

}  // namespace lumerith
