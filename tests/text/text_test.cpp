#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace lumerith {
namespace {

TEST(WhiteSpace, ExactlyTheTwentyNineCharacters) {
    int count = 0;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) count += is_space(cp) ? 1 : 0;
    EXPECT_EQ(count, 29);
    for (char32_t cp :
         {0x09, 0x0D, 0x1C, 0x1F, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000})
        EXPECT_TRUE(is_space(cp)) << std::hex << uint32_t(cp);
    // Zero-width space and the byte-order mark look blank but are not white space.
    for (char32_t cp : {0x08, 0x0E, 0x200B, 0xFEFF, 0x180E}) EXPECT_FALSE(is_space(cp)) << std::hex << uint32_t(cp);
}

TEST(WhiteSpace, TrimSplitCollapse) {
    const std::string ideographic = "\u3000";
    EXPECT_EQ(trim(ideographic + " \t見積\u00A0書\r\n" + ideographic), "見積\u00A0書");
    EXPECT_EQ(trim("\u2028\u2029"), "");
    EXPECT_EQ(trim("\u200Bx\u200B"), "\u200Bx\u200B");

    EXPECT_EQ(split_ws("  a\u3000b  \t c "), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(split_ws("a a"), (std::vector<std::string>{"a", "a"}));
    EXPECT_TRUE(split_ws(" \u3000 ").empty());

    EXPECT_EQ(collapse_ws("\t\r\n\u3000a  b\u0085"), " a b ");
    EXPECT_EQ(collapse_ws("x"), "x");
}

// The code point walk, one step at a time: what the fast collapse must equal.
std::string collapse_by_code_points(std::string_view s) {
    std::string out;
    bool in_run = false;
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t here = pos;
        if (is_space(next_code_point(s, pos))) {
            if (!in_run) out += ' ';
            in_run = true;
        } else {
            out.append(s.substr(here, pos - here));
            in_run = false;
        }
    }
    return out;
}

TEST(WhiteSpace, CollapseEqualsTheCodePointWalkOnAnyBytes) {
    // Pieces that matter: every kind of white space, leads of white space with
    // broken or cut tails, lone continuation bytes, and ordinary text.
    const std::vector<std::string> pieces{" ",
                                          "\t",
                                          "\x1c",
                                          "\x1f",
                                          "\x01",
                                          "a",
                                          "見",
                                          "\u3000",
                                          "\u00a0",
                                          "\u0085",
                                          "\u1680",
                                          "\u2000",
                                          "\u200a",
                                          "\u200b",
                                          "\u2028",
                                          "\u202f",
                                          "\u205f",
                                          "\xe3",
                                          "\xe3\x80",
                                          "\xe2\x80",
                                          "\xc2",
                                          "\x80",
                                          "\xbf",
                                          "\xe1\x9a",
                                          "\xf0\x9f\x98\x80",
                                          "\xed\xa0\x80",
                                          "\xc0\xa0",
                                          "\xff"};
    std::uint32_t state = 12345;
    for (int round = 0; round < 40000; ++round) {
        std::string s;
        // Short strings, and longer ones that span several blocks of the vector walk.
        const int n = static_cast<int>(round < 20000 ? state % 12 : state % 80);
        for (int i = 0; i < n; ++i) {
            state = state * 1103515245 + 12345;
            s += pieces[(state >> 8) % pieces.size()];
        }
        state = state * 1103515245 + 12345;
        ASSERT_EQ(collapse_ws(s), collapse_by_code_points(s)) << ::testing::PrintToString(s);
    }
}

TEST(Utf8, StrictValidation) {
    struct Case {
        const char* bytes;
        bool valid;
    } cases[] = {
        {"plain ascii", true},
        {"\xE6\x97\xA5\xE6\x9C\xAC", true},  // 日本
        {"\xF0\x9F\x98\x80", true},          // U+1F600
        {"\xC0\xAF", false},                 // overlong "/"
        {"\xE0\x80\xAF", false},             // overlong, three bytes
        {"\xF0\x80\x80\xAF", false},         // overlong, four bytes
        {"\xED\xA0\x80", false},             // encoded surrogate U+D800
        {"\xF4\x90\x80\x80", false},         // above U+10FFFF
        {"\xE6\x97", false},                 // cut short
        {"\x80", false},                     // stray continuation
        {"\xFF", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(drop_invalid_utf8("a\xFF"
                                "b\xE6\x97"
                                "c\xE6\x97\xA5"),
              "abc\xE6\x97\xA5");
}

TEST(Utf8, CodePointWalking) {
    const std::string s = "a日\xF0\x9F\x98\x80z";
    EXPECT_EQ(code_point_count(s), 4u);
    EXPECT_EQ(byte_offset_of(s, 2), 4u);
    EXPECT_EQ(byte_offset_of(s, 99), s.size());
    std::size_t pos = 1;
    EXPECT_EQ(next_code_point(s, pos), U'日');
    EXPECT_EQ(pos, 4u);
}

TEST(Utf8, EncodesEveryLengthUpToItsBounds) {
    struct Case {
        char32_t cp;
        std::string_view bytes;
    } cases[] = {
        {U'A', "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {U'日', "\xE6\x97\xA5"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        char out[4] = {};
        EXPECT_EQ(std::string_view(out, put_utf8(out, c.cp)), c.bytes) << std::hex << static_cast<std::uint32_t>(c.cp);
        std::string appended = "x";
        append_utf8(appended, c.cp);
        EXPECT_EQ(appended, "x" + std::string(c.bytes)) << std::hex << static_cast<std::uint32_t>(c.cp);
        std::size_t pos = 1;
        EXPECT_EQ(static_cast<std::uint32_t>(next_code_point(appended, pos)), static_cast<std::uint32_t>(c.cp));
        EXPECT_EQ(pos, appended.size());
    }
}

TEST(Cp932, DecodesJapaneseAndDropsBytesThatBeginNoCharacter) {
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"\x93\xfa\x96\x7b\x8c\xea", "日本語"},
        {"\xb1\xb2\xb3", "ｱｲｳ"},       // half-width katakana
        {"\x81\x5f\x81\x60", "＼～"},  // the Windows mappings
        {"\x87\x40", "①"},             // NEC special characters
        {"\x82"
         "A",
         "A"},                                   // a lead byte before a byte that is no trail: only the lead goes
        {"A\x81", "A"},                          // a lead byte at the very end
        {"\x85\x40x", "@x"},                     // unassigned pair: the lead is dropped, the trail read anew
        {"\x80\xa0\xfd", "\u0080\uF8F0\uF8F1"},  // single bytes as Windows maps them
        {"\xf0\x40", "\uE000"},                  // user-defined area
    };
    for (const Case& c : cases) EXPECT_EQ(decode_cp932(c.bytes), c.text);
}

TEST(Unicode, NfkcAndFullLowerCase) {
    EXPECT_EQ(nfkc("ＡＢＣ１２３ｶ"), "ABC123カ");
    EXPECT_EQ(to_lower("ＲＥＰＯＲＴ Report"), "ｒｅｐｏｒｔ report");
    EXPECT_EQ(to_lower("İ"), "i\u0307");  // full mapping, not the simple one
    EXPECT_EQ(to_lower("ΟΔΟΣ"), "οδος");  // final sigma
}

TEST(Unicode, DisplayWidth) {
    EXPECT_EQ(display_width("abc"), 3);
    EXPECT_EQ(display_width("見積ｱ"), 5);
    EXPECT_EQ(display_width("e\u0301"), 1);
}

}  // namespace
}  // namespace lumerith
