// How long "中止" takes to end a search that is deep inside one large file: a
// 3,000-page PDF and a 1 GB text file (sparse: a single line of zero bytes
// with the keyword at its end, and one of many short lines). The search runs
// on the session's thread as in the window; the flag is set after a while and
// the time until the done item arrives is the latency the user waits. Closing
// the window during such a search ends the session: the time its destructor
// takes to stop and join the threads is how long the program outlives its
// window.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "search/session.h"
#include "support/pdf_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace lumerith;
using Clock = std::chrono::steady_clock;

struct Files {
    fs::path dir = fs::temp_directory_path() / ("lumerith-cancel-bench-" + std::to_string(getpid()));
    std::string pdf, sparse, lines;
    Files() {
        fs::create_directories(dir);
        pdf = (dir / "large.pdf").string();
        std::vector<testing::PdfPage> pages;
        for (int p = 0; p < 3000; ++p) {
            pages.push_back(testing::text_page({"page " + std::to_string(p) + " of the annual report", "見積 invoice",
                                                "the quick brown fox jumps over the lazy dog"}));
        }
        testing::write_pdf(pdf, pages);
        // 1 GB of zero bytes without a line end: a hole in the file.
        sparse = (dir / "zeros.txt").string();
        {
            std::ofstream out(sparse, std::ios::binary);
            out.seekp((1LL << 30) - 3);
            out << "KEY";
        }
        // 1 GB of short lines, one hit in every thousand.
        lines = (dir / "lines.txt").string();
        {
            std::ofstream out(lines, std::ios::binary);
            std::string block;
            for (int i = 0; i < 1000; ++i)
                block += i == 500 ? "a line with the KEY in it\n" : "just an ordinary line of text\n";
            for (long long written = 0; written < (1LL << 30); written += static_cast<long long>(block.size()))
                out << block;
        }
    }
    ~Files() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Files& files() {
    static Files f;
    return f;
}

void BM_CancelLatency(benchmark::State& state, const std::string& which) {
    Files& f = files();
    const std::string path = which == "pdf" ? f.pdf : which == "zeros" ? f.sparse : f.lines;
    double longest = 0;
    double total = 0;
    for (auto _ : state) {
        SearchSession session;
        SearchOptions options;
        options.files = {path, path};
        session.start(session.check({"KEY 見積", SearchMode::any_keyword, {"/"}}), std::move(options));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well inside the first file
        const auto cancelled_at = Clock::now();
        session.cancel();
        while (session.is_searching()) {
            if (!session.take()) session.wait_for_message(std::chrono::seconds(1));
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - cancelled_at).count();
        if (!session.progress().done || !session.progress().done->cancelled || session.progress().rows != 0)
            state.SkipWithError("the search was not abandoned");
        longest = std::max(longest, ms);
        total += ms;
    }
    state.counters["latency_ms"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    state.counters["longest_ms"] = longest;
}

void BM_CloseLatency(benchmark::State& state, const std::string& which) {
    Files& f = files();
    const std::string path = which == "pdf" ? f.pdf : which == "zeros" ? f.sparse : f.lines;
    double longest = 0;
    double total = 0;
    for (auto _ : state) {
        std::optional<SearchSession> session(std::in_place);
        SearchOptions options;
        options.files = {path, path};
        session->start(session->check({"KEY 見積", SearchMode::any_keyword, {"/"}}), std::move(options));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well inside the first file
        const auto closed_at = Clock::now();
        session.reset();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - closed_at).count();
        longest = std::max(longest, ms);
        total += ms;
    }
    state.counters["latency_ms"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    state.counters["longest_ms"] = longest;
}

BENCHMARK_CAPTURE(BM_CancelLatency, pdf_3000_pages, std::string("pdf"))->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CancelLatency, text_1GB_one_line, std::string("zeros"))
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CancelLatency, text_1GB_lines, std::string("lines"))->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CloseLatency, pdf_3000_pages, std::string("pdf"))->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CloseLatency, text_1GB_one_line, std::string("zeros"))
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CloseLatency, text_1GB_lines, std::string("lines"))->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
