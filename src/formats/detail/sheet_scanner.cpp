#include "formats/detail/sheet_scanner.h"

#include <algorithm>
#include <cstring>

#include "text/simd.h"
#include "text/text.h"

namespace lumerith {

namespace {
constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr std::string_view COMMENT_OPEN = "<!--";

// Well below the general scanner's limits (one tag, one run of text, the open
// elements), so that a part near them is left to it.
constexpr std::size_t MAX_PENDING_BYTES = 512 * 1024;
constexpr std::size_t MAX_OPEN_BYTES = 512 * 1024;
constexpr std::size_t MAX_ATTRIBUTES = 16;
constexpr std::size_t OPEN_LEVEL_BYTES = 16;

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The bytes a name may hold here: ASCII letters, digits, '_', '-', '.', ':'.
// Anything else ends the name; the general scanner takes more, so a name that
// stops early on another byte is left to it.
struct NameBytes {
    bool in_name[256] = {};
    constexpr NameBytes() {
        for (int c = 'a'; c <= 'z'; ++c) in_name[c] = true;
        for (int c = 'A'; c <= 'Z'; ++c) in_name[c] = true;
        for (int c = '0'; c <= '9'; ++c) in_name[c] = true;
        for (const char c : std::string_view("_-.:")) in_name[static_cast<unsigned char>(c)] = true;
    }
};
constexpr NameBytes NAME;

// Bytes the general scanner also takes into a name: a name of NAME bytes must
// end on one of these for both to read the same name.
struct EndBytes {
    bool ends[256] = {};
    constexpr EndBytes() {
        for (const char c : std::string_view(" \t\r\n/>\"'<")) ends[static_cast<unsigned char>(c)] = true;
    }
};
constexpr EndBytes END;
inline bool ends_name(char c) { return END.ends[static_cast<unsigned char>(c)]; }

// Whether the general scanner takes `name` as it stands.
inline bool plain_name(std::string_view name) {
    if (name.empty()) return false;
    const char first = name.front();
    return !((first >= '0' && first <= '9') || first == '-' || first == '.' || first == ':' || name.back() == ':');
}

// Names here are short: plain loops, no library call.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// The first `c` in [p, end), or nullptr: most values and runs of text in a
// sheet are a few bytes long, too short to pay for a library call.
const char* find_byte(const char* p, const char* end, char c) {
    const char* const near = end - p > 16 ? p + 16 : end;
    for (; p < near; ++p)
        if (*p == c) return p;
    return p == end ? nullptr : static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
}

// Whether `s` holds any byte of `specials` (up to three) or any byte past ASCII.
struct Scan {
    bool special = false;
    bool wide = false;
};
Scan scan_bytes(std::string_view s, char a, char b, char c) {
    Scan out;
    std::size_t i = 0;
#if defined(LUMERITH_SSE2)
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i vc = _mm_set1_epi8(c);
    __m128i any_special = _mm_setzero_si128();
    __m128i any_wide = _mm_setzero_si128();
    for (; i + 16 <= s.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        any_special = _mm_or_si128(
            any_special,
            _mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_or_si128(_mm_cmpeq_epi8(v, vb), _mm_cmpeq_epi8(v, vc))));
        any_wide = _mm_or_si128(any_wide, v);
    }
    out.special = _mm_movemask_epi8(any_special) != 0;
    out.wide = _mm_movemask_epi8(any_wide) != 0;
#endif
    for (; i < s.size(); ++i) {
        const char x = s[i];
        out.special |= x == a || x == b || x == c;
        out.wide |= static_cast<unsigned char>(x) >= 0x80;
    }
    return out;
}

// A reference the general scanner decodes without complaint, appended
// decoded; anything else, and more than eight digits, is left to it (false).
bool decode_reference(std::string_view entity, std::string& out) {
    const std::size_t most = entity.starts_with("#x") ? 10 : entity.starts_with('#') ? 9 : entity.size();
    return entity.size() <= most && decode_xml_reference(entity, out) == ReferenceFault::none;
}

// Character data as the general scanner hands it on, into `decoded` when it
// holds references (shared strings often have an "&amp;"): no carriage
// return, valid UTF-8; nothing when the text is left to the general scanner.
// Decoding keeps UTF-8 valid or invalid as it was, as a reference is cut out
// at ASCII bytes and stands for whole characters.
std::optional<std::string_view> plain_text(std::string_view s, std::string& decoded) {
    const Scan sc = scan_bytes(s, '&', '\r', '&');
    if (sc.wide && !is_valid_utf8(s)) return std::nullopt;
    if (!sc.special) return s;
    if (std::memchr(s.data(), '\r', s.size())) return std::nullopt;
    decoded.clear();
    std::size_t i = 0;
    for (;;) {
        const std::size_t amp = s.find('&', i);
        if (amp == std::string_view::npos) break;
        const std::size_t semi = s.find(';', amp + 1);
        if (semi == std::string_view::npos) return std::nullopt;
        decoded.append(s.substr(i, amp - i));
        if (!decode_reference(s.substr(amp + 1, semi - amp - 1), decoded)) return std::nullopt;
        i = semi + 1;
    }
    decoded.append(s.substr(i));
    return decoded;
}

// An attribute value as the general scanner would hand it on unchanged: no
// reference, no carriage return, tab, line feed or '<', valid UTF-8.
struct ValueBytes {
    bool special[256] = {};
    constexpr ValueBytes() {
        for (const char c : std::string_view("&\r<\t\n")) special[static_cast<unsigned char>(c)] = true;
    }
};
constexpr ValueBytes VALUE;

bool plain_value(std::string_view s) {
    bool special = false;
    bool wide = false;
    for (const char c : s) {
        special |= VALUE.special[static_cast<unsigned char>(c)];
        wide |= static_cast<unsigned char>(c) >= 0x80;
    }
    return !special && (!wide || is_valid_utf8(s));
}
}  // namespace

