// How long the window thread is busy when a search delivers 100,000 rows in
// one burst: every process_queue call is timed (the longest is what the user
// feels as the window not answering), and so is the event processing (layout
// and painting of the table) between two calls. And what a million rows cost
// the window: memory per row, memory after the next small search, the longest
// call and the time of filtering them.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QLineEdit>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "app/file_search_app.h"
#include "app/file_search_app_test_view.h"
#include "platform/shell.h"
#include "ui/dialogs.h"
#include "window_stand_ins.h"

namespace {

using namespace lumerith;
using Clock = std::chrono::steady_clock;

using bench::NoShell;
using bench::SilentDialogs;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Resident memory of the whole process, in bytes (0 where it cannot be read).
double resident_bytes() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// The load average of the last minute, as uptime shows it.
double load_average() {
    double load = 0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    return load;
}

// Rows as a worker sends them: batches of 256 under one lock, never more
// than 4096 waiting, `per_file` rows per file, each preview its own text of
// about the longest a preview is (25 characters each side of the keyword).
void feed_rows(ResultQueue& queue, long long rows, long long per_file, const std::atomic<bool>& stop) {
    std::vector<SearchMessage> batch;
    long long no = 1;
    const long long files = rows / per_file;
    auto send = [&] {
        while (!queue.wait_for_room(4096, std::chrono::milliseconds(50)))
            if (stop) return;
        queue.put_all(batch.begin(), batch.end());
        batch.clear();
    };
    for (long long f = 1; f <= files && !stop; ++f) {
        const std::string name = "2024年度_見積報告書_" + std::to_string(f) + ".pdf";
        const std::string path = "C:\\共有\\営業部\\部署" + std::to_string(f % 50) + "\\" + name;
        for (long long r = 0; r < per_file; ++r, ++no) {
            batch.push_back(SearchMessage::make_row(
                {no, name, "ページ" + std::to_string(r + 1), 1 + r % 3, 20,
                 "令和六年度第三四半期の見積書と請求書の状況について、関係する部署と確認した結果を報告します。番号" +
                     std::to_string(no),
                 path}));
        }
        batch.push_back(SearchMessage::make_progress({f, files, f, path}));
        if (batch.size() >= 256) send();
    }
    batch.push_back(SearchMessage::make_done({files, files, false}));
    send();
}

// Drives process_queue until the search is over, as the timer would; returns
// the longest call in ms.
double drain(FileSearchApp& app, const FileSearchAppStandIns& stand_in) {
    double longest = 0;
    while (app.is_searching() || stand_in.search().has_pending()) {
        const auto t0 = Clock::now();
        app.process_queue();
        longest = std::max(longest, ms(Clock::now() - t0));
        stand_in.poll_timer().stop();
        QApplication::processEvents();
        // The worker may not have sent the next batch yet.
        if (!stand_in.search().has_pending()) stand_in.search().wait_for_message(std::chrono::milliseconds(5));
    }
    return longest;
}

// A million rows through the window's queue (first, so that no earlier
// benchmark's heap counts in the memory before): the memory each row costs, the
// memory left after the next small search, the longest process_queue call,
// and the time of filtering them all (the three filter controls in turn);
// with 10 rows per file, and with every row a file of its own.
void BM_MillionRowsInTheWindow(benchmark::State& state) {
    namespace fs = std::filesystem;
    const long long rows = state.range(0);
    const long long per_file = state.range(1);
    SilentDialogs dialogs;
    NoShell shell;
    const fs::path dir = fs::temp_directory_path() / ("lumerith-rows-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "home");
    const char* home = std::getenv("HOME");
    const std::string old_home = home ? home : "";
    ::setenv("HOME", (dir / "home").c_str(), 1);  // the settings and the history of the bench's searches
    fs::create_directories(dir / "small");
    for (int i = 0; i < 3; ++i)
        std::ofstream(dir / "small" / ("memo" + std::to_string(i) + ".txt")) << "見積\n請求\n見積\n";
    for (auto _ : state) {
        QMainWindow root;
        FileSearchApp app(&root, dialogs, shell);
        const FileSearchAppStandIns stand_in(app);
        const FileSearchAppTestView view(app);
        root.setWindowState(Qt::WindowNoState);
        root.resize(1400, 900);
        root.show();
        QApplication::processEvents();
        view.w.keyword_entry->setText("見積");
        view.w.folder_entries[0]->setText(QString::fromStdString((dir / "small").string()));
        auto small_search = [&] {
            app.start_search();
            drain(app, stand_in);
            QApplication::processEvents();
        };
        small_search();
        const double before = resident_bytes();

        std::atomic<bool> stop{false};
        SearchSession& session = stand_in.search();
        stand_in.show_results({});  // the large search starts from an empty list
        // The rows come from the session's own thread, as a search's would.
        session.use_script([&](ResultQueue& queue) { feed_rows(queue, rows, per_file, stop); });
        session.start(session.check({"見積", SearchMode::all_keywords, {"/"}}), {});
        session.use_script({});
        const auto t0 = Clock::now();
        const double longest_call = drain(app, stand_in);
        const double fill_ms = ms(Clock::now() - t0);
        stop = true;
        QApplication::processEvents();
        const double large = resident_bytes();
        if (app.results().size() != static_cast<std::size_t>(rows)) state.SkipWithError("rows lost");

        // Filtering: all rows renumbered, a name part, one row per file.
        double filter_ms = 0;
        auto time_filter = [&](const char* name, bool unique, const char* counter) {
            view.w.filter_name_entry->setText(QString::fromUtf8(name));
            view.w.filter_unique_check->setChecked(unique);
            const auto f0 = Clock::now();
            app.apply_filter();
            QApplication::processEvents();
            const double took = ms(Clock::now() - f0);
            state.counters[counter] = took;
            filter_ms = std::max(filter_ms, took);
        };
        time_filter("", false, "filter_all_ms");
        time_filter("報告書_1", false, "filter_name_ms");
        time_filter("", true, "filter_per_file_ms");
        const double filtered = resident_bytes();

        const auto s0 = Clock::now();
        small_search();
        const double small_ms = ms(Clock::now() - s0);
        const double after = resident_bytes();

        state.counters["rss_before_MB"] = before / 1e6;
        state.counters["rss_rows_MB"] = large / 1e6;
        state.counters["rss_filtered_MB"] = filtered / 1e6;
        state.counters["rss_after_small_MB"] = after / 1e6;
        state.counters["bytes_per_row"] = (large - before) / static_cast<double>(rows);
        state.counters["after_over_before"] = after / before;
        state.counters["longest_call_ms"] = longest_call;
        state.counters["fill_ms"] = fill_ms;
        state.counters["filter_ms"] = filter_ms;
        state.counters["next_search_ms"] = small_ms;
        std::fprintf(stderr,
                     "%lld rows, %lld per file (%u cores, load %.1f): RSS %.0f MB before, %.0f MB with the rows (%.0f "
                     "bytes/row), "
                     "%.0f MB filtered, %.0f MB after the next small search (%.2fx before)\n"
                     "longest process_queue %.1f ms, filling %.0f ms, filtering up to %.0f ms, next search %.0f ms\n",
                     rows, per_file, std::thread::hardware_concurrency(), load_average(), before / 1e6, large / 1e6,
                     (large - before) / static_cast<double>(rows), filtered / 1e6, after / 1e6, after / before,
                     longest_call, fill_ms, filter_ms, small_ms);
        root.close();
    }
    if (home)
        ::setenv("HOME", old_home.c_str(), 1);
    else
        ::unsetenv("HOME");
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_MillionRowsInTheWindow)
    ->Args({1000000, 10})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void fill_queue(ResultQueue& queue, long long rows) {
    const long long files = rows / 10;
    long long no = 1;
    for (long long f = 1; f <= files; ++f) {
        const std::string path = "C:\\data\\部署" + std::to_string(f % 50) + "\\報告書_" + std::to_string(f) + ".docx";
        for (int r = 0; r < 10; ++r) {
            queue.put(
                SearchMessage::make_row({no++, "報告書_" + std::to_string(f) + ".docx", "段落" + std::to_string(r + 1),
                                         1, 10, "今期の見積と請求の状況について、関係部署と確認した結果です。", path}));
        }
        queue.put(SearchMessage::make_progress({f, files, f, path}));
    }
    queue.put(SearchMessage::make_done({files, files, false}));
}

void BM_ProcessQueueBurst(benchmark::State& state) {
    const long long rows = state.range(0);
    SilentDialogs dialogs;
    NoShell shell;
    double longest_call = 0, longest_events = 0, total = 0;
    long long calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QMainWindow root;
        FileSearchApp app(&root, dialogs, shell);
        // The bench stands in for the worker and drives the poll itself.
        const FileSearchAppStandIns stand_in(app);
        root.setWindowState(Qt::WindowNoState);
        root.resize(1400, 900);
        root.show();
        QApplication::processEvents();
        // Everything waits in the queue before the first call.
        stand_in.search().use_script([](ResultQueue&) {});
        stand_in.search().start(stand_in.search().check({"見積", SearchMode::all_keywords, {"/"}}), {});
        stand_in.search().use_script({});
        fill_queue(*stand_in.search().queue(), rows);
        state.ResumeTiming();

        const auto started = Clock::now();
        while (app.is_searching() || stand_in.search().has_pending()) {
            const auto t0 = Clock::now();
            app.process_queue();
            const auto t1 = Clock::now();
            // The calls are driven here, not by the timer, so that each is timed.
            stand_in.poll_timer().stop();
            QApplication::processEvents();
            const auto t2 = Clock::now();
            longest_call = std::max(longest_call, ms(t1 - t0));
            if (std::getenv("PQ_TRACE"))
                std::fprintf(stderr, "call %.1f ms events %.1f ms rows %zu\n", ms(t1 - t0), ms(t2 - t1),
                             app.results().size());
            longest_events = std::max(longest_events, ms(t2 - t1));
            ++calls;
        }
        total += ms(Clock::now() - started);

        state.PauseTiming();
        if (app.results().size() != static_cast<std::size_t>(rows)) state.SkipWithError("rows lost");
        root.close();
        state.ResumeTiming();
    }
    state.counters["longest_call_ms"] = longest_call;
    state.counters["longest_events_ms"] = longest_events;
    state.counters["total_ms"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    state.counters["calls"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ProcessQueueBurst)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// "検索開始" over a tree of 200,000 entries: while the files are collected the
// window must go on answering. A 5 ms timer stands for the user's input; the
// longest gap between its ticks is how long the window did not answer. The
// wait for the first tick (the settings and history written before the walk)
// is shown apart.
void BM_CollectionKeepsTheWindowAnswering(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path tree = fs::temp_directory_path() / ("lumerith-tree-bench-" + std::to_string(::getpid()));
    const int folders = 2000;
    const int files_per_folder = static_cast<int>(state.range(0)) / folders - 1;
    for (int f = 0; f < folders; ++f) {
        const fs::path dir = tree / ("d" + std::to_string(f % 40)) / ("sub" + std::to_string(f));
        fs::create_directories(dir);
        for (int i = 0; i < files_per_folder; ++i)
            std::ofstream(dir / ((i % 2 ? "note" : "data") + std::to_string(i) + (i % 3 ? ".txt" : ".bin")));
    }
    SilentDialogs dialogs;
    NoShell shell;
    double longest_gap = 0, started_in = 0, first_wait = 0;
    for (auto _ : state) {
        QMainWindow root;
        FileSearchApp app(&root, dialogs, shell);
        root.show();
        QApplication::processEvents();
        const FileSearchAppTestView view(app);
        view.w.keyword_entry->setText("never-present-keyword");
        view.w.folder_entries[0]->setText(QString::fromStdString(tree.string()));
        const auto t0 = Clock::now();
        auto last_tick = t0;
        double gap = 0;
        bool first_tick = true;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            // The first tick waits for the settings and the history to be
            // written (before the walk, as before): counted on its own.
            if (first_tick)
                first_wait = std::max(first_wait, ms(now - last_tick));
            else
                gap = std::max(gap, ms(now - last_tick));
            first_tick = false;
            last_tick = now;
        });
        ticker.start(5);
        app.start_search();
        started_in = ms(Clock::now() - t0);
        gap = std::max(gap, ms(Clock::now() - last_tick));
        ticker.stop();
        longest_gap = std::max(longest_gap, gap);
        app.cancel_searching();
        while (app.is_searching()) {
            app.process_queue();
            FileSearchAppStandIns(app).poll_timer().stop();  // the calls are driven here
            QApplication::processEvents();
        }
        root.close();
    }
    std::error_code ec;
    fs::remove_all(tree, ec);
    state.counters["collect_ms"] = started_in;
    state.counters["longest_unanswered_ms"] = longest_gap;
    state.counters["before_walk_ms"] = first_wait;
}
BENCHMARK(BM_CollectionKeepsTheWindowAnswering)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
