// Search throughput over a generated folder of text files: collection plus the
// worker, with one keyword and with several (which must not cost a read each).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "search/worker.h"

namespace {

namespace fs = std::filesystem;
using namespace lumerith;

// Writes a tree of CRLF text files into a fresh temporary folder, then times collecting their
// paths and searching them. One static Corpus, built at first use, serves both benchmarks and is
// deleted when the process exits. Each iteration collects the paths again and hands the worker a
// new queue and cancel flag, so no results carry over; the byte count taken while generating gives
// the throughput.
struct Corpus {
    fs::path root;
    std::size_t bytes = 0;

    Corpus(int files, int lines_per_file) {
        std::string tmpl = (fs::temp_directory_path() / "lumerith-bench-XXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        std::mt19937 rng(42);
        const char* words[] = {"見積", "請求書",   "invoice", "契約",   "meeting", "社外秘", "report", "納品",
                               "予算", "schedule", "確認",    "status", "担当",    "total",  "発注",   "memo"};
        for (int f = 0; f < files; ++f) {
            // 20 and 7 share no factor, so 2000 files reach all 140 folders: file 23 becomes
            // dept3/y2/doc23.txt.
            const fs::path dir = root / ("dept" + std::to_string(f % 20)) / ("y" + std::to_string(f % 7));
            fs::create_directories(dir);
            std::ofstream out(dir / ("doc" + std::to_string(f) + (f % 3 ? ".txt" : ".csv")), std::ios::binary);
            std::string text;
            for (int l = 0; l < lines_per_file; ++l) {
                for (int w = 0; w < 12; ++w) {
                    text += words[rng() % 16];
                    text += (w % 4 == 3) ? "、" : " ";
                }
                text += "\r\n";
            }
            bytes += text.size();
            out << text;
        }
    }
    ~Corpus() {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Corpus& corpus() {
    static Corpus c(2000, 200);
    return c;
}

void run_search(benchmark::State& state, std::vector<std::string> keywords) {
    Corpus& c = corpus();
    long long rows = 0;
    for (auto _ : state) {
        const auto files = collect_files({c.root.string()});
        ResultQueue q;
        std::atomic<bool> cancel{false};
        run_search_worker(keywords, SearchMode::any_keyword, files, q, cancel);
        // Overwritten each time, so the counter shows one search's messages, not a sum.
        rows = static_cast<long long>(q.take_all().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
    state.counters["messages"] = static_cast<double>(rows);
}

void BM_OneKeyword(benchmark::State& s) { run_search(s, {"社外秘"}); }
void BM_ThreeKeywords(benchmark::State& s) { run_search(s, {"社外秘", "invoice", "納品"}); }
BENCHMARK(BM_OneKeyword)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeKeywords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
