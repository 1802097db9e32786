/*
 * Checks that the .ppt reader finds the same text, labels and counts as the .pptx reader, and that
 * it fails cleanly on damaged, encrypted or foreign files. Two tests compare stored .ppt files
 * with .pptx twins. The others write their own input: `Parts` says what varies, `presentation`
 * turns it into the two streams of a `Written`, and `compound_file` packs those into a file that
 * `write_presentation` saves for the reader. The record helpers nest by string concatenation, so
 * children are built before the container whose length covers them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "formats/readers.h"
#include "support/damaged.h"
#include "support/hits.h"
#include "support/office_builder.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

namespace fs = std::filesystem;
using testing::Hits;
using testing::hits_of;
using testing::pptx_group;
using testing::pptx_shape;
using testing::pptx_shape_xml;
using testing::pptx_table;

// Ends in a slash because the tests append bare file names to it.
const std::string LEGACY = std::string(LUMERITH_TEST_DATA_DIR) + "/legacy/";

// Drops the captured error text. Tests that check a failure call `testing::search_capturing`
// themselves.
SearchResult search_in_ppt(const std::string& path, const std::string& keyword) {
    return testing::search_capturing(read_ppt_units, path, keyword).result;
}

// The presentations built here as .pptx; tests/data/legacy/make_ppt.sh has an
// office suite save each as the .ppt of the same name.
struct Twin {
    // The base name of both files, so "shapes" stands for shapes.pptx and shapes.ppt.
    const char* name;
    testing::ZipEntries pptx;
    // Each keyword has to hit in the .pptx, as the test rejects an empty result there.
    std::vector<std::string> keywords;
};

// A table with its grid, which the office suite needs to keep every column.
std::string table(const std::vector<std::vector<std::string>>& rows) {
    // The columns are counted on the first row, so `rows` must not be empty. The 12 in the
    // replacement below is the length of the empty `<a:tblGrid/>` element. If `pptx_table` stopped
    // writing exactly that, `find` would give npos and `replace` would throw.
    std::string x = pptx_table(rows);
    std::string grid = "<a:tblGrid>";
    for (std::size_t i = 0; i < rows.front().size(); ++i) grid += "<a:gridCol w=\"1828800\"/>";
    x.replace(x.find("<a:tblGrid/>"), 12, grid + "</a:tblGrid>");
    return x;
}

// The stored .ppt files are saved from these packages, so a change to the text here needs them
// saved again, or the rows of the two formats part.
std::vector<Twin> twins() {
    return {
        {"shapes",
         testing::pptx_package({
             {pptx_shape("題の鍵") + pptx_shape("本文\n二行目の鍵") +
                  pptx_shape_xml("<a:p><a:r><a:t>改行A</a:t></a:r><a:br/><a:r><a:t>B鍵</a:t></a:r></a:p>"),
              pptx_shape("鍵のメモ、鍵")},
             {pptx_group(pptx_shape("群の鍵") + pptx_group(pptx_shape("入れ子の鍵鍵"))) + testing::pptx_picture() +
              pptx_shape("鍵鍵鍵")},
             {table({{"表の鍵", "A"}, {"B", "鍵"}, {"", "空の隣"}}), pptx_shape("三のメモ")},
             {pptx_shape("Latin café naïve, 1 + 1"), std::nullopt, true},
         }),
         {"鍵", "二行目", "改行A", "メモ", "café", "A", "1 + 1", "空の隣"}},
    };
}

// With the environment variable set, the test only writes the .pptx files into that directory and
// compares nothing. Otherwise they go to a temporary directory and are searched beside the stored
// .ppt files.
TEST(PptReader, GivesTheRowsOfItsTwin) {
    testing::TempDir dir;
    // make_ppt.sh sets this to have the twins written for the office suite.
    const char* out = std::getenv("LUMERITH_WRITE_PPT_TWINS");
    for (const Twin& twin : twins()) {
        SCOPED_TRACE(twin.name);
        const std::string pptx = (out ? std::string(out) : dir.str()) + "/" + twin.name + ".pptx";
        testing::write_zip(pptx, twin.pptx);
        // While the twins are being exported, the matching .ppt may not exist yet or may still
        // hold older text.
        if (out) continue;
        const std::string ppt = LEGACY + twin.name + ".ppt";
        for (const std::string& keyword : twin.keywords) {
            SCOPED_TRACE(keyword);
            const SearchResult modern = testing::search_capturing(read_pptx_units, pptx, keyword).result;
            // Without this, two empty results would agree and a keyword that hits nowhere would
            // pass.
            EXPECT_FALSE(modern.records.empty());
            EXPECT_EQ(testing::rows(search_in_ppt(ppt, keyword)), testing::rows(modern));
        }
    }
}

// Written by an office suite from a hand-made source: a title and a text box
// with speaker notes and a comment on slide 1, a hidden slide 2 with a table,
// a group of two shapes and a text box on slide 3; saved again as .ppt.
TEST(PptReader, RealPresentationGivesTheRowsOfItsTwin) {
    const std::string pptx = std::string(LUMERITH_TEST_DATA_DIR) + "/real_ja.pptx";
    const std::string ppt = LEGACY + "real_ja.ppt";
    for (const char* keyword :
         {"見積書", "invoice", "グループ内の図形", "2024年度", "数字", "発表者", "レビュー担当"}) {
        SCOPED_TRACE(keyword);
        const SearchResult modern = testing::search_capturing(read_pptx_units, pptx, keyword).result;
        EXPECT_EQ(testing::rows(search_in_ppt(ppt, keyword)), testing::rows(modern));
    }
    // The loop above only shows that both readers agree, even if both were to find nothing. This
    // pins the actual labels and counts for one keyword.
    EXPECT_EQ(hits_of(search_in_ppt(ppt, "見積書")),
              (Hits{{"スライド1", 1}, {"スライド1 ノート", 1}, {"スライド2", 1}, {"スライド3", 2}, {"コメント", 1}}));
}

// ---- Presentations written here record by record ----

void put(std::string& b, std::uint64_t v, int bytes) {
    // Low byte first: `put(b, 0x03E8, 2)` appends E8 03. Higher bytes of `v` that do not fit in
    // `bytes` are dropped.
    for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Overwrites four bytes in place, low byte first, where `put` appends. The string must already
// reach `at + 4`.
void set32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A record: its header, then its body; a container when `version` is 0xF.
std::string rec(std::uint16_t type, const std::string& body, unsigned instance = 0, unsigned version = 0) {
    // The header takes eight bytes: version in the low four bits and instance in the twelve above,
    // then the type, then the body's length without the header. Instance 2 with version 0xF gives
    // 0x2F, written as 2F 00.
    std::string r;
    put(r, (instance << 4) | version, 2);
    put(r, type, 2);
    put(r, body.size(), 4);
    return r + body;
}
// `children` is a run of finished records, so the length written here counts their headers too.
std::string box(std::uint16_t type, const std::string& children, unsigned instance = 0) {
    return rec(type, children, instance, 0xF);
}
std::string u16le(std::string_view ascii_or_utf8) {
    // UTF-8 to UTF-16LE, for the BMP.
    std::string out;
    // The lead byte tells how many bytes a character takes, and the larger bound is tested first
    // because 0xE0 also passes the test for 0xC0. "é" is C3 A9, which gives (3 << 6) | 0x29 =
    // 0xE9, written as E9 00. A sequence must be complete, since its following bytes are read
    // without a length check.
    for (std::size_t i = 0; i < ascii_or_utf8.size();) {
        const auto c = static_cast<unsigned char>(ascii_or_utf8[i]);
        std::uint32_t cp = c;
        std::size_t n = 1;
        if (c >= 0xE0) {
            cp = ((c & 0x0F) << 12) | ((ascii_or_utf8[i + 1] & 0x3F) << 6) | (ascii_or_utf8[i + 2] & 0x3F);
            n = 3;
        } else if (c >= 0xC0) {
            cp = ((c & 0x1F) << 6) | (ascii_or_utf8[i + 1] & 0x3F);
            n = 2;
        }
        put(out, cp, 2);
        i += n;
    }
    return out;
}
std::string u32s(std::initializer_list<std::uint32_t> values) {
    std::string b;
    for (const std::uint32_t v : values) put(b, v, 4);
    return b;
}

// Text as UTF-16. The slide list text in `Parts` uses type 0x0FA8 instead, which holds one byte
// per character.
std::string chars(std::string_view text) { return rec(0x0FA0, u16le(text)); }
// `atoms` follows the text header and may be the text itself, a reference into the slide list, or
// text with a field record after it.
std::string text_box(const std::string& atoms) { return box(0xF00D, rec(0x0F9F, u32s({4})) + atoms); }
// With no children this is a shape without text, which also serves as a group's own shape.
std::string sp(const std::string& children = "") { return box(0xF004, children); }
// A drawing whose shape tree holds `shapes` after the group's own shape.
std::string drawing(const std::string& shapes) { return box(0x040C, box(0xF002, box(0xF003, sp() + shapes))); }

// The parts of a small presentation: one slide with notes and a comment.
struct Parts {
    // Follows each slide entry in the slide list. \xE9 is "é" as a single Latin-1 byte, and the
    // space after it ends the hex escape.
    std::string slide_list_text = rec(0x0F9F, u32s({1})) + rec(0x0FA8, "caf\xE9 kept in the list");
    // Three shapes: one with its own text, one whose 0x0F9E record points at text 0 of the slide
    // list, and one with no text.
    std::string slide_shapes = sp(text_box(chars("題の鍵"))) + sp(text_box(rec(0x0F9E, u32s({0})))) + sp();
    std::string notes_shapes = sp() + sp(text_box(chars("メモの鍵")));
    std::string comment = u16le("指摘の鍵");
    // The persist directory lists ids 1 to 3, and 2 is the slide. Another value, such as 9, leaves
    // the slide list naming a slide that the directory lacks.
    std::uint32_t slide_persist_id = 2;
    int slide_refs = 1;  // entries of the slide list, each naming the one slide
    // Makes the edit name its own offset as the edit before it, where 0 would end the chain.
    bool edit_loops = false;
    // Appends one more field to the edit record, which the reader is expected to take as a sign of
    // encryption.
    bool encrypted_edit = false;
    // Goes into the current user record. The test for encrypted files swaps in another value and
    // expects the reader to refuse the file.
    std::uint32_t token = 0xE391C05F;
};

// The two streams stay apart until `write_presentation`, so a test can damage bytes of one before
// the container is laid out around them.
struct Written {
    std::string current_user;
    std::string document;
};

// Lays the document stream out as document, slide, notes, persist directory and edit. Each offset
// is taken just before its record is appended, since the directory and the edit refer back to
// them. The reader's way runs the other way: current user, edit, directory, then the records.
Written presentation(const Parts& p) {
    std::string entries;
    for (int i = 0; i < p.slide_refs; ++i)
        entries += rec(0x03F3, u32s({p.slide_persist_id, 0, 1, 256, 0})) + p.slide_list_text;
    // Instance 0 marks the list of slides, while the list of notes below has instance 2.
    const std::string slides = box(0x0FF0, entries, 0);
    const std::string notes_list = box(0x0FF0, rec(0x03F3, u32s({3, 0, 0, 257, 0})), 2);
    const std::string doc = box(0x03E8, rec(0x03E9, std::string(40, '\0'), 0, 1) + slides + notes_list);
    // Instance 0 holds the comment's author, 1 its text and 2 the author's initials. Only the text
    // is expected to be searched.
    const std::string tags =
        box(0x1388, box(0x138A, rec(0x0FBA, u16le("___PPT10")) +
                                    rec(0x138B, box(0x2EE0, rec(0x0FBA, u16le("著者"), 0) + rec(0x0FBA, p.comment, 1) +
                                                                rec(0x0FBA, u16le("著"), 2)))));
    // The 257 is the id of the notes in the notes list, and the notes record names the slide's 256
    // in return. These pairs tie the two together.
    const std::string slide =
        box(0x03EE, rec(0x03EF, u32s({0, 0, 0, 0x80000000, 257, 0}), 0, 2) + drawing(p.slide_shapes) + tags);
    const std::string notes = box(0x03F0, rec(0x03F1, u32s({256, 0}), 0, 1) + drawing(p.notes_shapes));
    std::string d = doc;
    const auto slide_at = static_cast<std::uint32_t>(d.size());
    d += slide;
    const auto notes_at = static_cast<std::uint32_t>(d.size());
    d += notes;
    const auto dir_at = static_cast<std::uint32_t>(d.size());
    // The first word packs the first id, 1, into its low 20 bits and the count, 3, above them. The
    // offsets that follow belong to ids 1, 2 and 3: the document at 0, the slide and the notes.
    d += rec(0x1772, u32s({1 | (3u << 20), 0, slide_at, notes_at}));
    const auto edit_at = static_cast<std::uint32_t>(d.size());
    // The version bytes contain zeros, so the string is built with an explicit length; a plain
    // literal would stop at the first one.
    std::string edit = u32s({256}) + std::string("\x00\x00\x00\x03", 4) +
                       u32s({p.edit_loops ? edit_at : 0, dir_at, 1, 4}) + std::string(4, '\0');
    if (p.encrypted_edit) edit += u32s({5});
    d += rec(0x0FF5, edit);
    std::string user = u32s({0x14, p.token, edit_at}) + std::string("\x00\x00\xF4\x03\x03\x00\x00\x00", 8) + u32s({8});
    return {rec(0x0FF6, user), d};
}

// A compound file of root streams: 4096 bytes and more in sectors of their
// own, smaller ones in the mini stream.
std::string compound_file(const std::vector<std::pair<std::string, std::string>>& streams) {
    // Markers in the sector table: the last sector of a chain, an unused entry, and a sector that
    // holds the table itself.
    constexpr std::uint32_t END = 0xFFFFFFFE, FREE = 0xFFFFFFFF, FAT_SECTOR = 0xFFFFFFFD;
    std::vector<std::string> sectors;
    std::vector<std::uint32_t> fat;
    auto chain = [&](std::string data) -> std::uint32_t {
        if (data.empty()) return END;
        data.resize((data.size() + 511) / 512 * 512, '\0');
        const auto first = static_cast<std::uint32_t>(sectors.size());
        // `fat` and `sectors` grow in step, so entry i describes sector i. After the push,
        // `sectors.size()` is the number of the next sector. As the first chain, 1000 bytes take
        // sectors 0 and 1, with the entries 1 and END.
        for (std::size_t i = 0; i < data.size(); i += 512) {
            sectors.push_back(data.substr(i, 512));
            fat.push_back(i + 512 < data.size() ? static_cast<std::uint32_t>(sectors.size()) : END);
        }
        return first;
    };
    std::string mini, mini_fat;
    std::vector<std::uint32_t> starts;
    for (const auto& [name, data] : streams) {
        // The cutoff has to equal the 4096 written into the header, as a reader picks the sector
        // table or the mini table by comparing a stream's size with it.
        if (data.size() >= 4096) {
            starts.push_back(chain(data));
            continue;
        }
        const auto first = static_cast<std::uint32_t>(mini.size() / 64);
        const std::size_t n = (data.size() + 63) / 64;
        // Mini sectors are 64 bytes. A first stream of 130 bytes takes three, with the entries 1,
        // 2 and END.
        for (std::size_t i = 0; i < n; ++i) put(mini_fat, i + 1 < n ? first + i + 1 : END, 4);
        std::string padded = data;
        padded.resize(n * 64, '\0');
        mini += padded;
        starts.push_back(n ? first : END);
    }
    // The mini stream and its table are themselves stored in ordinary sectors. They are chained
    // before the directory is filled, because the root entry needs the mini stream's start.
    const std::uint32_t mini_start = chain(mini);
    const std::uint32_t mini_fat_start = chain(mini_fat);
    std::string dir((streams.size() + 1) * 128, '\0');
    auto entry = [&](std::size_t i, const std::string& name, int type, std::uint32_t start, std::size_t size) {
        const std::size_t at = i * 128;
        // Fills only the low byte of each UTF-16 unit, so names must be ASCII.
        for (std::size_t c = 0; c < name.size(); ++c) dir[at + 2 * c] = name[c];
        // The length counts bytes and includes the closing null: "Root Entry" has 10 characters
        // and gives 22.
        dir[at + 0x40] = static_cast<char>(2 * (name.size() + 1));
        dir[at + 0x42] = static_cast<char>(type);
        dir[at + 0x43] = 1;
        set32(dir, at + 0x44, FREE);
        // The root's child is entry 1, and each stream points to the next as its right sibling,
        // the last to none. Compound files order siblings by name length first, so callers list
        // shorter names first.
        set32(dir, at + 0x48, i > 0 && i < streams.size() ? static_cast<std::uint32_t>(i + 1) : FREE);
        set32(dir, at + 0x4C, i == 0 && !streams.empty() ? 1 : FREE);
        set32(dir, at + 0x74, start);
        set32(dir, at + 0x78, static_cast<std::uint32_t>(size));
    };
    entry(0, "Root Entry", 5, mini_start, mini.size());
    for (std::size_t i = 0; i < streams.size(); ++i)
        entry(i + 1, streams[i].first, 2, starts[i], streams[i].second.size());
    const std::uint32_t dir_start = chain(dir);
    // The sector table covers itself; the header lists up to 109 of its sectors.
    const auto fat_at = static_cast<std::uint32_t>(sectors.size());
    // One table sector holds 128 entries. With 127 sectors so far, one is enough, as it also
    // covers itself; with 128, a second is needed.
    std::size_t fat_sectors = 1;
    while (fat_sectors * 128 < sectors.size() + fat_sectors) ++fat_sectors;
    for (std::size_t i = 0; i < fat_sectors; ++i) fat.push_back(FAT_SECTOR);
    std::string fat_bytes;
    for (const std::uint32_t v : fat) put(fat_bytes, v, 4);
    // Fills the rest of the last table sector with 0xFF bytes, which read as FREE.
    fat_bytes.resize(fat_sectors * 512, '\xFF');
    for (std::size_t i = 0; i < fat_sectors; ++i) sectors.push_back(fat_bytes.substr(i * 512, 512));

    // The header fills the 512 bytes before sector 0. The sizes in it are powers of two: 9 stands
    // for 512-byte sectors and 6 for 64-byte mini sectors.
    std::string h = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(16, '\0');
    put(h, 0x3E, 2);
    put(h, 3, 2);
    put(h, 0xFFFE, 2);
    put(h, 9, 2);
    put(h, 6, 2);
    h += std::string(10, '\0');
    put(h, fat_sectors, 4);
    put(h, dir_start, 4);
    put(h, 0, 4);
    put(h, 4096, 4);
    put(h, mini_fat_start, 4);
    put(h, mini_fat.empty() ? 0 : (mini_fat.size() + 511) / 512, 4);
    put(h, END, 4);
    put(h, 0, 4);
    for (std::size_t i = 0; i < fat_sectors; ++i) put(h, fat_at + i, 4);
    // The fixed fields take 76 bytes, which leaves room for 109 table sectors. Unused places
    // become FREE, but a longer list would be cut off here without notice.
    h.resize(512, '\xFF');
    for (const std::string& sector : sectors) h += sector;
    return h;
}

// A second call with the same name replaces the file. The temporary stream closes at the end of
// its statement, so the file is complete when the path is returned.
std::string write_presentation(const testing::TempDir& dir, const Written& w, std::string_view name = "hand.ppt") {
    const std::string path = dir.str() + "/" + std::string(name);
    std::ofstream(path, std::ios::binary)
        << compound_file({{"Current User", w.current_user}, {"PowerPoint Document", w.document}});
    return path;
}

TEST(PptReader, ShapesTextInTheSlideListNotesAndCommentsGiveTheirRecords) {
    testing::TempDir dir;
    const std::string path = write_presentation(dir, presentation({}));
    // The second shape's text is kept in the slide list (8-bit, Latin-1).
    EXPECT_EQ(testing::rows(search_in_ppt(path, "鍵")),
              (testing::Rows{"スライド1:1:題の鍵", "スライド1 ノート:1:メモの鍵 ", "コメント:1: 指摘の鍵"}));
    EXPECT_EQ(testing::rows(search_in_ppt(path, "café")), (testing::Rows{"スライド1:1:café kept in the list"}));
    // The author's name is in the file but must not be found.
    EXPECT_EQ(hits_of(search_in_ppt(path, "著者")), Hits{});
}

TEST(PptReader, BrokenOrEncryptedPresentationsFailPlainlyWithoutARow) {
    Parts longer;  // a text atom that claims more than its text box holds
    // Bytes 4 to 7 of a record are its length, so this atom claims 400 bytes while its body has
    // two.
    longer.slide_shapes = sp(box(0xF00D, rec(0x0F9F, u32s({4})) + chars("鍵").replace(4, 4, u32s({400}))));
    Parts loop;
    loop.edit_loops = true;
    Parts missing;
    missing.slide_persist_id = 9;
    Parts token;
    token.token = 0xF3D1C4DF;
    Parts session;
    session.encrypted_edit = true;
    Written past_end = presentation({});  // the persist directory names an offset past the stream's end
    // The search finds the directory's first word and the document's offset 0. Skipping those
    // eight bytes reaches the slide's offset.
    past_end.document.replace(past_end.document.find(u32s({1 | (3u << 20), 0})) + 8, 4, u32s({1u << 30}));
    Written truncated = presentation({});
    // The edit is the last record, so cutting the stream in half removes it while the current user
    // still points there.
    truncated.document.resize(truncated.document.size() / 2);
    const std::string damaged = "the file is damaged: ";
    const std::string locked = "the file is encrypted: it cannot be opened without its password";
    const struct {
        const char* name;
        Written file;
        std::string reason;
    } cases[] = {
        {"a record longer than its parent", presentation(longer),
         damaged + "a record of its PowerPoint Document stream is longer than the record that holds it"},
        {"a chain of edits that loops", presentation(loop), damaged + "its chain of edits loops"},
        {"a slide missing from the persist directory", presentation(missing),
         damaged + "its slide 1 is missing from its persist directory"},
        {"an offset past the end", past_end, damaged + "its slide 1 lies past the end of its stream"},
        {"a truncated stream", truncated, damaged + "its last edit lies past the end of its stream"},
        {"an encrypted current user", presentation(token), locked},
        {"an encryption session", presentation(session), locked},
    };
    testing::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::Reported r = testing::search_capturing(read_ppt_units, write_presentation(dir, c.file), "鍵");
        // No rows at all, even when other parts of the presentation could still be read.
        EXPECT_EQ(hits_of(r.result), Hits{});
        testing::expect_reported(r);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
}

TEST(PptReader, FilesThatAreNoPresentationFailAsNotOfThisKind) {
    testing::TempDir dir;
    const std::string word = dir.str() + "/word.ppt";
    // 5000 bytes is above the mini stream cutoff, so this container is well formed with an empty
    // mini stream and simply lacks the presentation's streams.
    std::ofstream(word, std::ios::binary) << compound_file({{"WordDocument", std::string(5000, 'x')}});
    const std::string text = dir.create("text.ppt", "鍵 plain text");
    for (const std::string& path : {word, text}) {
        SCOPED_TRACE(path);
        const testing::Reported r = testing::search_capturing(read_ppt_units, path, "鍵");
        EXPECT_EQ(hits_of(r.result), Hits{});
        EXPECT_NE(r.err.find("is not a presentation"), std::string::npos) << r.err;
    }
}

// Keeps the units' labels and the failure.
struct Kept final : UnitSink {
    std::vector<std::string> labels;
    std::optional<FileFailure> failure;
    // Pauses are left out so that `labels` counts only units that carry text, which the count of 3
    // * 400 rests on.
    bool on_unit(const TextUnit& unit) override {
        if (!is_pause(unit)) labels.emplace_back(unit.label);
        return true;
    }
    void on_failure(const FileFailure& f) noexcept override { failure = f; }
};

TEST(PptReader, SlidesNamedOverAndOverEndOnTheWorkBudget) {
    Parts p;
    // The file stays small because the slide is stored once, yet reading it through 400 entries
    // yields about eight million characters.
    p.slide_refs = 400;
    p.slide_shapes = sp(text_box(chars("鍵" + std::string(20'000, 'x'))));
    testing::TempDir dir;
    const std::string path = write_presentation(dir, presentation(p));
    Kept whole;
    read_ppt_units(path, whole);
    EXPECT_FALSE(whole.failure) << (whole.failure ? whole.failure->detail : "");
    EXPECT_EQ(whole.labels.size(), 3 * 400u);  // each slide, its notes, its comments
    // Index 2 is already slide 2, after slide 1 and its notes, so the comments come after the
    // slides.
    EXPECT_EQ(whole.labels[2], "スライド2");

    // A copy of the default budget with one limit lowered, so that only this limit can end the
    // second reading early.
    WorkBudget small = WORK_BUDGET;
    small.inflated_bytes = 100'000;
    Kept cut;
    read_ppt_units(path, cut, {.budget = small});
    ASSERT_TRUE(cut.failure);
    EXPECT_EQ(cut.failure->kind, FailureKind::too_large);
    EXPECT_TRUE(cut.failure->transient);
    EXPECT_LT(cut.labels.size(), whole.labels.size());
}

TEST(PptReader, SlideNumberFieldsReadAsTheNumberTheyShow) {
    // Both slides draw the one slide record: the field shows each one's own number.
    Parts p;
    p.slide_refs = 2;
    // The 2 is the field's place in the text: "頁" is 0, the space 1 and the star 2. The star is
    // expected to read as the slide's number.
    p.slide_shapes = sp(text_box(chars("頁 *") + rec(0x0FD8, u32s({2}))));
    p.notes_shapes = sp() + sp(text_box(chars("メモの鍵"))) + sp(text_box(chars("*") + rec(0x0FD8, u32s({0}))));
    testing::TempDir dir;
    const std::string ppt = write_presentation(dir, presentation(p));

    // Builds the same text for the .pptx, where the number stands in the field's own text and is
    // therefore passed in for each slide.
    auto number = [](const char* before, int n) {
        return pptx_shape_xml(std::string("<a:p><a:r><a:t>") + before +
                              "</a:t></a:r><a:fld id=\"{1}\" type=\"slidenum\"><a:t>" + std::to_string(n) +
                              "</a:t></a:fld></a:p>");
    };
    const std::string pptx = dir.str() + "/twin.pptx";
    testing::write_zip(pptx, testing::pptx_package({{number("頁 ", 1), pptx_shape("メモの鍵") + number("", 1)},
                                                    {number("頁 ", 2), pptx_shape("メモの鍵") + number("", 2)}}));
    for (const char* keyword : {"頁 1", "頁 2", "メモ"}) {
        SCOPED_TRACE(keyword);
        const SearchResult modern = testing::search_capturing(read_pptx_units, pptx, keyword).result;
        EXPECT_FALSE(modern.records.empty());
        EXPECT_EQ(testing::rows(search_in_ppt(ppt, keyword)), testing::rows(modern));
    }
}

TEST(PptReader, DeeplyNestedGroupsDoNotExhaustTheStack) {
    constexpr std::size_t DEPTH = 200000;
    const std::string inner = box(0xF003, sp() + sp(text_box(chars("鍵"))));
    std::string shapes;
    shapes.reserve(DEPTH * 8 + inner.size());
    // Writes only the headers, outermost first, because nesting `box` calls would copy the growing
    // body at each level. The outermost length is the inner group plus 8 bytes for each of the
    // 199999 headers below it; the innermost is the inner group alone.
    for (std::size_t level = DEPTH; level > 0; --level) {
        put(shapes, 0xF, 2);
        put(shapes, 0xF003, 2);
        put(shapes, inner.size() + 8 * (level - 1), 4);
    }
    Parts p;
    // The shape after the nest shows that reading goes on once the groups end, hence two records
    // for slide 1.
    p.slide_shapes = shapes + inner + sp(text_box(chars("鍵")));
    testing::TempDir dir;
    const std::string path = write_presentation(dir, presentation(p));
    EXPECT_EQ(hits_of(search_in_ppt(path, "鍵")),
              (Hits{{"スライド1", 1}, {"スライド1", 1}, {"スライド1 ノート", 1}, {"コメント", 1}}));
}

}  // namespace
}  // namespace lumerith
