#include "formats/detail/xml_scanner.h"

#include <algorithm>
#include <cstring>

#include "formats/limits.h"
#include "text/text.h"

namespace lumerith {

namespace {
constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr std::string_view COMMENT_OPEN = "<!--";
constexpr std::string_view CDATA_OPEN = "<![CDATA[";
constexpr std::string_view DOCTYPE_OPEN = "<!DOCTYPE";
constexpr std::string_view XML_NAMESPACE = "http://www.w3.org/XML/1998/namespace";

constexpr std::size_t OPEN_LEVEL_BYTES = 16;

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_blank(std::string_view s) { return std::all_of(s.begin(), s.end(), is_xml_space); }

std::size_t local_start(std::string_view qname) {
    const std::size_t colon = qname.rfind(':');
    return colon == std::string_view::npos ? 0 : colon + 1;
}

// Bytes that end a name in a tag, bytes that may not stand in a name at all,
// and the plain bytes of a name (neither).
struct ByteClasses {
    bool ends_name[256] = {};
    bool bad_in_name[256] = {};
    bool plain[256] = {};
    bool special_in_value[256] = {};  // what decoding an attribute value changes
    constexpr ByteClasses() {
        for (const char c : std::string_view("&\r\n\t<")) special_in_value[static_cast<unsigned char>(c)] = true;
        for (const char c : std::string_view(" \t\r\n/>\"'<")) ends_name[static_cast<unsigned char>(c)] = true;
        for (const char c : std::string_view("<=\"'&!?;")) bad_in_name[static_cast<unsigned char>(c)] = true;
        for (int i = 0; i < 256; ++i) plain[i] = !ends_name[i] && !bad_in_name[i];
    }
};
constexpr ByteClasses BYTES;

[[noreturn, gnu::cold, gnu::noinline]] void throw_invalid_name(std::string_view name) {
    if (name.empty()) throw XmlError("missing name in markup");
    throw XmlError("invalid name: " + std::string(name));
}

[[noreturn, gnu::cold, gnu::noinline]] void throw_name_not_utf8() { throw XmlError("invalid UTF-8 in a name"); }

// A name's first and last characters, and its bytes: names reach the readers
// and their messages like text does, so they are valid UTF-8 too.
inline void check_name(std::string_view name) {
    if (name.empty()) [[unlikely]]
        throw_invalid_name(name);
    const char first = name.front();
    if ((first >= '0' && first <= '9') || first == '-' || first == '.' || first == ':') [[unlikely]]
        throw_invalid_name(name);
    // A prefix with nothing after it leaves no local name to match.
    if (name.back() == ':') [[unlikely]]
        throw_invalid_name(name);
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) [[unlikely]] {
            if (!is_valid_utf8(name)) throw_name_not_utf8();
            return;
        }
    }
}

[[noreturn, gnu::cold, gnu::noinline]] void throw_second_root(std::string_view qname) {
    throw XmlError("second root element <" + std::string(qname) + ">");
}

void decode_reference(std::string_view entity, std::string& out) {
    switch (decode_xml_reference(entity, out)) {
        case ReferenceFault::none: return;
        case ReferenceFault::empty: throw XmlError("empty character reference");
        case ReferenceFault::bad_digit: throw XmlError("invalid character reference &" + std::string(entity) + ";");
        case ReferenceFault::out_of_range: throw XmlError("character reference out of range");
        case ReferenceFault::forbidden: throw XmlError("character reference to a character XML forbids");
        case ReferenceFault::unknown: break;
    }
    // Entities that a document type declares are never expanded.
    throw XmlError("unknown entity &" + std::string(entity) + ";");
}
}  // namespace

namespace {
// The characters that XML 1.0 allows in a document.
bool is_xml_char(unsigned long cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}
}  // namespace

