/*
 * Pins down the text form of stored JSON, first on values in memory and then on config.json
 * itself. The in-memory tests cover format_real for single numbers, to_stored_json for layout and
 * escapes, and parse_stored_json for what is accepted back. The ConfigFileFormat tests go through
 * load_config and update_config to show what those rules mean for a file: unknown keys survive,
 * damage reads as an empty object, and a failed write keeps the old bytes. Json is the ordered
 * variant, so keys keep their insertion order and whole texts can be compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "storage/config.h"
#include "storage/stored_file.h"
#include "storage_fixture.h"

namespace lumerith {
namespace {

using testing::read_file;
using testing::StorageTest;
using Json = nlohmann::ordered_json;

TEST(StoredJson, RealsInShortestFormThatReadsBackAsReal) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {50.0, "50.0"},
        {12.5, "12.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-3.0, "-3.0"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123456789012.5, "123456789012.5"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1e20, "1e+20"},
        {1.5e300, "1.5e+300"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {-2.5e-7, "-2.5e-07"},
        {5e-324, "5e-324"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_real(c.value), c.text);
        const Json back = Json::parse(format_real(c.value));
        EXPECT_TRUE(back.is_number_float()) << c.text;
        // -0.0 == 0.0 holds for doubles, so the sign of zero is checked only by the text
        // comparison above.
        EXPECT_EQ(back.get<double>(), c.value) << c.text;
    }
    // No JSON reader accepts NaN or Infinity; null reads back as "use the default".
    EXPECT_EQ(format_real(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(format_real(-std::numeric_limits<double>::infinity()), "null");
}

TEST(StoredJson, LayoutEscapesAndEmptyContainers) {
    Json v = Json::object();
    v["empty_list"] = Json::array();
    v["empty_map"] = Json::object();
    // 18446744073709551615 is the largest unsigned 64-bit value; passing through a signed integer
    // or a double would change it.
    v["nested"] = Json::parse(R"([1, {"x": [], "y": [true, null]}, -7, 18446744073709551615])");
    // Only the quote, the backslash and control characters below 0x20 are escaped, with the short
    // form where JSON has one. The slash, 0x7f, U+2028 and other non-ASCII text stay as they are.
    v["text"] = "q\"b\\s/\n\r\t\b\f\x01\x1f\x7f\u2028é日";
    v["real"] = 2.0;
    EXPECT_EQ(to_stored_json(v),
              "{\n"
              "  \"empty_list\": [],\n"
              "  \"empty_map\": {},\n"
              "  \"nested\": [\n"
              "    1,\n"
              "    {\n"
              "      \"x\": [],\n"
              "      \"y\": [\n"
              "        true,\n"
              "        null\n"
              "      ]\n"
              "    },\n"
              "    -7,\n"
              "    18446744073709551615\n"
              "  ],\n"
              "  \"text\": \"q\\\"b\\\\s/\\n\\r\\t\\b\\f\\u0001\\u001f\x7f\u2028é日\",\n"
              "  \"real\": 2.0\n"
              "}");
    EXPECT_EQ(to_stored_json(Json::array()), "[]");
    EXPECT_EQ(to_stored_json(Json::object()), "{}");
    EXPECT_EQ(serialize_config(AppConfig()), "{}");
    // A lone 0xFF byte is not UTF-8, so serializing throws instead of producing text that the
    // reader would reject.
    EXPECT_THROW(to_stored_json(Json("a\xFF")), std::invalid_argument);
}

TEST(StoredJson, ReadingAcceptsByteOrderMarkRejectsDamage) {
    EXPECT_EQ(parse_stored_json("\xEF\xBB\xBF{\"a\": 1}"), Json::parse("{\"a\": 1}"));
    for (const char* bad : {"", "{", "{\"a\": 1,}", "{\"a\": \"\xFF\"}", "{\"a\": 1} x", "\xFF{}", "NaN"})
        EXPECT_ANY_THROW(parse_stored_json(bad)) << bad;
    // Balanced brackets are valid JSON, so it is the depth that gets this text rejected; the next
    // line shows that a depth of 100 is still accepted.
    EXPECT_ANY_THROW(parse_stored_json(std::string(100000, '[') + std::string(100000, ']')));
    EXPECT_NO_THROW(parse_stored_json(std::string(100, '[') + std::string(100, ']')));
}

using ConfigFileFormat = StorageTest;

// A file as the writer lays it out comes back byte for byte after a write that
// changes none of its keys, whatever it holds beyond our own keys.
TEST_F(ConfigFileFormat, ForeignContentRoundTripsByteForByte) {
    const std::string text =
        "{\n"
        "  \"z_unknown\": {\n"
        "    \"deep\": [\n"
        "      1,\n"
        "      2.5,\n"
        "      [],\n"
        "      {},\n"
        "      \"C:\\\\Users\\\\山田\\\\資料\"\n"
        "    ],\n"
        "    \"flag\": false,\n"
        "    \"none\": null\n"
        "  },\n"
        "  \"folders\": [],\n"
        "  \"big\": 1e+300,\n"
        "  \"int\": -9223372036854775808,\n"
        "  \"display_font_size\": 12\n"
        "}";
    write_config(text);
    // The callback changes nothing, so any difference in the file comes from reading and writing
    // it, such as 12 turning into 12.0 or keys being reordered.
    update_config([](AppConfig&) {});
    EXPECT_EQ(read_file(config_file()), text);
}

TEST_F(ConfigFileFormat, DeeplyNestedFileCountsAsDamaged) {
    write_config("{\"a\": " + std::string(5000, '[') + std::string(5000, ']') + "}");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(load_config(), AppConfig::object());
    // The update starts from the empty object, so the unreadable "a" key is gone from the result.
    update_config([](AppConfig& c) { c["folders"] = Json::array(); });
    // Unlike a damaged history file, a damaged config.json is not reported, neither by the load
    // nor by the update.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(read_file(config_file()), "{\n  \"folders\": []\n}");
}

TEST_F(ConfigFileFormat, TextThatCannotBeWrittenKeepsOldFile) {
    write_config("{\"display_text\": \"old\"}");
    ::testing::internal::CaptureStderr();
    // The space after \xFF also ends the hex escape; a hex digit there would become part of it.
    update_config([](AppConfig& c) { c["display_text"] = "bad \xFF byte"; });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("writing config.json"), std::string::npos) << err;
    // The old text is on one line, a layout the writer does not produce, so equal bytes show that
    // the file was not rewritten even with its old values.
    EXPECT_EQ(read_file(config_file()), "{\"display_text\": \"old\"}");
}

}  // namespace
}  // namespace lumerith
