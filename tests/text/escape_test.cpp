#include <gtest/gtest.h>

#include "text/escape.h"

namespace lumerith {
namespace {

TEST(Escape, ControlsBecomeEscapesAndEverythingElseStays) {
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        {"line\nfeed\r\ttab", "line\\nfeed\\r\\ttab"},
        {"\x1b[31mred\x1b[0m", "\\x1B[31mred\\x1B[0m"},
        {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7F"},
        {"next\xc2\x85line", "next\\u0085line"},             // C1 control
        {"bad\xff\xfe", "bad\\xFF\\xFE"},                    // not UTF-8
        {R"(C:\データ\見積.pdf)", R"(C:\データ\見積.pdf)"},  // backslashes and Japanese kept
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                    // a real U+FFFD
    };
    for (const Case& c : cases) EXPECT_EQ(escape_controls(c.text), c.shown) << c.shown;
}

// What reorders a terminal's line or breaks it is escaped like a control; the
// characters just beside each range (joiners, spaces, Arabic punctuation) stay.
TEST(Escape, BidirectionalControlsAndSeparatorsBecomeEscapes) {
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        {"invoice\u202Efdp.exe", "invoice\\u202Efdp.exe"},  // right-to-left override
        {"a\u2028b\u2029c", "a\\u2028b\\u2029c"},           // line and paragraph separators
        {"\u061C", "\\u061C"},                              // Arabic letter mark
        {"\u200E\u200F", "\\u200E\\u200F"},                 // left-to-right and right-to-left marks
        {"\u202A\u202B\u202C\u202D", "\\u202A\\u202B\\u202C\\u202D"},
        {"\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},                      // isolates
        {"\u061B\u200D\u2027\u202F\u2065\u206A", "\u061B\u200D\u2027\u202F\u2065\u206A"},  // neighbours stay
        {"見積\u202E書.pdf", "見積\\u202E書.pdf"},
    };
    for (const Case& c : cases) EXPECT_EQ(escape_controls(c.text), c.shown) << c.shown;
}

TEST(Escape, FormulaLookingFields) {
    for (const char* f : {"=cmd()+1.txt", "+1", "-2", "@SUM(A1)", "\tx", "\rx"})
        EXPECT_TRUE(looks_like_formula(f)) << f;
    for (const char* f : {"", "a=b", " =x", "見積", "'=x", "1"}) EXPECT_FALSE(looks_like_formula(f)) << f;
}

}  // namespace
}  // namespace lumerith
