#include <gtest/gtest.h>

#include "text/text.h"

namespace lumerith {
namespace {

TEST(WhiteSpace, ExactlyTheTwentyNineCharacters) {
    int count = 0;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) count += is_space(cp) ? 1 : 0;
    EXPECT_EQ(count, 29);
    for (char32_t cp : {0x09, 0x0D, 0x1C, 0x1F, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F,
                        0x205F, 0x3000})
        EXPECT_TRUE(is_space(cp)) << std::hex << uint32_t(cp);
    // Zero-width space and the byte-order mark look blank but are not white space.
    for (char32_t cp : {0x08, 0x0E, 0x200B, 0xFEFF, 0x180E}) EXPECT_FALSE(is_space(cp)) << std::hex << uint32_t(cp);
}

}  // namespace
}  // namespace lumerith
