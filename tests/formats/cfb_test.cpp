/*
 * Checks the compound file reader against archives whose contents are known beforehand. Most tests
 * have build_cfb lay out an archive in memory, write its bytes into a temporary directory, open
 * them with CompoundFile and compare what comes back with the strings put in. The builder also
 * tells where it placed sectors, table entries and directory entries, and the damage tests
 * overwrite single fields at those places. Failures are checked by their kind and by the plain
 * sentence made from them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/detail/cfb.h"
#include "formats/limits.h"
#include "formats/unreadable.h"
#include "support/cfb_builder.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using testing::TempDir;

using testing::build_cfb;
using testing::Built;
using testing::END;
using testing::FREE;
using testing::put16;
using testing::put32;

// Gives the same bytes for the same arguments. The term i * 31 alone repeats every 256 bytes,
// which would make all 512-byte sectors equal; i / 251 grows by 2 or 3 from one sector to the
// next, so sectors joined in the wrong order show up.
std::string pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + seed * 7 + i / 251) & 0xFF);
    return s;
}

// Joins a stream from its chunks and checks on the way that no chunk is over 64 KiB. The callback
// returns true to ask for more.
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
        // Four streams give five entries: the path Pool/inner adds the storage Pool, listed just
        // before the stream inside it.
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
        // A limit equal to the size is allowed, so an empty stream can be read with a limit of 0.
        EXPECT_EQ(cfb.read("empty", 0), "");
        const CompoundFile::Stream s = cfb.open("Workbook");
        // With 512-byte sectors this read starts 65 bytes into sector 241 of the stream and runs
        // over ten sectors, so both ends fall inside a sector.
        EXPECT_EQ(s.read_at(123'457, 5000), big.substr(123'457, 5000));
        // Mini sectors have 64 bytes: the range 63 to 192 takes the last byte of the first, all of
        // the next two and the first byte of the fourth.
        EXPECT_EQ(cfb.open("small").read_at(63, 130), small.substr(63, 130));
        // The first of the two bytes exists and the second does not; the read throws instead of
        // returning a short string.
        EXPECT_THROW(s.read_at(big.size() - 1, 2), CfbError);
        EXPECT_THROW(cfb.read("Workbook", 1000), TooLargeError);
        EXPECT_THROW(cfb.open("missing"), CfbError);
    }
}

TEST(CompoundFileTest, FollowsExtraDifatSectors) {
    // More than 109 sectors of the table: a file over 7 MB in small sectors.
    TempDir dir;
    // In 512-byte sectors this takes 14,649 sectors, and with 128 entries to a table sector that
    // is 115 table sectors for the stream alone, past the 109 that the header can list.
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
    // A BIFF record starts with a two-byte type and a two-byte length, so four bytes are the least
    // a stream with one record can have.
    ASSERT_GE(book.size(), 4u);
    EXPECT_EQ(book.substr(0, 2), std::string("\x09\x08", 2));  // a BIFF8 BOF record
}

TEST(CompoundFileTest, RefusesWhatIsNoCompoundFile) {
    TempDir dir;
    // The 600 bytes are longer than a 512-byte header, so that case is refused for its content and
    // not for its length.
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
    // The order counts below: directory entry 0 is the root, and 1, 2 and 3 are Big, Small and
    // Other.
    const Built base = build_cfb({{"Big", big}, {"Small", small}, {"Other", "x"}});
    struct Case {
        const char* what;
        std::function<void(std::string&)> harm;
    };
    const std::uint32_t big_first = base.starts[0];
    // 20,000 bytes round up to 40 sectors, so the last is big_first + 39. This holds because the
    // builder puts the stream in consecutive sectors.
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
             // Small's 300 bytes need five mini sectors. Leading entry 3 back to 0 closes a loop
             // before the fifth.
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
        // Each case harms a fresh copy, so one case's damage does not reach the next.
        std::string bytes = base.bytes;
        c.harm(bytes);
        const std::string path = dir.create("hostile.cfb", bytes);
        try {
            const CompoundFile cfb(path);
            // Some damage shows only when a stream is followed, so all three are read; a failure
            // on opening is caught by the same handler.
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
    // The last four bytes of a DIFAT sector name the next one, and here the sector names itself.
    const std::size_t last = b.sector_offset(b.difat_start) + b.sector_size - 4;
    put32(b.bytes, last, b.difat_start);
    put32(b.bytes, 0x48, 50);  // the header claims more DIFAT sectors than there are
    // The header's 109 places and one sector's 127 cannot hold 10,000 table sectors, so the count
    // gives the reader cause to go on round the loop.
    put32(b.bytes, 0x2C, 10'000);
    TempDir dir;
    EXPECT_THROW(CompoundFile(dir.create("loop.cfb", b.bytes)), CfbError);
}

}  // namespace
}  // namespace lumerith
