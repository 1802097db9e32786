// Workbook search on a large workbook: 200,000 text cells held as shared
// strings, one in every hundred holding the keyword. Besides the time, the
// counters show how far the process's peak memory grew during the searches next
// to the size of the largest part, to see that memory stays proportional to the
// largest part rather than to a tree built from it.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "formats/readers.h"
#include "search/search.h"

namespace {

namespace fs = std::filesystem;

// Builds one workbook on disk and times searches over it, with one keyword and with three. The
// first call to workbook() generates the two large parts as plain files, packs them into the
// archive and keeps only that; its destructor deletes the folder at exit. Each benchmark fetches
// the path first, then reads the peak memory, loops, and reports the growth against the
// uncompressed size of the larger part.
constexpr int ROWS = 20000;
constexpr int COLUMNS = 10;  // ROWS * COLUMNS text cells
constexpr std::string_view KEYWORD = "検索語";

// The peak is a high-water mark for the whole process and never falls, so the difference of two
// readings shows only growth beyond everything that ran earlier.
long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;  // kilobytes on Linux
}

// Columns count from 1 and there is no zero digit, hence the c - 1 in both places: 26 gives Z, and
// 27 gives A, then c becomes 1 and puts another A in front, AA. Zero gives an empty string.
std::string column_letters(int col) {
    std::string s;
    for (int c = col; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}

// The workbook, written once. Its two large parts are streamed to files and
// from there into the archive, so making it leaves the peak memory alone.
class LargeWorkbook {
public:
    // The process id keeps the folders of simultaneous runs apart.
    LargeWorkbook() : dir_(fs::temp_directory_path() / ("lumerith-xlsx-bench-" + std::to_string(getpid()))) {
        fs::create_directories(dir_);
        const fs::path sheet = dir_ / "sheet1.xml";
        const fs::path strings = dir_ / "sharedStrings.xml";
        {
            // Both streams live in this inner block so that they are flushed and closed before the
            // file sizes are taken.
            std::ofstream sst(strings, std::ios::binary);
            std::ofstream ws(sheet, std::ios::binary);
            sst << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"" << NS << "\" count=\""
                << ROWS * COLUMNS << "\">";
            ws << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"" << NS
               << "\"><sheetData>";
            int index = 0;
            for (int r = 1; r <= ROWS; ++r) {
                ws << "<row r=\"" << r << "\">";
                // index runs on across rows and is both the position of the string in the shared
                // table and the number stored in the cell, so the two parts must be written in
                // step. Row 2, column 1 is cell A2 with index 10.
                for (int c = 1; c <= COLUMNS; ++c, ++index) {
                    // Indexes 0, 100, 200 and so on carry the keyword, 2000 cells in all.
                    sst << "<si><t>品目" << index << " 在庫の説明 " << (index % 977)
                        << (index % 100 == 0 ? " 検索語" : "") << "</t></si>";
                    ws << "<c r=\"" << column_letters(c) << r << "\" t=\"s\"><v>" << index << "</v></c>";
                }
                ws << "</row>";
            }
            sst << "</sst>";
            ws << "</sheetData></worksheet>";
        }
        largest_part_bytes_ = std::max(fs::file_size(sheet), fs::file_size(strings));

        path_ = (dir_ / "large.xlsx").string();
        int err = 0;
        zip_t* z = zip_open(path_.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        if (!z) throw std::runtime_error("cannot create " + path_);
        auto add_file = [&](const char* name, const fs::path& file) {
            // libzip reads the file only when the archive is closed, so it must stay on disk until
            // then.
            zip_source_t* src = zip_source_file(z, file.c_str(), 0, -1);
            if (!src || zip_file_add(z, name, src, ZIP_FL_ENC_UTF_8) < 0) throw std::runtime_error(zip_strerror(z));
        };
        auto add_text = [&](const char* name, const std::string& text) {
            small_.push_back(text);  // must live until the archive is closed
            // The last argument, 0, leaves the buffer's ownership here: libzip neither copies nor
            // frees it.
            zip_source_t* src = zip_source_buffer(z, small_.back().data(), small_.back().size(), 0);
            if (!src || zip_file_add(z, name, src, ZIP_FL_ENC_UTF_8) < 0) throw std::runtime_error(zip_strerror(z));
        };
        // Room for all three texts at once, so that push_back never moves a string whose data the
        // archive already points to.
        small_.reserve(3);
        const std::string rel = "<Relationship Id=\"";
        const std::string type = "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
        add_text("_rels/.rels",
                 "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rel +
                     "rId1" + type + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
        add_text("xl/workbook.xml",
                 std::string("<workbook xmlns=\"") + NS +
                     "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                     "<sheets><sheet name=\"在庫\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
        add_text("xl/_rels/workbook.xml.rels",
                 "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rel +
                     "rId1" + type + "worksheet\" Target=\"worksheets/sheet1.xml\"/>" + rel + "rId2" + type +
                     "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>");
        add_file("xl/sharedStrings.xml", strings);
        add_file("xl/worksheets/sheet1.xml", sheet);
        // The parts are read, compressed and written here; only afterwards may the texts and the
        // two source files go.
        if (zip_close(z) != 0) throw std::runtime_error(zip_strerror(z));
        small_.clear();
        fs::remove(sheet);
        fs::remove(strings);
    }
    ~LargeWorkbook() {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    const std::string& path() const { return path_; }
    std::uintmax_t largest_part_bytes() const { return largest_part_bytes_; }

private:
    static constexpr const char* NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    fs::path dir_;
    std::string path_;
    std::vector<std::string> small_;
    std::uintmax_t largest_part_bytes_ = 0;
};

const LargeWorkbook& workbook() {
    static const LargeWorkbook book;
    return book;
}

// Both figures are in megabytes, so their quotient is a plain ratio: growth of 51200 kB is 50 MB,
// and against a part of 25 MB that gives 2.
void set_memory_counters(benchmark::State& state, long rss_before_kb) {
    const double growth_mb = static_cast<double>(peak_rss_kb() - rss_before_kb) / 1024.0;
    const double part_mb = static_cast<double>(workbook().largest_part_bytes()) / (1024.0 * 1024.0);
    state.counters["peak_rss_growth_MB"] = growth_mb;
    state.counters["largest_part_MB"] = part_mb;
    state.counters["growth_per_part"] = growth_mb / part_mb;
}

// One keyword, as search_in_file runs it.
void BM_XlsxSearchOneKeyword(benchmark::State& state) {
    // Fetched before the first memory reading and outside the loop, so that building the workbook
    // counts neither as growth nor as time.
    const std::string& path = workbook().path();
    const std::string keyword(KEYWORD);
    const long before = peak_rss_kb();
    long long records = 0;
    for (auto _ : state) {
        const lumerith::SearchResult r = lumerith::search_in_file(path, keyword);
        records = static_cast<long long>(r.records.size());
        benchmark::DoNotOptimize(r.total);
    }
    state.counters["records"] = static_cast<double>(records);
    // The library multiplies the cells of one pass by the iterations and divides by the time: 10
    // passes in 2 seconds give 1,000,000 per second.
    state.counters["cells_per_s"] =
        benchmark::Counter(static_cast<double>(ROWS * COLUMNS), benchmark::Counter::kIsIterationInvariantRate);
    set_memory_counters(state, before);
}
BENCHMARK(BM_XlsxSearchOneKeyword)->Unit(benchmark::kMillisecond);

// Three keywords in the one pass that a search with several keywords makes.
void BM_XlsxSearchThreeKeywords(benchmark::State& state) {
    const std::string& path = workbook().path();
    // The second keyword begins 111 item numbers: 1999, 19990 to 19999 and 199900 to 199999. The
    // third is in no cell.
    const std::vector<std::string> keywords{std::string(KEYWORD), "品目1999", "存在しない"};
    const long before = peak_rss_kb();
    for (auto _ : state) {
        lumerith::FileOutcome r = lumerith::search_file(path, keywords, {.rule = {true, false}});
        benchmark::DoNotOptimize(r.total);
    }
    set_memory_counters(state, before);
}
BENCHMARK(BM_XlsxSearchThreeKeywords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
