#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "formats/detail/zip_archive.h"
#include "formats/limits.h"
#include "support/office_builder.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using testing::TempDir;

void put_le32(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Rewrites the uncompressed size that both headers of the archive's only
// entry state, as a damaged or forged archive would.
std::string with_stated_size(std::string zip, std::uint32_t size) {
    put_le32(zip, zip.find("PK\x03\x04") + 22, size);
    put_le32(zip, zip.find("PK\x01\x02") + 24, size);
    return zip;
}

std::string read_all_chunks(const ZipArchive& zip, const std::string& name, std::size_t max = ZipArchive::NO_LIMIT,
                            ZipArchive::Use use = ZipArchive::Use::streamed) {
    std::string out;
    zip.read_chunks(
        name,
        [&](std::string_view chunk) {
            out.append(chunk);
            return true;
        },
        max, use);
    return out;
}

TEST(ZipArchive, RealSizeMustBeTheStatedSize) {
    TempDir dir;
    std::string body;
    for (int i = 0; i < 1000; ++i) body += "<p>" + std::to_string(i) + "</p>";
    const std::string path = dir.str() + "/a.zip";
    testing::write_zip(path, {{"a.xml", body}});
    const std::string good = testing::read_file(path);
    EXPECT_EQ(read_all_chunks(ZipArchive(path), "a.xml"), body);

    for (const std::uint32_t stated :
         {static_cast<std::uint32_t>(body.size() - 100), static_cast<std::uint32_t>(body.size() + 100)}) {
        SCOPED_TRACE(stated);
        const std::string forged = dir.create("forged.zip", with_stated_size(good, stated));
        const ZipArchive zip(forged);
        try {
            read_all_chunks(zip, "a.xml");
            ADD_FAILURE() << "a part of another size than stated was read";
        } catch (const ZipError& e) {
            EXPECT_EQ(e.reason, FailureKind::damaged) << e.what();
            EXPECT_NE(std::string(e.what()).find("than its header states"), std::string::npos) << e.what();
        }
        EXPECT_THROW(zip.read("a.xml", ZipArchive::NO_LIMIT), ZipError);
    }
}

// A large part is inflated ahead on a second thread: its chunks, and the
// failures of reading it, must be those of a small part read in one.
TEST(ZipArchive, LargePartsReadAheadGiveTheSameChunksAndFailures) {
    TempDir dir;
    std::string body;
    for (long long i = 0; body.size() < 3 * MIB; ++i) body += "<c>" + std::to_string(i * 7919 % 100003) + "</c>";
    const std::string path = dir.str() + "/large.zip";
    testing::write_zip(path, {{"a.xml", body}});
    const std::string good = testing::read_file(path);
    {
        const ZipArchive zip(path);
        std::size_t chunks = 0;
        std::string out;
        EXPECT_TRUE(zip.read_chunks("a.xml", [&](std::string_view chunk) {
            EXPECT_LE(chunk.size(), std::size_t{64} << 10);
            out.append(chunk);
            ++chunks;
            return true;
        }));
        EXPECT_EQ(out, body);
        EXPECT_GE(chunks, body.size() >> 16);
        // A callback that fails, or says to stop, stops the reading at once;
        // the archive reads on.
        struct Stop {};
        int seen = 0;
        EXPECT_THROW(zip.read_chunks("a.xml",
                                     [&](std::string_view) {
                                         if (++seen == 3) throw Stop{};
                                         return true;
                                     }),
                     Stop);
        EXPECT_EQ(seen, 3);
        seen = 0;
        EXPECT_FALSE(zip.read_chunks("a.xml", [&](std::string_view) { return ++seen < 3; }));
        EXPECT_EQ(seen, 3);
        EXPECT_EQ(read_all_chunks(zip, "a.xml"), body);
    }
    // A wrong checksum in both headers: every byte comes, then the failure.
    std::string damaged = good;
    put_le32(damaged, damaged.find("PK\x03\x04") + 14, 0x12345678);
    put_le32(damaged, damaged.find("PK\x01\x02") + 16, 0x12345678);
    std::string out;
    try {
        ZipArchive(dir.create("damaged.zip", damaged)).read_chunks("a.xml", [&](std::string_view c) {
            out.append(c);
            return true;
        });
        ADD_FAILURE() << "a part that does not match its checksum was read";
    } catch (const ZipError& e) {
        EXPECT_EQ(e.reason, FailureKind::damaged);
        EXPECT_NE(std::string(e.what()).find("does not match its checksum"), std::string::npos) << e.what();
    }
    EXPECT_EQ(out, body);
    // Another size than stated.
    for (const std::uint32_t stated :
         {static_cast<std::uint32_t>(body.size() - 100), static_cast<std::uint32_t>(body.size() + 100)}) {
        const ZipArchive zip(dir.create("forged.zip", with_stated_size(good, stated)));
        try {
            read_all_chunks(zip, "a.xml");
            ADD_FAILURE() << "a part of another size than stated was read";
        } catch (const ZipError& e) {
            EXPECT_NE(std::string(e.what()).find("than its header states"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(read_all_chunks(ZipArchive(path), "a.xml", 2 * MIB), TooLargeError);
}

// A sheet is read up to three times in the normal course (held, checked for
// order, read in order): those readings never count into the budget; every
// further reading does, whichever way it is read.
TEST(ZipArchive, OnlyPartsReadMoreThanThreeTimesCountIntoTheBudget) {
    TempDir dir;
    const std::string path = dir.str() + "/a.zip";
    const std::string part(1000, 'x');
    testing::write_zip(path, {{"a.xml", part}, {"b.xml", part}});
    const ZipArchive zip(path, 1500);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(zip.read("a.xml", ZipArchive::NO_LIMIT), part);
        EXPECT_EQ(read_all_chunks(zip, "b.xml"), part);
    }
    EXPECT_EQ(zip.read("a.xml", ZipArchive::NO_LIMIT), part);  // 1000 bytes read again
    try {
        read_all_chunks(zip, "b.xml");  // 2000
        ADD_FAILURE() << "the budget of 1500 bytes read again was not kept";
    } catch (const WorkSpentError& e) {
        EXPECT_TRUE(std::string_view(e.what()).starts_with("its parts, read again as often as it refers to them"))
            << e.what();
    }
}

TEST(ZipArchive, PartsKeptWholeAreBoundedAndBombsRefused) {
    TempDir dir;
    const std::string path = dir.str() + "/b.zip";
    const std::string zeros(8 * MIB, '0');  // deflates more than a thousand times
    std::string text;                       // compresses like real text, a few times
    for (long long i = 0; text.size() < 2 * MIB; ++i) text += std::to_string(i * 7919 % 100003) + ' ';
    text.resize(2 * MIB);
    testing::write_zip(path, {{"bomb.xml", zeros}, {"big.xml", text}});
    const ZipArchive zip(path);

    EXPECT_THROW(zip.read("bomb.xml", ZipArchive::NO_LIMIT), TooLargeError);
    EXPECT_THROW(read_all_chunks(zip, "bomb.xml", ZipArchive::NO_LIMIT, ZipArchive::Use::kept), TooLargeError);
    // A part read as a stream is read whatever it expands to.
    EXPECT_EQ(read_all_chunks(zip, "bomb.xml").size(), zeros.size());

    EXPECT_THROW(zip.read("big.xml", MIB), TooLargeError);
    EXPECT_THROW(read_all_chunks(zip, "big.xml", MIB), TooLargeError);
    EXPECT_EQ(zip.read("big.xml", 2 * MIB), text);
}

TEST(ZipArchive, DirectoryTooLargeToHoldIsRefusedBeforeOpening) {
    TempDir dir;
    const std::string path = dir.str() + "/c.zip";
    testing::write_zip(path, {{"a.xml", "<a/>"}});
    std::string zip = testing::read_file(path);
    const std::size_t eocd = zip.rfind("PK\x05\x06");
    ASSERT_NE(eocd, std::string::npos);

    // A directory stated as larger than the limit.
    std::string big = zip;
    put_le32(big, eocd + 12, static_cast<std::uint32_t>(MAX_CENTRAL_DIRECTORY_BYTES + 1));
    EXPECT_THROW(ZipArchive(dir.create("big.zip", big)), TooLargeError);

    // A ZIP64 record stating a billion entries.
    std::string many = zip.substr(0, eocd);
    const std::size_t record = many.size();
    std::string r64 = "PK\x06\x06" + std::string(52, '\0');
    r64[4] = 44;  // size of the rest of the record
    for (const std::size_t at : {24u, 32u}) put_le32(r64, at, 1'000'000'000);
    many += r64;
    std::string locator = "PK\x06\x07" + std::string(16, '\0');
    put_le32(locator, 8, static_cast<std::uint32_t>(record));
    many += locator;
    std::string end = zip.substr(eocd, 22);
    end[8] = end[9] = end[10] = end[11] = '\xFF';
    many += end;
    EXPECT_THROW(ZipArchive(dir.create("many.zip", many)), TooLargeError);
}

TEST(ZipArchive, FilesThatAreNoPackageSayWhatTheyAre) {
    TempDir dir;
    auto failure = [&](const std::string& bytes) -> std::pair<FailureKind, std::string> {
        try {
            ZipArchive zip(dir.create("x.docx", bytes));
        } catch (const ZipError& e) {
            return {e.reason, e.what()};
        }
        return {FailureKind::damaged, "opened"};
    };
    // A password-protected Office document is a compound file holding an
    // EncryptionInfo stream; one without is in the older binary format.
    const std::string compound = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0');
    std::string stream_name;
    for (char c : std::string_view("EncryptionInfo")) stream_name += c, stream_name += '\0';
    EXPECT_EQ(failure(compound + stream_name + std::string(100, '\0')).first, FailureKind::encrypted);
    EXPECT_EQ(failure(compound).first, FailureKind::unsupported);
    EXPECT_EQ(failure("plain text"),
              (std::pair<FailureKind, std::string>{FailureKind::not_this_kind, "it is no ZIP package"}));

    // A directory entry whose part lies at offset 0xFFFFFFFF without the
    // ZIP64 field that would say where: the archive library calls it "no such
    // file", yet the file is there and readable, only damaged.
    const std::string zip_path = dir.str() + "/offset.zip";
    testing::write_zip(zip_path, {{"a.xml", "<a/>"}, {"b.xml", "<b/>"}});
    std::string bytes = testing::read_file(zip_path);
    const std::size_t second = bytes.find("PK\x01\x02", bytes.find("PK\x01\x02") + 1);
    ASSERT_NE(second, std::string::npos);
    put_le32(bytes, second + 42, 0xFFFFFFFF);
    EXPECT_EQ(failure(bytes),
              (std::pair<FailureKind, std::string>{FailureKind::damaged, "its ZIP directory cannot be read"}));
    try {
        ZipArchive zip((dir.path() / "missing.docx").string());
        ADD_FAILURE() << "a missing file was opened";
    } catch (const ZipError& e) {
        EXPECT_EQ(e.reason, FailureKind::unreadable);
        EXPECT_STREQ(e.what(), "No such file or directory");
    }
}

TEST(ZipArchive, EveryListedEntryCanBeFoundAndRead) {
    // A name stored in the old DOS code page (no UTF-8 flag, bytes that are
    // not UTF-8) is listed as UTF-8 and found under that name.
    TempDir dir;
    const std::string path = dir.str() + "/dos.zip";
    testing::write_zip(path, {{"ppt/comments/comment_x.xml", "<p:cmLst/>"}, {"a.xml", "<a/>"}});
    std::string bytes = testing::read_file(path);
    for (std::size_t at = bytes.find("comment_x"); at != std::string::npos; at = bytes.find("comment_x", at))
        bytes.replace(at + 7, 2, "\xCA\xCA");
    const ZipArchive zip(dir.create("dos.zip", bytes));
    const std::vector<std::string> names = zip.entry_names();
    EXPECT_EQ(names, (std::vector<std::string>{"ppt/comments/comment\u2569\u2569.xml", "a.xml"}));
    for (const std::string& name : names) {
        EXPECT_TRUE(zip.contains(name)) << name;
        EXPECT_NO_THROW(zip.read(name, ZipArchive::NO_LIMIT)) << name;
    }
}

TEST(ZipArchive, RelationshipsByTypeWithTheirTargetsResolved) {
    TempDir dir;
    const std::string path = dir.str() + "/r.zip";
    testing::write_zip(path,
                       {{"xl/worksheets/_rels/sheet1.xml.rels",
                         "<x:Relationships xmlns:x=\"urn:pkg\"><x:Relationship Id=\"rId1\" Type=\"t/hyperlink\" "
                         "Target=\"http://example.com/\" TargetMode=\"External\"/><x:Relationship Id=\"rId2\" "
                         "Type=\"t/comments\" Target=\"../comments1.xml\"/><Other Id=\"rId3\" Type=\"t/comments\"/>"
                         "</x:Relationships>"},
                        {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"a\"></Relationships>"}});
    const ZipArchive zip(path);
    const std::vector<Relationship> all = read_relationships(zip, "xl/worksheets/sheet1.xml");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all[0].external);
    EXPECT_EQ(all[0].target, "http://example.com/");
    const std::vector<Relationship> comments = read_relationships(zip, "xl/worksheets/sheet1.xml", "/comments");
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments[0].id, "rId2");
    EXPECT_EQ(comments[0].target, "xl/comments1.xml");
    EXPECT_TRUE(read_relationships(zip, "xl/styles.xml").empty());
    EXPECT_THROW(read_relationships(zip, "xl/workbook.xml"), ZipError);
}

}  // namespace
}  // namespace lumerith
