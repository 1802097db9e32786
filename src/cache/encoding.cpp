/*
 * Turns stored units and an optional failure into one block of bytes and reads them back.
 * EntryEncoder appends units to a buffer, and finish() closes a copy of it with the failure and
 * the checksum. For reading, entry_checks_out() compares the checksum, collect() checks the layout
 * and notes where units stand, and parse() hands units out as it reads, which also serves those
 * past what collect() kept. Both go through Reader, which refuses to pass the end. The store
 * functions near the end convert between the two forms.
 */
#include "cache/encoding.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace lumerith {

namespace {

// The layout's first byte; a change of layout takes a new one.
constexpr unsigned char LAYOUT = 1;
constexpr std::size_t CHECKSUM_BYTES = 8;

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xac 0x02,
// and 0 is a single zero byte.
void put_varint(std::string& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

void put_text(std::string& out, std::string_view text) {
    put_varint(out, text.size());
    out.append(text);
}

// Eight bytes at a time, each step a bijection of the running value: a change
// of any one word always changes the result. Enough to tell damage from
// intent (it guards against no adversary), and quick next to the search.
std::uint64_t checksum(std::string_view bytes) noexcept {
    constexpr std::uint64_t K = 0x9e3779b97f4a7c15ull;
    // The length goes in first because the tail is padded with zeros: without it, "a" and "a"
    // followed by a NUL would give the same sum.
    std::uint64_t h = bytes.size() * K;
    auto mix = [&](std::uint64_t w) {
        h ^= w;
        // The factor is odd, so the product can be undone. Multiplying carries a change only
        // towards higher bits; the shift below brings it back down.
        h *= K;
        h ^= h >> 29;
    };
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t w = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // The same little-endian word in one load: the byte loop below
            // is not made one by the compiler, and cost most of a warm search.
            std::memcpy(&w, bytes.data() + i, 8);
        } else {
            // Gives the word the same value as on a little-endian machine, so an entry written on
            // one kind checks out on the other.
            for (int b = 0; b < 8; ++b)
                w |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i + b])) << (8 * b);
        }
        mix(w);
    }
    // The last 0 to 7 bytes: of 11 bytes the loop above takes 8 and this takes 3. It is mixed in
    // even when nothing is left.
    std::uint64_t tail = 0;
    for (int b = 0; i < bytes.size(); ++i, ++b)
        tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * b);
    mix(tail);
    return h;
}