ReferenceFault decode_xml_reference(std::string_view entity, std::string& out) {
    if (entity == "amp")
        out += '&';
    else if (entity == "lt")
        out += '<';
    else if (entity == "gt")
        out += '>';
    else if (entity == "quot")
        out += '"';
    else if (entity == "apos")
        out += '\'';
    else if (entity.size() >= 2 && entity[0] == '#') {
        const bool hex = entity[1] == 'x';
        const std::string_view digits = entity.substr(hex ? 2 : 1);
        if (digits.empty()) return ReferenceFault::empty;
        unsigned long cp = 0;
        for (const char c : digits) {
            unsigned d;
            if (c >= '0' && c <= '9')
                d = static_cast<unsigned>(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                d = static_cast<unsigned>(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                d = static_cast<unsigned>(c - 'A' + 10);
            else
                return ReferenceFault::bad_digit;
            cp = cp * (hex ? 16 : 10) + d;
            if (cp > 0x10FFFF) return ReferenceFault::out_of_range;
        }
        if (!is_xml_char(cp)) return ReferenceFault::forbidden;
        append_utf8(out, static_cast<char32_t>(cp));
    } else {
        return ReferenceFault::unknown;
    }
    return ReferenceFault::none;
}

// ---- input ----

void XmlScanner::detect_encoding() {
    const std::string_view h = head_;
    std::size_t skip = 0;
    if (h.starts_with("\xFE\xFF")) {
        encoding_ = Encoding::utf16be;
        skip = 2;
    } else if (h.starts_with("\xFF\xFE")) {
        encoding_ = Encoding::utf16le;
        skip = 2;
    } else if (h.size() >= 2 && h[0] == '<' && h[1] == '\0') {
        encoding_ = Encoding::utf16le;
    } else if (h.size() >= 2 && h[0] == '\0' && h[1] == '<') {
        encoding_ = Encoding::utf16be;
    } else {
        encoding_ = Encoding::utf8;
    }
    const std::string head = std::move(head_);
    head_.clear();
    append_input(std::string_view(head).substr(skip));
}

void XmlScanner::feed(std::string_view bytes) {
    if (encoding_ == Encoding::unknown) {
        head_.append(bytes);
        if (head_.size() >= 4) detect_encoding();
        return;
    }
    append_input(bytes);
}

void XmlScanner::finish() {
    if (encoding_ == Encoding::unknown) detect_encoding();
    if (!odd_byte_.empty() || high_surrogate_ != 0) throw XmlError("document ends inside a UTF-16 character");
    finished_ = true;
}

void XmlScanner::append_input(std::string_view bytes) {
    if (pos_ > 0) {
        buf_.erase(0, pos_);
        pos_ = 0;
    }
    if (encoding_ == Encoding::utf8) {
        buf_.append(bytes);
    } else {
        append_utf16(bytes);
    }
}

void XmlScanner::append_utf16(std::string_view bytes) {
    std::string joined;
    if (!odd_byte_.empty()) {
        joined = odd_byte_;
        joined.append(bytes);
        odd_byte_.clear();
        bytes = joined;
    }
    const bool little = encoding_ == Encoding::utf16le;
    const std::size_t whole = bytes.size() & ~std::size_t{1};
    for (std::size_t i = 0; i < whole; i += 2) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        const auto unit = static_cast<char16_t>(little ? (b1 << 8 | b0) : (b0 << 8 | b1));
        if (high_surrogate_ != 0) {
            if (unit < 0xDC00 || unit > 0xDFFF) throw XmlError("invalid UTF-16");
            append_utf8(buf_, 0x10000 + ((static_cast<char32_t>(high_surrogate_) - 0xD800) << 10) + (unit - 0xDC00));
            high_surrogate_ = 0;
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            high_surrogate_ = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            throw XmlError("invalid UTF-16");
        } else {
            append_utf8(buf_, unit);
        }
    }
    if (whole < bytes.size()) odd_byte_.assign(bytes.substr(whole));
}

// ---- attributes and namespaces ----

std::optional<std::string_view> XmlScanner::attribute(std::string_view local_name) const {
    for (std::size_t i = 0; i < attribute_count_; ++i) {
        if (attributes_[i].local_name() == local_name) return attributes_[i].value();
    }
    return std::nullopt;
}

std::optional<std::string_view> XmlScanner::qualified_attribute(std::string_view qualified_name) const {
    for (std::size_t i = 0; i < attribute_count_; ++i) {
        if (attributes_[i].qname == qualified_name) return attributes_[i].value();
    }
    return std::nullopt;
}

std::optional<std::string_view> XmlScanner::attribute_in(std::string_view local_name,
                                                         bool (*in_namespace)(std::string_view uri)) const {
    for (std::size_t i = 0; i < attribute_count_; ++i) {
        const Attribute& a = attributes_[i];
        if (a.local == 0 || a.local_name() != local_name) continue;
        if (in_namespace(namespace_of(a.prefix()))) return a.value();
    }
    return std::nullopt;
}

std::string_view XmlScanner::namespace_of(std::string_view prefix) const {
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
        if (it->prefix == prefix) return it->uri;
    }
    if (prefix == "xml") return XML_NAMESPACE;
    return {};
}