std::optional<std::string_view> SheetScanner::attribute(std::string_view local_name) const {
    if (local_name == "r") return has_r_ ? std::optional(r_) : std::nullopt;
    if (local_name == "t") return has_t_ ? std::optional(t_) : std::nullopt;
    return std::nullopt;
}

void SheetScanner::feed(std::string_view bytes) {
    if (left_) return;
    // Fed again before need_more: what is still unread is held first.
    if (joint_) {
        buf_.append(chunk_.substr(chunk_taken_));
        chunk_taken_ = chunk_.size();
        in_ = buf_;
    }
    hold_rest();
    if (buf_.empty()) {
        in_ = bytes;  // read in place
        return;
    }
    // A token straddles the chunks: the held rest is joined with the first
    // bytes of the new chunk, as many as it takes to read past it.
    joint_ = true;
    held_ = buf_.size();
    chunk_ = bytes;
    chunk_taken_ = std::min(bytes.size(), JOINT_BYTES);
    buf_.append(bytes.substr(0, chunk_taken_));
    in_ = buf_;
}

void SheetScanner::finish() { finished_ = true; }

SheetScanner::Event SheetScanner::incomplete() {
    if (finished_ || in_.size() - pos_ > MAX_PENDING_BYTES) return leave();
    return Event::need_more;
}

// Nothing more is read: with no input, no open element and the input
// finished, next() gives done from now on.
SheetScanner::Event SheetScanner::leave() {
    left_ = true;
    quiet_depth_ = 0;
    finished_ = started_ = root_seen_ = true;
    pending_end_ = pop_pending_ = joint_ = false;
    open_starts_.clear();
    open_names_.clear();
    buf_.clear();
    in_ = {};
    pos_ = 0;
    return Event::done;
}

// A token straddles the joint and goes on further into the chunk: more of
// the chunk is joined. False when the chunk is all joined already.
bool SheetScanner::join_more() {
    if (!joint_ || chunk_taken_ == chunk_.size()) return false;
    const std::size_t more = std::min(chunk_.size() - chunk_taken_, std::max(chunk_taken_, JOINT_BYTES));
    buf_.append(chunk_.substr(chunk_taken_, more));
    chunk_taken_ += more;
    in_ = buf_;
    return true;
}

// The caller's bytes may go once need_more is out: the unread rest is held.
SheetScanner::Event SheetScanner::hold_rest() {
    if (in_.data() == buf_.data()) {
        buf_.erase(0, pos_);  // a joint, or what was held before
    } else {
        buf_.assign(in_.substr(pos_));
    }
    joint_ = false;
    in_ = buf_;
    pos_ = 0;
    return Event::need_more;
}

