#include "support/cfb_builder.h"

namespace lumerith::testing {

void put16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

Built build_cfb(const std::vector<StreamSpec>& streams, int version) {
    Built b;
    b.sector_size = version == 4 ? 4096 : 512;
    const std::size_t ss = b.sector_size;
    const std::size_t per = ss / 4;
    std::vector<std::string> sectors;
    std::vector<std::uint32_t> fat;
    auto add_chain = [&](const std::string& data) -> std::uint32_t {
        const auto first = static_cast<std::uint32_t>(sectors.size());
        const std::size_t n = (data.size() + ss - 1) / ss;
        for (std::size_t i = 0; i < n; ++i) {
            std::string s = data.substr(i * ss, ss);
            s.resize(ss, '\0');
            sectors.push_back(std::move(s));
            fat.push_back(i + 1 < n ? first + static_cast<std::uint32_t>(i) + 1 : END);
        }
        return n ? first : END;
    };
    std::string mini;
    std::vector<std::uint32_t> mini_fat;
    for (const StreamSpec& s : streams) {
        if (s.data.size() >= 4096) {
            b.starts.push_back(add_chain(s.data));
            continue;
        }
        const auto first = static_cast<std::uint32_t>(mini.size() / 64);
        const std::size_t n = (s.data.size() + 63) / 64;
        for (std::size_t i = 0; i < n; ++i)
            mini_fat.push_back(i + 1 < n ? first + static_cast<std::uint32_t>(i) + 1 : END);
        std::string padded = s.data;
        padded.resize(n * 64, '\0');
        mini += padded;
        b.starts.push_back(n ? first : END);
    }
    const std::uint32_t mini_start = add_chain(mini);
    std::string mini_fat_bytes(mini_fat.size() * 4, '\0');
    for (std::size_t i = 0; i < mini_fat.size(); ++i) put32(mini_fat_bytes, i * 4, mini_fat[i]);
    const std::uint32_t mini_fat_start = add_chain(mini_fat_bytes);

    // Directory: root, then one storage per distinct storage name, then streams.
    struct Node {
        std::string name;
        int type;
        std::uint32_t start;
        std::uint64_t size;
        std::uint32_t right = NONE, child = NONE;
    };
    std::vector<Node> nodes{{"Root Entry", 5, mini.empty() ? END : mini_start, mini.size()}};
    std::vector<std::uint32_t> last_in;  // per parent node: the last child linked
    std::vector<std::uint32_t> root_children;
    auto link = [&](std::uint32_t parent, std::uint32_t idx) {
        if (nodes[parent].child == NONE) {
            nodes[parent].child = idx;
        } else {
            std::uint32_t at = nodes[parent].child;
            while (nodes[at].right != NONE) at = nodes[at].right;
            nodes[at].right = idx;
        }
    };
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const std::string& full = streams[i].name;
        const std::size_t slash = full.find('/');
        std::uint32_t parent = 0;
        if (slash != std::string::npos) {
            const std::string storage = full.substr(0, slash);
            parent = NONE;
            for (std::uint32_t k = 0; k < nodes.size(); ++k)
                if (nodes[k].type == 1 && nodes[k].name == storage) parent = k;
            if (parent == NONE) {
                parent = static_cast<std::uint32_t>(nodes.size());
                nodes.push_back({storage, 1, 0, 0});
                link(0, parent);
            }
        }
        const auto idx = static_cast<std::uint32_t>(nodes.size());
        nodes.push_back(
            {slash == std::string::npos ? full : full.substr(slash + 1), 2, b.starts[i], streams[i].data.size()});
        link(parent, idx);
    }
    std::string dir(((nodes.size() * 128 + ss - 1) / ss) * ss, '\0');
    for (std::size_t i = 0; i < dir.size() / 128; ++i) {
        const std::size_t at = i * 128;
        put32(dir, at + 0x44, NONE);
        put32(dir, at + 0x48, NONE);
        put32(dir, at + 0x4C, NONE);
        if (i >= nodes.size()) continue;
        const Node& n = nodes[i];
        for (std::size_t c = 0; c < n.name.size(); ++c) put16(dir, at + 2 * c, static_cast<unsigned char>(n.name[c]));
        put16(dir, at + 0x40, static_cast<std::uint16_t>(2 * (n.name.size() + 1)));
        dir[at + 0x42] = static_cast<char>(n.type);
        dir[at + 0x43] = 1;  // black
        put32(dir, at + 0x48, n.right);
        put32(dir, at + 0x4C, n.child);
        put32(dir, at + 0x74, n.start);
        put32(dir, at + 0x78, static_cast<std::uint32_t>(n.size));
    }
    b.dir_start = add_chain(dir);