void XmlScanner::check_duplicate_attributes() const {
    // Sorting keeps a tag with a great many attributes from costing quadratic time.
    if (seen_.size() < 2) return;
    std::sort(seen_.begin(), seen_.end());
    const auto twice = std::adjacent_find(seen_.begin(), seen_.end());
    if (twice != seen_.end()) throw XmlError("attribute " + std::string(*twice) + " given twice");
}

// ---- open elements ----

[[noreturn, gnu::cold, gnu::noinline]] void throw_too_deep() {
    throw XmlLimitError("its elements are nested more deeply than " + std::to_string(MAX_OPEN_ELEMENTS_BYTES >> 20) +
                        " MB of names allow");
}

void XmlScanner::push_open(std::string_view qname) {
    // Each level also costs its reader some state: counted as OPEN_LEVEL_BYTES.
    open_bytes_ += qname.size() + OPEN_LEVEL_BYTES;
    if (open_bytes_ + binding_bytes_ > MAX_OPEN_ELEMENTS_BYTES) [[unlikely]]
        throw_too_deep();
    open_starts_.push_back(static_cast<std::uint32_t>(open_names_.size()));
    open_names_.append(qname);
    name_ = std::string_view(open_names_).substr(open_starts_.back() + local_start(qname));
}

std::string_view XmlScanner::open_top() const { return std::string_view(open_names_).substr(open_starts_.back()); }

// The end event of the innermost open element; it leaves the stack at the next
// call, so that its name stays readable meanwhile.
XmlScanner::Event XmlScanner::end_element(std::string_view qname) {
    depth_ = open_starts_.size();
    name_ = std::string_view(open_names_).substr(open_starts_.back() + local_start(qname));
    attribute_count_ = 0;
    pop_pending_ = true;
    return Event::end;
}

void XmlScanner::pop_ended() {
    pop_pending_ = false;
    open_bytes_ -= open_names_.size() - open_starts_.back() + OPEN_LEVEL_BYTES;
    open_names_.resize(open_starts_.back());
    open_starts_.pop_back();
    while (!bindings_.empty() && bindings_.back().depth > open_starts_.size()) {
        binding_bytes_ -= bindings_.back().prefix.size() + bindings_.back().uri.size();
        bindings_.pop_back();
    }
}

// ---- tokens ----

XmlScanner::Event XmlScanner::incomplete(std::size_t limit) {
    if (finished_) throw XmlError("document ends inside markup");
    if (buf_.size() - pos_ > limit)
        throw XmlLimitError("one of its tags, comments or declarations is larger than " +
                            std::to_string(std::max<std::size_t>(limit >> 20, 1)) + " MB");
    return Event::need_more;
}

XmlScanner::Event XmlScanner::next() {
    if (pop_pending_) pop_ended();
    if (pending_end_) {
        pending_end_ = false;
        return end_element(open_top());
    }
    if (!started_) {
        const std::string_view rest = std::string_view(buf_).substr(pos_);
        if (rest.size() < BOM.size() && BOM.starts_with(rest) && !finished_) return Event::need_more;
        if (rest.starts_with(BOM)) pos_ += BOM.size();
        started_ = true;
    }
    for (;;) {
        if (pos_ == buf_.size()) {
            if (!finished_) return Event::need_more;
            if (!root_seen_) throw XmlError("no root element");
            if (!open_starts_.empty())
                throw XmlError("document ends before element <" + std::string(open_top()) + "> is closed");
            return Event::done;
        }
        // Skipped markup (comments, processing instructions, white space outside
        // the root) yields no event: go on with the next token.
        const std::size_t before = pos_;
        const Event e = buf_[pos_] == '<' ? scan_markup() : scan_text();
        if (e != Event::need_more || pos_ == before) return e;
    }
}

