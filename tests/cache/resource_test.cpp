// A first search that runs short of memory or descriptors fills the cache with
// nothing it would not fill under normal limits: the next search gives the
// rows of a search without the cache, byte for byte. Each fill runs as its own
// process under setrlimit, over a range of limits, since the point where a
// reading gives out shifts with the build and the machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "cache_fixture.h"
#include "support/office_builder.h"
#include "support/pdf_builder.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace lumerith::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> search_argv(const std::string& cache_home, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"env", "XDG_CACHE_HOME=" + cache_home, LUMERITH_SEARCH_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

struct Starved {
    const char* name;
    std::string folder;
    std::vector<ProcessLimits> limits;
    std::string keywords = "key";
    int jobs = 2;
};

// For each limit: a fresh cache filled under it, then a search under the
// usual limits, which must equal the search without the cache. At least one
// fill must have come out otherwise than the normal search did, or the range
// of limits tested nothing.
void check_fills(const Starved& c) {
    SCOPED_TRACE(c.name);
    if (c.limits.empty()) GTEST_SKIP() << "the program does not start in 1 GB of address space (a sanitizer build)";
    const std::vector<std::string> args{"--jobs", std::to_string(c.jobs), "--keywords", c.keywords, c.folder};
    const TempDir none;
    const ProcessResult cold = run_process(search_argv(none.str(), [&] {
        std::vector<std::string> a{"--no-cache"};
        a.insert(a.end(), args.begin(), args.end());
        return a;
    }()));
    ASSERT_EQ(cold.exit_code, 0) << cold.err;
    int starved = 0;
    for (const ProcessLimits& limit : c.limits) {
        SCOPED_TRACE("address space " + std::to_string(limit.address_space_bytes >> 20) + " MB, " +
                     std::to_string(limit.open_files) + " files");
        const TempDir cache_home;
        const ProcessResult fill = run_limited_process(search_argv(cache_home.str(), args), limit);
        if (fill.exit_code != cold.exit_code || csv_rows(fill.out) != csv_rows(cold.out) || fill.err != cold.err)
            ++starved;
        const ProcessResult next = run_process(search_argv(cache_home.str(), args));
        EXPECT_EQ(next.exit_code, cold.exit_code) << next.err;
        EXPECT_EQ(next.err, cold.err);
        EXPECT_TRUE(csv_rows(next.out) == csv_rows(cold.out))
            << std::count(next.out.begin(), next.out.end(), '\n') << " lines against "
            << std::count(cold.out.begin(), cold.out.end(), '\n') << " (the fill gave exit code " << fill.exit_code
            << ", " << fill.err.substr(0, 300) << ")";
    }
    EXPECT_GT(starved, 0) << "no limit cut a fill short";
}

// The least address space (in steps of 4 MB) in which the program starts at
// all: its libraries alone take most of it, and how much differs between
// builds and machines.
unsigned starting_address_space_mb() {
    static const unsigned mb = [] {
        for (unsigned m = 32; m < 1024; m += 4)
            if (run_limited_process({LUMERITH_SEARCH_BIN, "--help"}, {std::uint64_t{m} << 20, 0}).exit_code == 0)
                return m;
        return 1024u;
    }();
    return mb;
}

// Limits from the least the program starts in to `span_mb` above it. Where in
// that span a reading gives out shifts with the threads' timing (a part read
// ahead, arenas of the allocator), so the span is wide and the steps small.
std::vector<ProcessLimits> address_spaces(unsigned span_mb, unsigned step_mb) {
    std::vector<ProcessLimits> out;
    const unsigned from = starting_address_space_mb();
    if (from >= 1024) return out;  // a sanitizer's shadow memory: see check_fills
    for (unsigned mb = from; mb <= from + span_mb; mb += step_mb) out.push_back({std::uint64_t{mb} << 20, 0});
    return out;
}

// One long shared string in many cells: the entry grows to the cache's limit
// for one file, and memory runs out inside its encoder. Kept half written, it
// was replayed and then read again, each of the first cells twice.
TEST(CacheUnderLimits, AWorkbookFilledShortOfMemory) {
    const TempDir docs;
    const std::string folder = docs.mkdir("docs");
    std::string cells;
    for (int r = 1; r <= 1500; ++r) cells += xlsx_row(r, xlsx_shared("A" + std::to_string(r), 0));
    write_zip(folder + "/big.xlsx", xlsx_package({{.name = "S", .xml = xlsx_worksheet(cells)}},
                                                 {xlsx_t("key " + std::string(64 << 10, 'x'))}));
    check_fills({"workbook", folder, address_spaces(176, 4)});
}

// A page with a lot of annotation text: short of memory, its page failed with
// a verdict that was kept, or its notes were dropped without a word.
TEST(CacheUnderLimits, APdfWithLongNotesFilledShortOfMemory) {
    const TempDir docs;
    const std::string folder = docs.mkdir("docs");
    std::vector<PdfNote> notes;
    for (int i = 0; i < 8; ++i) notes.push_back({.contents = "key " + std::string(2 << 20, 'n')});
    write_pdf(folder + "/notes.pdf", {text_page({"key on the page"}, notes)});
    check_fills({"pdf", folder, address_spaces(96, 4)});
}

// Good documents with too few descriptors, read by several threads at once:
// some were called damaged ("its ZIP directory cannot be read"), and kept so.
TEST(CacheUnderLimits, GoodPackagesFilledShortOfDescriptors) {
    const TempDir docs;
    const std::string folder = docs.mkdir("docs");
    for (int i = 0; i < 20; ++i)
        for (const char* ext : {".docx", ".xlsx", ".pptx"})
            fs::copy_file(std::string(LUMERITH_TEST_DATA_DIR) + "/real_ja" + ext,
                          folder + "/f" + std::to_string(i) + ext);
    // Which file meets the want of a descriptor is down to the threads' timing:
    // each limit is tried several times.
    std::vector<ProcessLimits> limits;
    for (int round = 0; round < 3; ++round)
        for (unsigned files = 12; files <= 32; ++files) limits.push_back({0, files});
    check_fills({"packages", folder, limits, "の", 8});
}

}  // namespace
}  // namespace lumerith::testing
