// The text helpers that the plain-text reader streams with: the UTF-8 check
// that runs 32 bytes at a time, and cp932 decoded chunk by chunk.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "text/text.h"

namespace lumerith {
namespace {

// The valid prefix, decided one code point at a time by the rules themselves.
std::size_t reference_prefix(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
        const unsigned char c = b(i);
        std::size_t len;
        char32_t cp;
        if (c < 0x80) {
            len = 1;
            cp = c;
        } else if (c >= 0xC0 && c < 0xE0) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c < 0xF0) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c < 0xF8) {
            len = 4;
            cp = c & 0x07;
        } else
            return i;
        if (i + len > s.size()) return i;
        for (std::size_t k = 1; k < len; ++k) {
            if ((b(i + k) & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (b(i + k) & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
        i += len;
    }
    return i;
}

TEST(Utf8Check, BlockCheckFindsTheSamePrefixAsTheRules) {
    std::mt19937 rng(5);
    // Mostly valid text of every kind, with now and then one damaged byte.
    const std::string pieces[] = {"a",      "Z", "\n",         "é",      "見",     "積",
                                  "\u3000", "😀", "\U0010FFFF", "\uFFFD", "\u0800", "\uD7FF"};
    const unsigned char damage[] = {0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 'x'};
    for (int round = 0; round < 20000; ++round) {
        std::string s;
        const std::size_t n = rng() % 90;
        for (std::size_t i = 0; i < n; ++i) s += pieces[rng() % 12];
        const int damaged = static_cast<int>(rng() % 3);
        for (int d = 0; d < damaged && !s.empty(); ++d) s[rng() % s.size()] = static_cast<char>(damage[rng() % 13]);
        if (rng() % 4 == 0 && !s.empty()) s.resize(rng() % s.size());  // cut anywhere
        ASSERT_EQ(utf8_valid_prefix(s), reference_prefix(s)) << ::testing::PrintToString(s);
        ASSERT_EQ(is_valid_utf8(s), reference_prefix(s) == s.size());
    }
    // Every two-byte and three-byte combination after a long ASCII run.
    const std::string run(40, 'a');
    for (unsigned a = 0x80; a < 0x100; ++a) {
        for (unsigned b = 0; b < 0x100; b += 3) {
            for (unsigned c : {0x41u, 0x80u, 0x9Fu, 0xA0u, 0xBFu}) {
                const std::string s = run + static_cast<char>(a) + static_cast<char>(b) + static_cast<char>(c) + run;
                ASSERT_EQ(utf8_valid_prefix(s), reference_prefix(s)) << a << " " << b << " " << c;
            }
        }
    }
}

TEST(Utf8Check, CutSequenceIsAStartThatMoreBytesCanFinish) {
    EXPECT_TRUE(utf8_cut_sequence("\xE8"));
    EXPECT_TRUE(utf8_cut_sequence("\xE8\xA6"));
    EXPECT_TRUE(utf8_cut_sequence("\xF0\x9F\x98"));
    EXPECT_FALSE(utf8_cut_sequence("\xE0\x80"));  // overlong whatever follows
    EXPECT_FALSE(utf8_cut_sequence("\xED\xA0"));  // a surrogate
    EXPECT_FALSE(utf8_cut_sequence("\xF4\x90"));  // above U+10FFFF
    EXPECT_FALSE(utf8_cut_sequence("\x80"));
    EXPECT_FALSE(utf8_cut_sequence("\xE8\xA6\x8B"));  // whole already
    EXPECT_FALSE(utf8_cut_sequence(""));
}

TEST(Cp932Chunks, SplitAnywhereDecodesAsAWhole) {
    // 見積書, a half-width katakana, bytes that begin no character, a lead at the end.
    const std::string bytes = "A\x8c\xa9\x90\xcf\x8f\x91\xb1\x80\xa0\xfd\x81\x20\x82\xa0Z\x8c";
    const std::string whole = decode_cp932(bytes);
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        std::string out;
        const std::size_t used = decode_cp932_chunk(bytes.substr(0, cut), false, out);
        ASSERT_LE(used, cut);
        EXPECT_GE(used + 1, cut);  // at most a lead byte waits
        decode_cp932_chunk(bytes.substr(used), true, out);
        EXPECT_EQ(out, whole) << cut;
    }
}

}  // namespace
}  // namespace lumerith