SheetScanner::Event SheetScanner::next() {
    for (;;) {
        const Event e = next_event();
        if (quiet_depth_ == 0) return e;
        if (e == Event::start || e == Event::text || (e == Event::end && depth_ > quiet_depth_)) continue;
        if (e == Event::end) quiet_depth_ = 0;
        return e;
    }
}

SheetScanner::Event SheetScanner::next_event() {
    if (pop_pending_) pop_ended();
    if (pending_end_) {
        pending_end_ = false;
        return end_element();
    }
    for (;;) {
        if (joint_ && pos_ >= held_) {
            // Past the straddling token: on in the chunk itself.
            in_ = chunk_.substr(pos_ - held_);
            pos_ = 0;
            joint_ = false;
            buf_.clear();
        }
        if (!started_) {
            // UTF-16 is left to the general scanner; a UTF-8 byte-order mark is skipped.
            const std::string_view rest = in_.substr(pos_);
            if (rest.size() < 4 && !finished_) {
                if (join_more()) continue;
                return hold_rest();
            }
            if (rest.starts_with("\xFE\xFF") || rest.starts_with("\xFF\xFE") ||
                (rest.size() >= 2 && (rest[0] == '\0' || rest[1] == '\0')))
                return leave();
            if (rest.starts_with(BOM)) pos_ += BOM.size();
            started_ = true;
        }
        if (pos_ == in_.size()) {
            if (!finished_) return hold_rest();
            if (!root_seen_ || !open_starts_.empty()) return leave();
            return Event::done;
        }
        const std::size_t before = pos_;
        const Event e = in_[pos_] == '<' ? scan_markup() : scan_text();
        if (e != Event::need_more) return e;
        // Skipped markup goes on with the next token; an incomplete one waits for more.
        if (pos_ == before) {
            if (join_more()) continue;
            return hold_rest();
        }
    }
}

SheetScanner::Event SheetScanner::scan_text() {
    const char* const begin = in_.data() + pos_;
    const char* const found = find_byte(begin, in_.data() + in_.size(), '<');
    std::size_t lt = found ? pos_ + static_cast<std::size_t>(found - begin) : std::string::npos;
    // The general scanner waits for the byte after '<' before it hands text on.
    if (lt == std::string::npos || lt + 1 == in_.size()) {
        if (!finished_) return incomplete();
        if (lt == std::string::npos) lt = in_.size();
    }
    const std::string_view raw(begin, lt - pos_);
    if (raw.size() > MAX_PENDING_BYTES) return leave();
    pos_ = lt;
    if (open_starts_.empty()) {
        for (const char c : raw)
            if (!is_xml_space(c)) return leave();
        return Event::need_more;
    }
    const std::optional<std::string_view> text = plain_text(raw, decoded_);
    if (!text) return leave();
    text_ = *text;
    text_blank_ = std::all_of(raw.begin(), raw.end(), is_xml_space);
    text_before_end_ = lt + 1 < in_.size() && in_[lt + 1] == '/';
    depth_ = open_starts_.size();
    return Event::text;
}

bool SheetScanner::skip_until(std::string_view terminator, std::size_t from) {
    const std::size_t found = in_.find(terminator, from);
    if (found == std::string::npos) return false;
    pos_ = found + terminator.size();
    return true;
}

SheetScanner::Event SheetScanner::scan_markup() {
    const std::string_view rest = in_.substr(pos_);
    if (rest.size() < 2) return incomplete();
    if (rest[1] == '/') return scan_end_tag();
    if (rest[1] == '?') return skip_until("?>", pos_ + 2) ? Event::need_more : incomplete();
    if (rest[1] != '!') return scan_start_tag();
    if (rest.starts_with(COMMENT_OPEN))
        return skip_until("-->", pos_ + COMMENT_OPEN.size()) ? Event::need_more : incomplete();
    if (rest.size() < COMMENT_OPEN.size() && COMMENT_OPEN.starts_with(rest)) return incomplete();
    // CDATA sections, document type declarations and broken markup: the general scanner's.
    return leave();
}

