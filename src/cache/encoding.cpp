#include "cache/encoding.h"

#include <cstdint>

namespace lumerith {

namespace {

// The layout's first byte; a change of layout takes a new one.
constexpr unsigned char LAYOUT = 1;
constexpr std::size_t CHECKSUM_BYTES = 8;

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
    std::uint64_t h = bytes.size() * K;
    auto mix = [&](std::uint64_t w) {
        h ^= w;
        h *= K;
        h ^= h >> 29;
    };
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t w = 0;
        for (int b = 0; b < 8; ++b) w |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i + b])) << (8 * b);
        mix(w);
    }
    std::uint64_t tail = 0;
    for (int b = 0; i < bytes.size(); ++i, ++b) tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * b);
    mix(tail);
    return h;
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool varint(std::uint64_t& v) {
        v = 0;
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
        if (!varint(n) || n > bytes_.size() - pos_) return false;
        out.assign(bytes_.substr(pos_, static_cast<std::size_t>(n)));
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

std::string encode_stored_file(const StoredFile& file) {
    std::string out;
    out.reserve(static_cast<std::size_t>(stored_text_bytes(file)) + 8 * file.units.size() + 32);
    out.push_back(static_cast<char>(LAYOUT));
    put_varint(out, file.units.size());
    for (const StoredUnit& u : file.units) {
        put_text(out, u.label);
        put_text(out, u.text);
        put_varint(out, u.extra.size());
        for (const std::string& e : u.extra) put_text(out, e);
    }
    if (file.failure) {
        const FileFailure& f = *file.failure;
        out.push_back(1);
        out.push_back(static_cast<char>(f.kind));
        out.push_back(static_cast<char>((file.failure_swallowed ? 1 : 0) | (f.quiet ? 2 : 0)));
        put_text(out, f.detail);
        put_text(out, f.operation);
    } else {
        out.push_back(0);
    }
    const std::uint64_t sum = checksum(out);
    for (std::size_t i = 0; i < CHECKSUM_BYTES; ++i) out.push_back(static_cast<char>((sum >> (8 * i)) & 0xff));
    return out;
}

std::optional<StoredFile> decode_stored_file(std::string_view bytes) {
    if (bytes.size() < 1 + CHECKSUM_BYTES) return std::nullopt;
    const std::string_view body = bytes.substr(0, bytes.size() - CHECKSUM_BYTES);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < CHECKSUM_BYTES; ++i)
        sum |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[body.size() + i])) << (8 * i);
    if (sum != checksum(body)) return std::nullopt;

    Reader in(body);
    unsigned char layout = 0;
    if (!in.byte(layout) || layout != LAYOUT) return std::nullopt;
    StoredFile file;
    std::uint64_t units = 0;
    if (!in.count(units)) return std::nullopt;
    file.units.resize(static_cast<std::size_t>(units));
    for (StoredUnit& u : file.units) {
        std::uint64_t extras = 0;
        if (!in.text(u.label) || !in.text(u.text) || !in.count(extras)) return std::nullopt;
        u.extra.resize(static_cast<std::size_t>(extras));
        for (std::string& e : u.extra)
            if (!in.text(e)) return std::nullopt;
    }
    unsigned char has_failure = 0;
    if (!in.byte(has_failure) || has_failure > 1) return std::nullopt;
    if (has_failure) {
        unsigned char kind = 0, flags = 0;
        FileFailure f;
        if (!in.byte(kind) || kind > static_cast<unsigned char>(FailureKind::unreadable) || !in.byte(flags) ||
            flags > 3 || !in.text(f.detail) || !in.text(f.operation))
            return std::nullopt;
        f.kind = static_cast<FailureKind>(kind);
        f.quiet = (flags & 2) != 0;
        file.failure_swallowed = (flags & 1) != 0;
        file.failure = std::move(f);
    }
    if (!in.at_end()) return std::nullopt;
    return file;
}

std::uint64_t stored_text_bytes(const StoredFile& file) noexcept {
    std::uint64_t n = 0;
    for (const StoredUnit& u : file.units) {
        n += u.label.size() + u.text.size();
        for (const std::string& e : u.extra) n += e.size();
    }
    return n;
}

}  // namespace lumerith