XmlScanner::Event XmlScanner::scan_text() {
    std::size_t lt = buf_.find('<', pos_ + hint_);
    // The byte after '<' tells whether an end tag follows.
    if (lt == std::string::npos || lt + 1 == buf_.size()) {
        if (!finished_) {
            hint_ = (lt == std::string::npos ? buf_.size() : lt) - pos_;
            if (hint_ > MAX_UNIT_TEXT_BYTES)
                throw XmlLimitError("it holds a run of text larger than " + std::to_string(MAX_UNIT_TEXT_BYTES >> 20) +
                                    " MB");
            return Event::need_more;
        }
        if (lt == std::string::npos) lt = buf_.size();
    }
    const std::string_view raw(buf_.data() + pos_, lt - pos_);
    pos_ = lt;
    hint_ = 0;
    if (open_starts_.empty()) {
        if (!is_blank(raw)) throw XmlError("text outside the root element");
        return Event::need_more;  // nothing to report; next() goes on
    }
    decode_text(raw, text_, false);
    text_cdata_ = false;
    text_blank_ = is_blank(raw);
    text_before_end_ = lt + 1 < buf_.size() && buf_[lt + 1] == '/';
    depth_ = open_starts_.size();
    return Event::text;
}

bool XmlScanner::skip_until(std::string_view terminator, std::size_t from) {
    const std::size_t found = buf_.find(terminator, std::max(from, pos_ + hint_));
    if (found == std::string::npos) {
        const std::size_t keep = terminator.size() - 1;
        hint_ = buf_.size() - pos_ > keep ? buf_.size() - pos_ - keep : 0;
        return false;
    }
    pos_ = found + terminator.size();
    hint_ = 0;
    return true;
}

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
    if (rest.size() < 2) return incomplete(MAX_MARKUP_BYTES);
    if (rest[1] == '/') return scan_end_tag();
    if (rest[1] == '?') return skip_until("?>", pos_ + 2) ? Event::need_more : incomplete(MAX_MARKUP_BYTES);
    if (rest[1] != '!') return scan_start_tag();

    if (rest.starts_with(COMMENT_OPEN))
        return skip_until("-->", pos_ + COMMENT_OPEN.size()) ? Event::need_more : incomplete(MAX_MARKUP_BYTES);
    if (rest.starts_with(CDATA_OPEN)) {
        if (open_starts_.empty()) throw XmlError("CDATA section outside the root element");
        const std::size_t start = pos_ + CDATA_OPEN.size();
        const std::size_t found = buf_.find("]]>", std::max(start, pos_ + hint_));
        if (found == std::string::npos) {
            hint_ = buf_.size() - pos_ > 2 ? buf_.size() - pos_ - 2 : 0;
            return incomplete(MAX_UNIT_TEXT_BYTES);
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
        text_cdata_ = true;
        text_blank_ = false;
        text_before_end_ = false;
        depth_ = open_starts_.size();
        return Event::text;
    }
    if (rest.starts_with(DOCTYPE_OPEN)) {
        if (root_seen_) throw XmlError("document type declaration after the root element");
        return skip_doctype() ? Event::need_more : incomplete(MAX_MARKUP_BYTES);
    }
    if (rest.size() < CDATA_OPEN.size() &&
        (COMMENT_OPEN.starts_with(rest) || CDATA_OPEN.starts_with(rest) || DOCTYPE_OPEN.starts_with(rest)))
        return incomplete(MAX_MARKUP_BYTES);
    throw XmlError("invalid markup declaration");
}