SheetScanner::Event SheetScanner::scan_start_tag() {
    const char* const begin = in_.data() + pos_ + 1;
    const char* const end = in_.data() + in_.size();
    const char* p = begin;
    while (p < end && NAME.in_name[static_cast<unsigned char>(*p)]) ++p;
    if (p == end) return incomplete();
    if (!ends_name(*p)) return leave();
    const std::string_view qname(begin, static_cast<std::size_t>(p - begin));
    if (!plain_name(qname) || (open_starts_.empty() && root_seen_)) return leave();

    has_r_ = has_t_ = false;
    seen_.clear();
    bool empty_element = false;
    for (;;) {
        const char* const ws_start = p;
        while (p < end && is_xml_space(*p)) ++p;
        if (p == end) return incomplete();
        if (*p == '>') break;
        if (*p == '/') {
            if (p + 1 == end) return incomplete();
            if (p[1] != '>') return leave();
            empty_element = true;
            ++p;
            break;
        }
        if (p == ws_start) return leave();
        const char* const name_start = p;
        while (p < end && NAME.in_name[static_cast<unsigned char>(*p)]) ++p;
        if (p == end) return incomplete();
        if (!ends_name(*p) && *p != '=') return leave();
        const std::string_view attr(name_start, static_cast<std::size_t>(p - name_start));
        if (!plain_name(attr)) return leave();
        while (p < end && is_xml_space(*p)) ++p;
        if (p == end) return incomplete();
        if (*p != '=') return leave();
        ++p;
        while (p < end && is_xml_space(*p)) ++p;
        if (p == end) return incomplete();
        if (*p != '"' && *p != '\'') return leave();
        const char quote = *p++;
        const char* const close = find_byte(p, end, quote);
        if (!close) return incomplete();
        const std::string_view value(p, static_cast<std::size_t>(close - p));
        if (!plain_value(value) || seen_.size() == MAX_ATTRIBUTES) return leave();
        for (const std::string_view other : seen_)
            if (same_name(other, attr)) return leave();
        seen_.push_back(attr);
        // Namespace declarations are no attributes; the walker asks for no
        // namespace, only the bytes they hold count.
        if (attr == "xmlns" || attr.starts_with("xmlns:")) {
            binding_bytes_ += attr.size() + value.size();
            if (binding_bytes_ > MAX_OPEN_BYTES) return leave();
        } else {
            // Only a local name of one letter is kept: no need to find it in
            // the longer names, which are most of them.
            const char last = attr.back();
            const bool one_letter = attr.size() == 1 || attr[attr.size() - 2] == ':';
            if (one_letter && last == 'r' && !has_r_) {
                r_ = value;
                has_r_ = true;
            } else if (one_letter && last == 't' && !has_t_) {
                t_ = value;
                has_t_ = true;
            }
        }
        p = close + 1;
    }

    open_bytes_ += qname.size() + OPEN_LEVEL_BYTES;
    if (open_bytes_ > MAX_OPEN_BYTES) return leave();
    root_seen_ = true;
    open_starts_.push_back(static_cast<std::uint32_t>(open_names_.size()));
    open_names_.append(qname);
    qname_ = std::string_view(open_names_).substr(open_starts_.back());
    depth_ = open_starts_.size();
    pending_end_ = empty_element;
    pos_ = static_cast<std::size_t>(p - in_.data()) + 1;
    return Event::start;
}

SheetScanner::Event SheetScanner::scan_end_tag() {
    const char* const from = in_.data() + pos_ + 2;
    const char* const close = find_byte(from, in_.data() + in_.size(), '>');
    if (!close) return incomplete();
    std::string_view qname(from, static_cast<std::size_t>(close - from));
    while (!qname.empty() && is_xml_space(qname.back())) qname.remove_suffix(1);
    if (open_starts_.empty() || !same_name(qname, std::string_view(open_names_).substr(open_starts_.back())))
        return leave();
    pos_ = static_cast<std::size_t>(close - in_.data()) + 1;
    return end_element();
}

SheetScanner::Event SheetScanner::end_element() {
    depth_ = open_starts_.size();
    qname_ = std::string_view(open_names_).substr(open_starts_.back());
    has_r_ = has_t_ = false;
    pop_pending_ = true;
    return Event::end;
}

void SheetScanner::pop_ended() {
    pop_pending_ = false;
    open_bytes_ -= open_names_.size() - open_starts_.back() + OPEN_LEVEL_BYTES;
    open_names_.resize(open_starts_.back());
    open_starts_.pop_back();
}

}  // namespace lumerith
