/*
 * Turns a stored file into one flat string of bytes and back. Numbers take four bytes, low byte
 * first, and each string has its length in front, so the result does not depend on the machine's
 * byte order. Encoder and decoder walk the same fields in the same order: tag, flags, the failure
 * if there is one, then the units. A change to one needs the same change in the other.
 */
#include "cache/pg_encoding.h"

#include <cstdint>

namespace lumerith {

namespace {

// The layout's tag: a block written by another layout never decodes.
constexpr std::string_view TAG = "LUS1";

// Low byte first: 300 (0x12c) becomes 2c 01 00 00.
void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

void put_text(std::string& out, std::string_view s) {
    put_u32(out, static_cast<std::uint32_t>(s.size()));
    out.append(s);
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}

    bool u32(std::uint32_t& v) {
        if (rest_.size() < 4) return false;
        v = 0;
        // Without the cast to unsigned char, a byte of 0x80 or more would sign-extend where char
        // is signed and set the higher bits.
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(rest_[i])) << (8 * i);
        rest_.remove_prefix(4);
        return true;
    }
    bool text(std::string& s) {
        std::uint32_t n = 0;
        if (!u32(n) || rest_.size() < n) return false;
        s.assign(rest_.substr(0, n));
        rest_.remove_prefix(n);
        return true;
    }
    bool tag() {
        if (!rest_.starts_with(TAG)) return false;
        rest_.remove_prefix(TAG.size());
        return true;
    }
    // A count of items of at least `min_bytes` each: never more than the bytes
    // left could hold, so a damaged count cannot make us reserve gigabytes.
    bool count(std::uint32_t& n, std::size_t min_bytes) { return u32(n) && n <= rest_.size() / min_bytes; }
    bool done() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

constexpr std::uint32_t FLAG_FAILURE = 1;
constexpr std::uint32_t FLAG_SWALLOWED = 2;
constexpr std::uint32_t FLAG_QUIET = 4;

}  // namespace

std::string encode_stored_file(const StoredFile& file) {
    std::string out(TAG);
    std::uint32_t flags = 0;
    if (file.failure) flags |= FLAG_FAILURE;
    if (file.failure_swallowed) flags |= FLAG_SWALLOWED;
    if (file.failure && file.failure->quiet) flags |= FLAG_QUIET;
    put_u32(out, flags);
    if (file.failure) {
        put_u32(out, static_cast<std::uint32_t>(file.failure->kind));
        put_text(out, file.failure->path);
        put_text(out, file.failure->detail);
        put_text(out, file.failure->operation);
    }
    put_u32(out, static_cast<std::uint32_t>(file.units.size()));
    for (const StoredUnit& u : file.units) {
        put_text(out, u.label);
        put_text(out, u.text);
        put_u32(out, static_cast<std::uint32_t>(u.extra.size()));
        for (const std::string& e : u.extra) put_text(out, e);
    }
    return out;
}

std::optional<StoredFile> decode_stored_file(std::string_view bytes) {
    Reader in(bytes);
    StoredFile file;
    std::uint32_t flags = 0;
    // A flag bit this layout does not define fails the whole block rather than being ignored.
    if (!in.tag() || !in.u32(flags) || (flags & ~(FLAG_FAILURE | FLAG_SWALLOWED | FLAG_QUIET)) != 0) return std::nullopt;
    file.failure_swallowed = (flags & FLAG_SWALLOWED) != 0;
    if (flags & FLAG_FAILURE) {
        FileFailure f;
        std::uint32_t kind = 0;
        // Checked before the cast, so the enum never gets a value past unreadable, the highest
        // kind accepted here.
        if (!in.u32(kind) || kind > static_cast<std::uint32_t>(FailureKind::unreadable)) return std::nullopt;
        f.kind = static_cast<FailureKind>(kind);
        if (!in.text(f.path) || !in.text(f.detail) || !in.text(f.operation)) return std::nullopt;
        f.quiet = (flags & FLAG_QUIET) != 0;
        file.failure = std::move(f);
    } else if (flags & FLAG_QUIET) {
        // The encoder sets the quiet flag only along with a failure, so quiet alone means damaged
        // bytes.
        return std::nullopt;
    }
    std::uint32_t units = 0;
    // A unit takes at least 12 bytes: two string lengths and the count of extras. With 30 bytes
    // left, a count of 3 is refused before the resize.
    if (!in.count(units, 12)) return std::nullopt;
    file.units.resize(units);
    for (StoredUnit& u : file.units) {
        std::uint32_t extras = 0;
        // An extra takes at least 4 bytes, the length of an empty string.
        if (!in.text(u.label) || !in.text(u.text) || !in.count(extras, 4)) return std::nullopt;
        u.extra.resize(extras);
        for (std::string& e : u.extra)
            if (!in.text(e)) return std::nullopt;
    }
    if (!in.done()) return std::nullopt;
    return file;
}

}  // namespace lumerith
