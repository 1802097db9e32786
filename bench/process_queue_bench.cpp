// How long the window thread is busy when a search delivers 100,000 rows in
// one burst: every process_queue call is timed (the longest is what the user
// feels as the window not answering), and so is the event processing (layout
// and painting of the table) between two calls.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/file_search_app.h"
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
        queue.put(SearchMessage::make_status("検索中... " + std::to_string(f) + "/" + std::to_string(files) + " ファイル"));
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
        root.setWindowState(Qt::WindowNoState);
        root.resize(1400, 900);
        root.show();
        QApplication::processEvents();
        fill_queue(*app.search.result_queue, rows);
        app.search.is_searching = true;
        state.ResumeTiming();

        const auto started = Clock::now();
        while (app.search.is_searching || !app.search.result_queue->empty()) {
            const auto t0 = Clock::now();
            app.process_queue();
            const auto t1 = Clock::now();
            // The calls are driven here, not by the timer, so that each is timed.
            app.poll_timer->stop();
            QApplication::processEvents();
            const auto t2 = Clock::now();
            longest_call = std::max(longest_call, ms(t1 - t0));
            if (std::getenv("PQ_TRACE")) std::fprintf(stderr, "call %.1f ms events %.1f ms rows %zu\n", ms(t1 - t0), ms(t2 - t1), app.results.size());
            longest_events = std::max(longest_events, ms(t2 - t1));
            ++calls;
        }
        total += ms(Clock::now() - started);

        state.PauseTiming();
        if (app.results.size() != static_cast<std::size_t>(rows)) state.SkipWithError("rows lost");
        root.close();
        state.ResumeTiming();
    }
    state.counters["longest_call_ms"] = longest_call;
    state.counters["longest_events_ms"] = longest_events;
    state.counters["total_ms"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    state.counters["calls"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ProcessQueueBurst)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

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
