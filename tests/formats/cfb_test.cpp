#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/detail/cfb.h"
#include "formats/limits.h"
#include "formats/unreadable.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using testing::TempDir;

constexpr std::uint32_t END = 0xFFFFFFFE;
constexpr std::uint32_t FREE = 0xFFFFFFFF;
constexpr std::uint32_t NONE = 0xFFFFFFFF;

void put16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + seed * 7 + i / 251) & 0xFF);
    return s;
}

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

Built build_cfb(const std::vector<StreamSpec>& streams, int version = 3) {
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

std::string all_chunks(const CompoundFile& cfb, const std::string& name) {
    std::string out;
    cfb.read_chunks(name, [&](std::string_view chunk) {
        EXPECT_LE(chunk.size(), 64u * 1024);
        out.append(chunk);
        return true;
    });
    return out;
}

TEST(CompoundFileTest, ReadsStreamsOfBothSizesInBothVersionsAndStorages) {
    TempDir dir;
    const std::string big = pattern(200'000, 1);  // many sectors, several chunks
    const std::string small = pattern(1000, 2);   // in the mini stream
    const std::string tiny = "abc";
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        const Built b = build_cfb({{"Workbook", big}, {"small", small}, {"Pool/inner", tiny}, {"empty", ""}}, version);
        const CompoundFile cfb(dir.create("v" + std::to_string(version) + ".cfb", b.bytes));
        ASSERT_EQ(cfb.entries().size(), 5u);
        EXPECT_EQ(cfb.entries()[0].name, "Workbook");
        EXPECT_EQ(cfb.entries()[0].size, big.size());
        EXPECT_EQ(cfb.entries()[2].name, "Pool");
        EXPECT_FALSE(cfb.entries()[2].is_stream);
        EXPECT_EQ(cfb.entries()[3].parent, "Pool");
        EXPECT_TRUE(cfb.contains("WORKBOOK"));
        EXPECT_FALSE(cfb.contains("inner"));  // only in the storage
        EXPECT_EQ(all_chunks(cfb, "Workbook"), big);
        EXPECT_EQ(cfb.read("small", 4096), small);
        EXPECT_EQ(cfb.read("Pool/inner", 10), tiny);
        EXPECT_EQ(cfb.read("empty", 0), "");
        const CompoundFile::Stream s = cfb.open("Workbook");
        EXPECT_EQ(s.read_at(123'457, 5000), big.substr(123'457, 5000));
        EXPECT_EQ(cfb.open("small").read_at(63, 130), small.substr(63, 130));
        EXPECT_THROW(s.read_at(big.size() - 1, 2), CfbError);
        EXPECT_THROW(cfb.read("Workbook", 1000), TooLargeError);
        EXPECT_THROW(cfb.open("missing"), CfbError);
    }
}

TEST(CompoundFileTest, FollowsExtraDifatSectors) {
    // More than 109 sectors of the table: a file over 7 MB in small sectors.
    TempDir dir;
    const std::string big = pattern(7'500'000, 3);
    const Built b = build_cfb({{"Big", big}});
    ASSERT_GT(b.fat_at.size(), 109u);
    ASSERT_NE(b.difat_start, END);
    const CompoundFile cfb(dir.create("difat.cfb", b.bytes));
    EXPECT_EQ(cfb.read("Big", CompoundFile::NO_LIMIT), big);
}

TEST(CompoundFileTest, ReadsARealWorkbook) {
    const CompoundFile cfb(LUMERITH_TEST_DATA_DIR "/legacy/real_ja.xls");
    ASSERT_TRUE(cfb.contains("Workbook"));
    const std::string book = cfb.read("Workbook", 16 * MIB);
    ASSERT_GE(book.size(), 4u);
    EXPECT_EQ(book.substr(0, 2), std::string("\x09\x08", 2));  // a BIFF8 BOF record
}

TEST(CompoundFileTest, RefusesWhatIsNoCompoundFile) {
    TempDir dir;
    for (const std::string& bytes :
         {std::string(), std::string("PK\x03\x04 not a compound file at all"), std::string(600, 'x')}) {
        try {
            CompoundFile cfb(dir.create("other.xls", bytes));
            FAIL() << "opened";
        } catch (const CfbError& e) {
            EXPECT_EQ(e.reason, FailureKind::not_this_kind);
            EXPECT_EQ(plain_reason_of_current("workbook").text,
                      "the file is damaged or is not a workbook: it is no compound file");
        }
    }
    EXPECT_TRUE(is_compound_file(build_cfb({{"a", "b"}}).bytes));
    EXPECT_FALSE(is_compound_file("\xD0\xCF\x11"));
}

// Each hostile file fails as damaged when opened or when its stream is read,
// never hanging or reading past what it holds.
TEST(CompoundFileTest, HostileFilesFailAsDamaged) {
    const std::string big = pattern(20'000, 4);
    const std::string small = pattern(300, 5);
    const Built base = build_cfb({{"Big", big}, {"Small", small}, {"Other", "x"}});
    struct Case {
        const char* what;
        std::function<void(std::string&)> harm;
    };
    const std::uint32_t big_first = base.starts[0];
    const std::uint32_t big_last = big_first + static_cast<std::uint32_t>((big.size() + 511) / 512) - 1;
    const std::vector<Case> cases{
        {"chain loops back to its start", [&](std::string& f) { put32(f, base.fat_entry(big_last - 1), big_first); }},
        {"chain loops in the middle", [&](std::string& f) { put32(f, base.fat_entry(big_first + 5), big_first + 2); }},
        {"chain ends too soon", [&](std::string& f) { put32(f, base.fat_entry(big_first + 5), END); }},
        {"chain leads to a free sector", [&](std::string& f) { put32(f, base.fat_entry(big_first + 1), FREE); }},
        {"chain leads past the end", [&](std::string& f) { put32(f, base.fat_entry(big_first + 1), 5'000'000); }},
        {"huge declared stream", [&](std::string& f) { put32(f, base.dir_entry(1) + 0x78, 0xFFFFFF00); }},
        {"stream starts past the end", [&](std::string& f) { put32(f, base.dir_entry(1) + 0x74, 4'000'000); }},
        {"mini chain loops",
         [&](std::string& f) {
             // The mini sector table is the sector after the mini stream's.
             const std::size_t mini_fat = base.sector_offset(big_last + 2);
             put32(f, mini_fat + 4 * 3, 0);
         }},
        {"directory cycle through siblings", [&](std::string& f) { put32(f, base.dir_entry(3) + 0x48, 1); }},
        {"directory entry links to itself", [&](std::string& f) { put32(f, base.dir_entry(2) + 0x48, 2); }},
        {"directory links past its end", [&](std::string& f) { put32(f, base.dir_entry(2) + 0x48, 900); }},
        {"directory chain loops", [&](std::string& f) { put32(f, base.fat_entry(base.dir_start), base.dir_start); }},
        {"root is no root", [&](std::string& f) { f[base.dir_entry(0) + 0x42] = 1; }},
        {"header claims a million table sectors", [&](std::string& f) { put32(f, 0x2C, 1'000'000); }},
        {"header sector size unknown", [&](std::string& f) { put16(f, 0x1E, 16); }},
        {"truncated to half", [&](std::string& f) { f.resize(f.size() / 2); }},
        {"truncated within the header", [&](std::string& f) { f.resize(300); }},
        {"truncated within the last sector", [&](std::string& f) { f.resize(f.size() - 100); }},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = base.bytes;
        c.harm(bytes);
        const std::string path = dir.create("hostile.cfb", bytes);
        try {
            const CompoundFile cfb(path);
            for (const char* name : {"Big", "Small", "Other"}) cfb.read(name, CompoundFile::NO_LIMIT);
            FAIL() << "no failure";
        } catch (const CfbError& e) {
            EXPECT_EQ(e.reason, FailureKind::damaged) << e.what();
            EXPECT_FALSE(e.transient);
            const PlainReason said = plain_reason_of_current("workbook");
            EXPECT_EQ(said.text, std::string("the file is damaged: ") + e.what());
            EXPECT_FALSE(said.transient);
        }
    }
}

TEST(CompoundFileTest, DifatLoopIsDamage) {
    Built b = build_cfb({{"Big", pattern(7'500'000, 6)}});
    ASSERT_NE(b.difat_start, END);
    const std::size_t last = b.sector_offset(b.difat_start) + b.sector_size - 4;
    put32(b.bytes, last, b.difat_start);
    put32(b.bytes, 0x48, 50);  // the header claims more DIFAT sectors than there are
    put32(b.bytes, 0x2C, 10'000);
    TempDir dir;
    EXPECT_THROW(CompoundFile(dir.create("loop.cfb", b.bytes)), CfbError);
}

}  // namespace
}  // namespace lumerith
