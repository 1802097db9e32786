// The small pieces of logic that differ by C runtime or by text backend on
// Windows: local time formatting, failure reports, lower case.
#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>
#include <string>

#include "platform/clock.h"
#include "platform/report.h"
#include "text/text.h"

namespace lumerith {
namespace {

TEST(WindowsClock, LocalTimeReadsBackAsWritten) {
    struct Case {
        int year, month, day, hour, minute, second;
        const char* text;
    } cases[] = {
        {2025, 4, 1, 9, 5, 0, "2025-04-01 09:05:00"},
        {2024, 2, 29, 23, 59, 59, "2024-02-29 23:59:59"},
        {1999, 12, 31, 0, 0, 0, "1999-12-31 00:00:00"},
    };
    for (const Case& c : cases) {
        std::tm tm{};
        tm.tm_year = c.year - 1900;
        tm.tm_mon = c.month - 1;
        tm.tm_mday = c.day;
        tm.tm_hour = c.hour;
        tm.tm_min = c.minute;
        tm.tm_sec = c.second;
        tm.tm_isdst = -1;
        EXPECT_EQ(format_local_time(std::mktime(&tm)), c.text);
    }
    EXPECT_EQ(local_time_now().size(), 19u);
}

TEST(WindowsReport, OneLineWithOperationAndMessage) {
    ::testing::internal::CaptureStderr();
    report_failure("writing config.json", std::runtime_error("ディスクがいっぱいです\r\nC:\\データ"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error in writing config.json: ディスクがいっぱいです\\r\\nC:\\データ\n");
}

// Cases where the system's mapping (the build without ICU) and ICU's full
// mapping agree; the filter and the extensions depend on them.
TEST(WindowsText, LowerCase) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"REPORT.PDF", "report.pdf"},
        {"ＰＤＦ ＲＥＰＯＲＴ", "ｐｄｆ ｒｅｐｏｒｔ"},  // full-width stays full-width
        {"ÄÖÜ Ÿ", "äöü ÿ"},
        {"ДОКУМЕНТ", "документ"},
        {"ΑΒΓ", "αβγ"},
        {"見積書.TXT", "見積書.txt"},
        {"𝐀 😀 A", "𝐀 😀 a"},  // outside the BMP: surrogate pairs survive
        {"\xFF"
         "A",
         "\xEF\xBF\xBD"
         "a"},  // a stray byte becomes U+FFFD
    };
    for (const Case& c : cases) EXPECT_EQ(to_lower(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace lumerith