XmlScanner::Event XmlScanner::scan_start_tag() {
    // One pass over the tag; when the buffer ends inside it, nothing has
    // changed and the tag is read again once more input has come.
    const char* const begin = buf_.data() + pos_ + 1;
    const char* const end = buf_.data() + buf_.size();
    const char* p = begin;
    while (p < end && BYTES.plain[static_cast<unsigned char>(*p)]) ++p;
    if (p == end) return incomplete(MAX_MARKUP_BYTES);
    const std::string_view qname(begin, static_cast<std::size_t>(p - begin));
    check_name(qname);
    if (open_starts_.empty() && root_seen_) [[unlikely]]
        throw_second_root(qname);
    const std::size_t depth = open_starts_.size() + 1;

    attribute_count_ = 0;
    seen_.clear();
    new_bindings_ = 0;
    bool empty_element = false;
    for (;;) {
        const char* const ws_start = p;
        while (p < end && is_xml_space(*p)) ++p;
        if (p == end) return incomplete(MAX_MARKUP_BYTES);
        if (*p == '>') break;
        if (*p == '/') {
            if (p + 1 == end) return incomplete(MAX_MARKUP_BYTES);
            if (p[1] != '>') throw XmlError("stray '/' in tag <" + std::string(qname) + ">");
            empty_element = true;
            ++p;
            break;
        }
        if (*p == '<') throw XmlError("'<' inside a tag");
        if (p == ws_start) throw XmlError("attributes of <" + std::string(qname) + "> not separated by white space");
        const char* const name_start = p;
        while (p < end && BYTES.plain[static_cast<unsigned char>(*p)]) ++p;
        if (p == end) return incomplete(MAX_MARKUP_BYTES);
        const std::string_view attr_qname(name_start, static_cast<std::size_t>(p - name_start));
        check_name(attr_qname);
        while (p < end && is_xml_space(*p)) ++p;
        if (p == end) return incomplete(MAX_MARKUP_BYTES);
        if (*p != '=') throw XmlError("attribute " + std::string(attr_qname) + " has no value");
        ++p;
        while (p < end && is_xml_space(*p)) ++p;
        if (p == end) return incomplete(MAX_MARKUP_BYTES);
        if (*p != '"' && *p != '\'') throw XmlError("attribute " + std::string(attr_qname) + " value is not quoted");
        const char quote = *p++;
        const auto* close = static_cast<const char*>(std::memchr(p, quote, static_cast<std::size_t>(end - p)));
        if (!close) return incomplete(MAX_MARKUP_BYTES);
        seen_.push_back(attr_qname);
        take_attribute(attr_qname, std::string_view(p, static_cast<std::size_t>(close - p)), depth);
        p = close + 1;
    }
    if (seen_.size() > 1) check_duplicate_attributes();

    // The tag is whole: its namespace declarations take effect.
    for (std::size_t i = 0; i < new_bindings_; ++i) {
        Binding& b = pending_bindings_[i];
        binding_bytes_ += b.prefix.size() + b.uri.size();
        bindings_.push_back(std::move(b));
    }
    root_seen_ = true;
    push_open(qname);
    depth_ = depth;
    pending_end_ = empty_element;
    pos_ = static_cast<std::size_t>(p - buf_.data()) + 1;
    hint_ = 0;
    return Event::start;
}

void XmlScanner::take_attribute(std::string_view qname, std::string_view raw_value, std::size_t depth) {
    // Namespace declarations are no attributes ("xmlns:r" must not read as "r").
    if (qname == "xmlns" || qname.starts_with("xmlns:")) {
        if (new_bindings_ == pending_bindings_.size()) pending_bindings_.emplace_back();
        Binding& b = pending_bindings_[new_bindings_++];
        b.depth = depth;
        b.prefix.assign(qname.substr(std::min<std::size_t>(qname.size(), 6)));
        decode_text(raw_value, b.uri, true);
        return;
    }
    if (attribute_count_ == attributes_.size()) attributes_.emplace_back();
    Attribute& a = attributes_[attribute_count_++];
    a.qname = qname;
    a.local = local_start(qname);
    a.raw = raw_value;
    a.needs_decoding = false;
    for (const char c : raw_value) {
        if (BYTES.special_in_value[static_cast<unsigned char>(c)]) {
            a.needs_decoding = true;
            break;
        }
    }
    if (a.needs_decoding) {
        decode_text(raw_value, a.decoded, true);
    } else if (!is_valid_utf8(raw_value)) {
        throw XmlError("invalid UTF-8 in character data");
    }
}

XmlScanner::Event XmlScanner::scan_end_tag() {
    const std::size_t close = buf_.find('>', pos_ + 2);
    if (close == std::string::npos) return incomplete(MAX_MARKUP_BYTES);
    std::string_view qname(buf_.data() + pos_ + 2, close - pos_ - 2);
    while (!qname.empty() && is_xml_space(qname.back())) qname.remove_suffix(1);
    if (open_starts_.empty()) throw XmlError("end tag </" + std::string(qname) + "> without a start tag");
    if (qname != open_top())
        throw XmlError("end tag </" + std::string(qname) + "> does not close <" + std::string(open_top()) + ">");
    pos_ = close + 1;
    hint_ = 0;
    return end_element(qname);
}

void XmlScanner::decode_text(std::string_view raw, std::string& out, bool attribute) const {
    out.clear();
    if (!attribute && !std::memchr(raw.data(), '&', raw.size()) && !std::memchr(raw.data(), '\r', raw.size())) {
        out.assign(raw);
        if (!is_valid_utf8(out)) throw XmlError("invalid UTF-8 in character data");
        return;
    }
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
