// How long the window thread is busy when a search delivers 100,000 rows in
// one burst: every process_queue call is timed (the longest is what the user
// feels as the window not answering), and so is the event processing (layout
// and painting of the table) between two calls.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <QLineEdit>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/file_search_app.h"
#include "app/file_search_app_test_view.h"
#include "platform/shell.h"
#include "ui/dialogs.h"

namespace {

using namespace lumerith;
using Clock = std::chrono::steady_clock;

class SilentDialogs final : public Dialogs {
public:
    void information(const std::string&, const std::string&) override {}
    void warning(const std::string&, const std::string&) override {}
    void error(const std::string&, const std::string&) override {}
    bool ask_yes_no(const std::string&, const std::string&) override { return false; }
    std::string choose_folder(const std::string&) override { return {}; }
    std::string choose_open_file(const std::string&, const std::vector<FileFilter>&) override { return {}; }
    std::string choose_save_file(const std::string&, const std::string&, const std::vector<FileFilter>&) override {
        return {};
    }
};

class NoShell final : public Shell {
public:
    void open(const std::string&) override {}
    void print(const std::string&) override {}
    void show_in_folder(const std::string&) override {}
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void fill_queue(ResultQueue& queue, long long rows) {
    const long long files = rows / 10;
    long long no = 1;
    for (long long f = 1; f <= files; ++f) {
        const std::string path = "C:\\data\\部署" + std::to_string(f % 50) + "\\報告書_" + std::to_string(f) + ".docx";
        for (int r = 0; r < 10; ++r) {
            queue.put(SearchMessage::make_row({no++, "報告書_" + std::to_string(f) + ".docx", "段落" + std::to_string(r + 1),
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
        fill_queue(*stand_in.search().result_queue, rows);
        stand_in.search().is_searching = true;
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
            if (std::getenv("PQ_TRACE")) std::fprintf(stderr, "call %.1f ms events %.1f ms rows %zu\n", ms(t1 - t0), ms(t2 - t1), app.results().size());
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
            if (first_tick) first_wait = std::max(first_wait, ms(now - last_tick));
            else gap = std::max(gap, ms(now - last_tick));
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
