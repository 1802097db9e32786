// The window fits a 1366x768 laptop screen with its taskbar, under the C and
// the Japanese locale: every control in sight without scrolling the upper
// areas, and the result table keeps eight rows in sight. The
// window's fonts follow the locale the program starts in, so each locale runs
// in a process of its own (test_app --window-metrics).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace lumerith::testing {
namespace {

struct Metrics {
    std::map<std::string, std::string> facts;           // "locale", "font", "minimum", ...
    std::map<std::string, long> rows, sideways;         // by window size "1366x728"
    std::vector<std::pair<std::string, long>> scrolls;  // every size measured, in order
    std::vector<std::string> unreachable;
    std::string output;
};

Metrics metrics_under(const std::string& locale) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const ProcessResult run = run_process({"/usr/bin/env", "LANG=" + locale, "LC_ALL=" + locale,
                                           "LANGUAGE=", "QT_QPA_PLATFORM=offscreen", self, "--window-metrics"});
    Metrics m;
    m.output = run.out + run.err;
    EXPECT_EQ(run.exit_code, 0) << m.output;
    std::istringstream lines(run.out);
    std::string key, rest;
    while (lines >> key && std::getline(lines >> std::ws, rest)) {
        if (key == "rows" || key == "sideways") {
            const std::size_t space = rest.find(' ');
            (key == "rows" ? m.rows : m.sideways)[rest.substr(0, space)] = std::stol(rest.substr(space + 1));
        } else if (key == "scrolls") {
            const std::size_t space = rest.find(' ');
            m.scrolls.emplace_back(rest.substr(0, space), std::stol(rest.substr(space + 1)));
        } else if (key == "unreachable") {
            m.unreachable.push_back(rest);
        } else {
            m.facts[key] = rest;
        }
    }
    return m;
}

std::string fact(const Metrics& m, const std::string& key) {
    const auto it = m.facts.find(key);
    return it == m.facts.end() ? std::string() : it->second;
}

std::pair<int, int> size_of(const std::string& text) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return {1 << 20, 1 << 20};
    return {std::stoi(text.substr(0, x)), std::stoi(text.substr(x + 1))};
}

TEST(WindowSize, FitsALaptopScreenUnderTheCAndTheJapaneseLocale) {
    for (const char* locale : {"C.UTF-8", "ja_JP.UTF-8"}) {
        SCOPED_TRACE(locale);
        const Metrics m = metrics_under(locale);
        if (std::string(locale) == "ja_JP.UTF-8") {
            // Really Japanese: the locale exists and picked a Japanese font,
            // whose wide average character once made the window 1376 wide.
            ASSERT_EQ(fact(m, "locale"), "ja_JP") << m.output;
            EXPECT_NE(fact(m, "font").find("CJK JP"), std::string::npos) << m.output;
        }
        // Maximised on 1366x768 less a 40-pixel taskbar and a 32-pixel title bar.
        const auto [w, h] = size_of(fact(m, "minimum"));
        EXPECT_LE(w, 1366) << m.output;
        EXPECT_LE(h, 696) << m.output;
        const auto [wf, hf] = size_of(fact(m, "minimum-with-text-and-image"));
        EXPECT_LE(wf, 1366) << m.output;
        EXPECT_LE(hf, 696) << m.output;
        // Eight rows wherever the window may be, the smallest included.
        ASSERT_FALSE(m.rows.empty()) << m.output;
        for (const auto& [size, rows] : m.rows) EXPECT_GE(rows, 8) << size;
        // Maximised on a laptop (with and without a title bar) and on a full
        // HD screen, the upper areas show whole without scrolling, also with
        // the widest display text and the largest image.
        int maximised = 0;
        for (const auto& [size, scroll] : m.scrolls) {
            if (size != "1366x728" && size != "1366x696" && size != "1920x1040") continue;
            ++maximised;
            EXPECT_EQ(scroll, 0) << size << "\n" << m.output;
        }
        EXPECT_EQ(maximised, 4) << m.output;
        EXPECT_EQ(m.rows.count("1366x728"), 1u) << m.output;
        // The columns keep their widths: a 1366-pixel table scrolls sideways.
        ASSERT_EQ(m.sideways.count("1366x728"), 1u) << m.output;
        EXPECT_GT(m.sideways.at("1366x728"), 0) << m.output;
        EXPECT_TRUE(m.unreachable.empty()) << m.output;
    }
}

}  // namespace
}  // namespace lumerith::testing
