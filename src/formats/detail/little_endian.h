// The little-endian integers of the Office 97-2003 formats' bytes. The caller
// has checked that they lie inside what it read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lumerith {

inline std::uint16_t le16(const char* p) noexcept {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(u[0] | (u[1] << 8));
}
inline std::uint32_t le32(const char* p) noexcept {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint32_t>(u[0]) | (static_cast<std::uint32_t>(u[1]) << 8) |
           (static_cast<std::uint32_t>(u[2]) << 16) | (static_cast<std::uint32_t>(u[3]) << 24);
}
inline std::uint64_t le64(const char* p) noexcept {
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}
inline std::uint16_t le16(std::string_view b, std::size_t at) noexcept { return le16(b.data() + at); }
inline std::uint32_t le32(std::string_view b, std::size_t at) noexcept { return le32(b.data() + at); }

}  // namespace lumerith