// A forward cursor over bytes it does not own. The start must not lie past the end, since the
// checks subtract the position from the size. A failed read may already have moved the position,
// so callers give up at the first false.
class Reader {
public:
    explicit Reader(std::string_view bytes, std::size_t from = 0) : bytes_(bytes), pos_(from) {}
    std::size_t pos() const { return pos_; }
    bool varint(std::uint64_t& v) {
        // Most lengths and counts are under 128: one byte.
        if (pos_ < bytes_.size() && static_cast<unsigned char>(bytes_[pos_]) < 0x80) {
            v = static_cast<unsigned char>(bytes_[pos_++]);
            return true;
        }
        v = 0;
        // Ten bytes at most, with shifts 0 to 63, are enough for 64 bits; a tenth byte that still
        // announces another is refused.
        for (int shift = 0; shift < 64; shift += 7) {
            if (pos_ >= bytes_.size()) return false;
            const auto b = static_cast<unsigned char>(bytes_[pos_++]);
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    bool text(std::string& out) {
        std::uint64_t n = 0;
        // Compared with the bytes left rather than by adding to the position, which a huge damaged
        // length could make wrap around.
        if (!varint(n) || n > bytes_.size() - pos_) return false;
        out.assign(bytes_.substr(pos_, static_cast<std::size_t>(n)));
        pos_ += static_cast<std::size_t>(n);
        return true;
    }
    // Like text(), but the result points into the entry's bytes and is valid only as long as they
    // are.
    bool view(std::string_view& out) {
        std::uint64_t n = 0;
        if (!varint(n) || n > bytes_.size() - pos_) return false;
        out = std::string_view(bytes_.data() + pos_, static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        return true;
    }
    bool byte(unsigned char& b) {
        if (pos_ >= bytes_.size()) return false;
        b = static_cast<unsigned char>(bytes_[pos_++]);
        return true;
    }
    // A count of items of at least one byte each can never exceed the bytes left.
    bool count(std::uint64_t& n) { return varint(n) && n <= bytes_.size() - pos_; }
    bool at_end() const { return pos_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

}  // namespace

// The layout: the layout byte; each unit as 1, label, text, the number of
// extras and each extra; 0; the failure as 0, or 1, kind, flags, detail and
// operation; the checksum of all before it. Texts are a length and bytes.
EntryEncoder::EntryEncoder() { units_.push_back(static_cast<char>(LAYOUT)); }

void EntryEncoder::add_unit(std::string_view label, std::string_view text, std::span<const std::string> extra) {
    const std::size_t before = units_.size();
    try {
        units_.push_back(1);
        put_text(units_, label);
        put_text(units_, text);
        put_varint(units_, extra.size());
        for (const std::string& e : extra) put_text(units_, e);
    } catch (...) {
        // Half a unit would make an entry that checks out and cannot be read.
        units_.resize(before);
        throw;
    }
    // Counted only once the whole unit is in, so that a throw above leaves the total in step with
    // the bytes.
    text_bytes_ += label.size() + text.size();
    for (const std::string& e : extra) text_bytes_ += e.size();
}

void EntryEncoder::clear_units() {
    // The swap gives the buffer's memory back, which clear() need not do. The layout byte must
    // then be put in again, as finish() does not add it.
    std::string().swap(units_);
    units_.push_back(static_cast<char>(LAYOUT));
    text_bytes_ = 0;
}

std::string EntryEncoder::finish(const std::optional<FileFailure>& failure, bool failure_swallowed) const {
    std::string out;
    // The 64 covers the fixed part: end mark, failure mark, kind, flags, two lengths of up to ten
    // bytes and the checksum, 32 bytes at most.
    out.reserve(units_.size() + 64 + (failure ? failure->detail.size() + failure->operation.size() : 0));
    out = units_;
    out.push_back(0);
    if (failure) {
        out.push_back(1);
        out.push_back(static_cast<char>(failure->kind));
        // Bit 1 is swallowed and bit 2 is quiet, so 3 is the highest value read_failure() accepts.
        // Without a failure no flags are written, and swallowed reads back as false.
        out.push_back(static_cast<char>((failure_swallowed ? 1 : 0) | (failure->quiet ? 2 : 0)));
        put_text(out, failure->detail);
        put_text(out, failure->operation);
    } else {
        out.push_back(0);
    }
    const std::uint64_t sum = checksum(out);
    for (std::size_t i = 0; i < CHECKSUM_BYTES; ++i) out.push_back(static_cast<char>((sum >> (8 * i)) & 0xff));
    return out;
}

std::string encode_stored_file(const StoredFile& file) {
    EntryEncoder e;
    for (const StoredUnit& u : file.units) e.add_unit(u.label, u.text, u.extra);
    return e.finish(file.failure, file.failure_swallowed);
}

bool entry_checks_out(std::string_view bytes) noexcept {
    // The shortest entry is 11 bytes: layout byte, end of units, no failure, checksum. parse() and
    // collect() subtract the checksum's size without a check of their own and rely on this one.
    if (bytes.size() < 3 + CHECKSUM_BYTES) return false;
    const std::string_view body = bytes.substr(0, bytes.size() - CHECKSUM_BYTES);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < CHECKSUM_BYTES; ++i)
        sum |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[body.size() + i])) << (8 * i);
    return sum == checksum(body);
}

namespace entry_detail {

namespace {
// What follows the units: the failure as 0, or 1 and the failure, then the end.
bool read_failure(Reader& in, std::optional<FileFailure>& failure, bool& swallowed) {
    // Cleared first and set only after the failure is read whole, so a refused failure record
    // leaves no half-filled one behind.
    failure.reset();
    swallowed = false;
    unsigned char b = 0;
    if (!in.byte(b) || b > 1) return false;
    if (b == 1) {
        unsigned char kind = 0, flags = 0;
        FileFailure f;
        // The kind is checked before the cast. A kind numbered after unreadable would be refused
        // here until this bound is moved.
        if (!in.byte(kind) || kind > static_cast<unsigned char>(FailureKind::unreadable) || !in.byte(flags) ||
            flags > 3 || !in.text(f.detail) || !in.text(f.operation))
            return false;
        f.kind = static_cast<FailureKind>(kind);
        f.quiet = (flags & 2) != 0;
        swallowed = (flags & 1) != 0;
        failure = std::move(f);
    }
    return in.at_end();
}
}  // namespace

// Units go out before the rest is checked, so a caller that cannot take them back runs collect()
// first. The extras are reused for the next unit: on_unit must copy what it wants to keep.
bool parse(std::string_view bytes, std::size_t from,
           void (*on_unit)(void*, std::string_view, std::string_view, std::span<const std::string>), void* context,
           std::optional<FileFailure>& failure, bool& swallowed) {
    Reader in(bytes.substr(0, bytes.size() - CHECKSUM_BYTES), from);
    unsigned char b = 0;
    // A later start is the place of a unit's mark, found by collect(), which has already checked
    // the layout byte.
    if (from == 0 && (!in.byte(b) || b != LAYOUT)) return false;
    std::vector<std::string> extras;
    for (;;) {
        if (!in.byte(b) || b > 1) return false;
        if (b == 0) break;
        std::string_view label, text;
        std::uint64_t n = 0;
        if (!in.view(label) || !in.view(text) || !in.count(n)) return false;
        // count() has bounded n by the bytes left, so a damaged count cannot ask for an arbitrary
        // amount of memory.
        extras.resize(static_cast<std::size_t>(n));
        for (std::string& e : extras)
            if (!in.text(e)) return false;
        if (on_unit) on_unit(context, label, text, extras);
    }
    return read_failure(in, failure, swallowed);
}

bool collect(std::string_view bytes, EntryViews& views, std::optional<FileFailure>& failure, bool& swallowed) {
    const std::string_view body = bytes.substr(0, bytes.size() - CHECKSUM_BYTES);
    Reader in(body);
    // Places are kept as 32-bit offsets.
    const std::size_t most = body.size() <= UINT32_MAX ? MAX_VIEWED_UNITS : 0;
    const auto place = [&](std::string_view v) {
        return EntryViews::Place{static_cast<std::uint32_t>(v.data() - body.data()),
                                 static_cast<std::uint32_t>(v.size())};
    };
    // 0 can stand for "nothing left over" because offset 0 holds the layout byte, never a unit.
    // The two lists are only appended to, so they must come in empty.
    views.rest = 0;
    unsigned char b = 0;
    if (!in.byte(b) || b != LAYOUT) return false;
    for (;;) {
        const std::size_t at = in.pos();
        if (!in.byte(b) || b > 1) return false;
        if (b == 0) break;
        std::string_view label, text;
        std::uint64_t n = 0;
        if (!in.view(label) || !in.view(text) || !in.count(n)) return false;
        // Once one unit is left out, all later ones are too, even if they would fit, so the rest
        // is one run in order. With 70000 units and no extras, the first 65536 are kept and rest
        // points at the next one's mark.
        const bool kept = views.rest == 0 && views.units.size() < most && views.extras.size() + n <= most;
        if (kept) {
            views.units.push_back({place(label), place(text), static_cast<std::uint32_t>(views.extras.size()),
                                   static_cast<std::uint32_t>(n)});
        } else if (views.rest == 0) {
            views.rest = at;
        }
        // Extras are read even when not kept: the layout has to be checked to the end before any
        // unit is handed over.
        for (std::uint64_t i = 0; i < n; ++i) {
            std::string_view e;
            if (!in.view(e)) return false;
            if (kept) views.extras.push_back(place(e));
        }
    }
    return read_failure(in, failure, swallowed);
}

}  // namespace entry_detail

std::optional<StoredFile> decode_stored_file(std::string_view bytes) {
    StoredFile file;
    const bool ok = walk_entry(
        bytes,
        [&](std::string_view label, std::string_view text, std::span<const std::string> extra) {
            file.units.push_back({std::string(label), std::string(text), {extra.begin(), extra.end()}});
        },
        file.failure, file.failure_swallowed);
    if (!ok) return std::nullopt;
    return file;
}

// The default for stores that keep units. EncodedUnitStore::find() is its mirror image, so a store
// has to supply at least one of the two itself. An exception, such as running out of memory,
// counts as a miss.
std::optional<std::string> UnitStore::find_encoded(const FileStamp& stamp, const ReaderId& reader) noexcept {
    try {
        if (std::optional<StoredFile> f = find(stamp, reader)) return encode_stored_file(*f);
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<StoredFile> EncodedUnitStore::find(const FileStamp& stamp, const ReaderId& reader) noexcept {
    try {
        if (std::optional<std::string> bytes = find_encoded(stamp, reader)) return decode_stored_file(*bytes);
    } catch (...) {
    }
    return std::nullopt;
}

// Bytes that do not decode are dropped without a word, so put() only receives entries that passed
// both checks.
void UnitStore::put_encoded(const FileStamp& stamp, const ReaderId& reader, std::string bytes) noexcept {
    try {
        if (std::optional<StoredFile> f = decode_stored_file(bytes)) put(stamp, reader, *f);
    } catch (...) {
    }
}

// Counts as EntryEncoder::text_bytes() does: a label of 2 bytes, a text of 5 and one extra of 3
// make 10, without marks or lengths.
std::uint64_t stored_text_bytes(const StoredFile& file) noexcept {
    std::uint64_t n = 0;
    for (const StoredUnit& u : file.units) {
        n += u.label.size() + u.text.size();
        for (const std::string& e : u.extra) n += e.size();
    }
    return n;
}

}  // namespace lumerith