    // The sector table covers itself and its DIFAT sectors too.
    std::size_t fat_n = 0, difat_n = 0;
    while (true) {
        const std::size_t total = sectors.size() + fat_n + difat_n;
        const std::size_t f = (total + per - 1) / per;
        const std::size_t d = f > 109 ? (f - 109 + per - 2) / (per - 1) : 0;
        if (f == fat_n && d == difat_n) break;
        fat_n = f;
        difat_n = d;
    }
    const auto fat_first = static_cast<std::uint32_t>(sectors.size());
    for (std::size_t i = 0; i < fat_n; ++i) {
        b.fat_at.push_back(fat_first + static_cast<std::uint32_t>(i));
        fat.push_back(0xFFFFFFFD);
    }
    const auto difat_first = static_cast<std::uint32_t>(fat.size());
    for (std::size_t i = 0; i < difat_n; ++i) fat.push_back(0xFFFFFFFC);
    fat.resize(fat_n * per, FREE);
    for (std::size_t i = 0; i < fat_n; ++i) {
        std::string s(ss, '\0');
        for (std::size_t k = 0; k < per; ++k) put32(s, k * 4, fat[i * per + k]);
        sectors.push_back(std::move(s));
    }
    for (std::size_t i = 0; i < difat_n; ++i) {
        std::string s(ss, '\0');
        for (std::size_t k = 0; k + 1 < per; ++k) {
            const std::size_t n = 109 + i * (per - 1) + k;
            put32(s, k * 4, n < fat_n ? b.fat_at[n] : FREE);
        }
        put32(s, (per - 1) * 4, i + 1 < difat_n ? difat_first + static_cast<std::uint32_t>(i) + 1 : END);
        sectors.push_back(std::move(s));
    }
    b.difat_start = difat_n ? difat_first : END;

    std::string h(ss, '\0');
    const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i) h[static_cast<std::size_t>(i)] = static_cast<char>(sig[i]);
    put16(h, 0x18, 0x3E);
    put16(h, 0x1A, static_cast<std::uint16_t>(version));
    put16(h, 0x1C, 0xFFFE);
    put16(h, 0x1E, version == 4 ? 12 : 9);
    put16(h, 0x20, 6);
    put32(h, 0x28, version == 4 ? static_cast<std::uint32_t>(dir.size() / ss) : 0);
    put32(h, 0x2C, static_cast<std::uint32_t>(fat_n));
    put32(h, 0x30, b.dir_start);
    put32(h, 0x38, 4096);
    put32(h, 0x3C, mini_fat.empty() ? END : mini_fat_start);
    put32(h, 0x40, static_cast<std::uint32_t>((mini_fat_bytes.size() + ss - 1) / ss));
    put32(h, 0x44, b.difat_start);
    put32(h, 0x48, static_cast<std::uint32_t>(difat_n));
    for (std::size_t i = 0; i < 109; ++i) put32(h, 0x4C + 4 * i, i < fat_n ? b.fat_at[i] : FREE);
    b.bytes = h;
    for (const std::string& s : sectors) b.bytes += s;
    return b;
}

}  // namespace lumerith::testing
