// A compound file built in code, laid out the way the format lays it out, for
// tests of the container and of the readers of the formats inside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumerith::testing {

inline constexpr std::uint32_t END = 0xFFFFFFFE;
inline constexpr std::uint32_t FREE = 0xFFFFFFFF;
inline constexpr std::uint32_t NONE = 0xFFFFFFFF;

void put16(std::string& b, std::size_t at, std::uint16_t v);
void put32(std::string& b, std::size_t at, std::uint32_t v);

// A compound file written the way the format lays it out: streams of 4096
// bytes and more in sectors of their own, smaller ones in the mini stream,
// then the mini sector table, the directory and the sector table (with DIFAT
// sectors when it needs more than the header's 109). The directory's tree is
// a list linked by right siblings, which any reader must walk as well.
struct Built {
    std::string bytes;
    std::size_t sector_size = 512;
    std::vector<std::uint32_t> fat_at;  // the sectors that hold the sector table
    std::uint32_t dir_start = 0;
    std::uint32_t difat_start = END;
    std::vector<std::uint32_t> starts;  // first sector (or mini sector) of each stream, by order given

    std::size_t sector_offset(std::uint32_t s) const { return (s + 1) * sector_size; }
    std::size_t fat_entry(std::uint32_t s) const {
        const std::size_t per = sector_size / 4;
        return sector_offset(fat_at[s / per]) + (s % per) * 4;
    }
    // Directory entry i (0 is the root; the streams follow in order given).
    std::size_t dir_entry(std::size_t i) const {
        const std::size_t per = sector_size / 128;
        return sector_offset(dir_start + static_cast<std::uint32_t>(i / per)) + (i % per) * 128;
    }
    std::uint32_t fat_value(std::uint32_t s) const {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + fat_entry(s));
        return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }
};

struct StreamSpec {
    std::string name;  // ASCII; "Storage/Name" puts it in a storage of that name
    std::string data;
};

Built build_cfb(const std::vector<StreamSpec>& streams, int version = 3);

}  // namespace lumerith::testing
