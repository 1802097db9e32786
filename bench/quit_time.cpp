// How long the program takes to end after "終了" once a large search has run:
// from the click to the end of main (the window closing, the application
// object ending with its result list and text cache), and on to the process's
// exit (the toolkit's end included), as bench/quit_time.sh measures it. Over a
// generated corpus of Word documents with many matching paragraphs and a PDF
// beside every tenth one, with the text cache on.
//   quit_time FOLDER [files] [paragraphs per file] [during]
// (default 1000 x 100: about 100,000 rows; "during": "終了" 300 ms into the
// search).
// QUIT_TIME_FREE_ALL=1: the application object is destroyed piece by piece
// (as the program did) instead of ended as main ends it.
// FOLDER (made empty beforehand) receives the corpus, the data folder and the
// cache, and is left for the caller to remove, so that removing it does not
// count: bench/quit_time.sh runs it so and says the time to the exit.
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/file_search_app.h"
#include "app/file_search_app_test_view.h"
#include "platform/shell.h"
#include "support/office_builder.h"
#include "support/pdf_builder.h"
#include "ui/dialogs.h"
#include "window_stand_ins.h"

namespace {

using namespace lumerith;
using Clock = std::chrono::steady_clock;

using bench::NoShell;
using bench::SilentDialogs;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc < 2) {
        std::fprintf(stderr, "usage: quit_time FOLDER [files] [paragraphs per file]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int files = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int paragraphs = argc > 3 ? std::atoi(argv[3]) : 100;
    const bool during = argc > 4 && std::string(argv[4]) == "during";
    const std::filesystem::path data = folder / "data", corpus = folder / "corpus";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(corpus);
    ::setenv("APPDATA", data.c_str(), 1);
    ::setenv("HOME", data.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (data / "cache").c_str(), 1);
    // Text of its own in every file, as real documents have: the cache keeps
    // each file's text in full.
    const std::string filler = "本件につきましては、先日の打ち合わせの内容に基づき、下記の通り御見積り申し上げます。";
    for (int f = 0; f < files; ++f) {
        std::string body;
        for (int p = 0; p < paragraphs; ++p) {
            body += lumerith::testing::docx_paragraph("第" + std::to_string(f) + "-" + std::to_string(p) +
                                                      "項 見積金額は下記の通りです。" + filler + filler);
        }
        lumerith::testing::write_zip(corpus.string() + "/報告書_" + std::to_string(f) + ".docx",
                                     lumerith::testing::docx_package(body));
        // And a PDF of ten pages beside every tenth document.
        if (f % 10 == 0) {
            std::vector<lumerith::testing::PdfPage> pages(10);
            for (auto& page : pages) {
                for (int l = 0; l < 10; ++l)
                    page.lines.push_back({"見積 " + std::to_string(f) + "-" + std::to_string(l), 72, std::nullopt,
                                          lumerith::testing::PdfFont::japanese});
            }
            lumerith::testing::write_pdf(corpus.string() + "/見積書_" + std::to_string(f) + ".pdf", pages);
        }
    }

    QApplication qt(argc, argv);
    QPointer<QMainWindow> root = new QMainWindow;
    root->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(root, &QObject::destroyed, &qt, &QCoreApplication::quit);
    SilentDialogs dialogs;
    NoShell shell;
    Clock::time_point clicked, loop_done, app_gone;
    const bool free_all = qEnvironmentVariableIsSet("QUIT_TIME_FREE_ALL");
    auto app = std::make_unique<FileSearchApp>(root, dialogs, shell);
    {
        FileSearchApp& window = *app;
        root->show();
        const FileSearchAppTestView view(window);
        view.w.folder_entries[0]->setText(QString::fromStdString(corpus.string()));
        view.w.keyword_entry->setText(QStringLiteral("見積"));
        const auto started = Clock::now();
        QTimer::singleShot(0, [&] { window.start_search(); });
        // Once the search is over and its rows are in: "終了".
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const bool over = !window.is_searching() && !view.search.has_pending() && !view.poll_timer.isActive();
            if (during ? Clock::now() - started < std::chrono::milliseconds(300) : !over) return;
            poll.stop();
            std::fprintf(stderr, "search: %zu rows in %.0f ms\n", window.results().size(), ms(Clock::now() - started));
            std::error_code ec;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(data / "cache", ec))
                if (entry.is_regular_file())
                    std::fprintf(stderr, "  %s: %ju bytes\n", entry.path().filename().c_str(),
                                 static_cast<std::uintmax_t>(entry.file_size()));
            clicked = Clock::now();
            // For the time to the process's exit, taken outside.
            std::fprintf(stderr, "clicked at %lld ms since the epoch\n",
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::system_clock::now().time_since_epoch())
                                                    .count()));
            view.w.quit_button->click();
        });
        poll.start(50);
        QApplication::exec();
        loop_done = Clock::now();
    }
    if (free_all) {
        app.reset();
    } else {
        app->end();
        static FileSearchApp* const left = app.release();
        static_cast<void>(left);
    }
    app_gone = Clock::now();
    delete root.data();
    std::fprintf(stderr, "click to end of loop: %.1f ms\n", ms(loop_done - clicked));
    std::fprintf(stderr, "application object gone: %.1f ms\n", ms(app_gone - loop_done));
    const auto end = Clock::now();
    std::fprintf(stderr, "click to end of main (before the toolkit's end): %.1f ms\n", ms(end - clicked));
    return 0;
}
