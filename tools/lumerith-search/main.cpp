// lumerith-search: the window's search from the command line, for scripting and
// batch work. Collects the files below the folders, searches them on a worker
// thread exactly as the window does and writes the rows as CSV or as a table.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "platform/clock.h"
#include "platform/env.h"
#include "results/csv_export.h"
#include "search/worker.h"
#include "text/text.h"
#include "table_format.h"

namespace {

using namespace lumerith;

constexpr int EXIT_USAGE = 2;

const char* const USAGE =
    "Usage: lumerith-search --keywords \"TEXT\" [--mode AND|OR] [--format csv|table]\n"
    "                       [--output FILE] FOLDER...\n"
    "\n"
    "Searches the PDF, Word, Excel, PowerPoint and text files below each FOLDER for\n"
    "the keywords (separated by white space) and lists every place that holds them.\n"
    "\n"
    "  --keywords TEXT   keywords, separated by spaces (required)\n"
    "  --mode AND|OR     AND: a file must hold every keyword (default); OR: any\n"
    "  --format csv|table\n"
    "                    csv (default): the same CSV file as the window's export;\n"
    "                    table: aligned columns for a terminal\n"
    "  --output FILE     write to FILE instead of standard output\n"
    "  --help            show this help\n"
    "\n"
    "Exit status: 0 when the search ran (with or without hits), 1 when the output\n"
    "could not be written, 2 for bad arguments.\n";

struct Options {
    std::optional<std::string> keywords;
    std::string mode = "AND";
    std::string format = "csv";
    std::optional<std::string> output;
    std::vector<std::string> folders;
};

int usage_error(const std::string& message) {
    std::cerr << "lumerith-search: " << message << "\n"
              << "Try 'lumerith-search --help' for more information.\n";
    return EXIT_USAGE;
}

// Returns an exit status to stop with, or nothing to go on.
std::optional<int> parse(const std::vector<std::string>& argv, Options& opt) {
    bool only_folders = false;
    const std::size_t argc = argv.size();
    for (std::size_t i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (only_folders || arg.empty() || arg[0] != '-' || arg == "-") {
            opt.folders.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_folders = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::cout << USAGE;
            return 0;
        }
        std::string name = arg;
        std::optional<std::string> value;
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const bool known = name == "--keywords" || name == "--mode" || name == "--format" || name == "--output";
        if (!known) return usage_error("unknown option '" + arg + "'");
        if (!value) {
            if (i + 1 >= argc) return usage_error("option '" + name + "' needs a value");
            value = argv[++i];
        }
        if (name == "--keywords") {
            opt.keywords = *value;
        } else if (name == "--mode") {
            std::string m = *value;
            for (char& c : m) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (m != "AND" && m != "OR") return usage_error("--mode takes AND or OR, not '" + *value + "'");
            opt.mode = m;
        } else if (name == "--format") {
            if (*value != "csv" && *value != "table") return usage_error("--format takes csv or table, not '" + *value + "'");
            opt.format = *value;
        } else {
            opt.output = *value;
        }
    }
    return std::nullopt;
}

void show_progress(long long done, long long total, long long matched) {
    std::fprintf(stderr, "\r\033[K%lld/%lld ファイル  ヒット %lld ファイル", done, total, matched);
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (auto status = parse(utf8_arguments(argc, argv), opt)) return *status;

    // The same checks, in the same order, as the window's search button.
    const std::string keyword_text = trim(opt.keywords.value_or(""));
    if (keyword_text.empty()) {
        std::cerr << "検索キーワードを入力してください。\n";
        return EXIT_USAGE;
    }
    std::vector<std::string> folders;
    for (const std::string& f : opt.folders) {
        if (std::string t = trim(f); !t.empty()) folders.push_back(std::move(t));
    }
    if (folders.empty()) {
        std::cerr << "少なくとも1つの検索対象フォルダを指定してください。\n";
        return EXIT_USAGE;
    }

    std::vector<std::string> files = collect_files(folders);
    const long long total_files = static_cast<long long>(files.size());
    ResultQueue queue;
    std::atomic<bool> cancel{false};
    std::thread worker(run_search_worker, split_ws(keyword_text), opt.mode, std::move(files), std::ref(queue),
                       std::cref(cancel), FileSearchFn{});

    const bool progress = isatty(fileno(stderr)) != 0;
    std::vector<ResultRow> rows;
    long long visited = 0;
    long long matched = 0;
    bool file_had_rows = false;  // a file's rows come before its status item
    for (bool done = false; !done;) {
        auto items = queue.take_all();
        if (items.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        for (SearchMessage& m : items) {
            switch (m.tag) {
            case SearchMessage::Tag::row:
                file_had_rows = true;
                rows.push_back(std::move(m.row));
                break;
            case SearchMessage::Tag::status:
                ++visited;
                if (file_had_rows) ++matched;
                file_had_rows = false;
                if (progress) show_progress(visited, total_files, matched);
                break;
            case SearchMessage::Tag::done:
                done = true;
                break;
            }
        }
    }
    worker.join();
    if (progress) std::fprintf(stderr, "\r\033[K");

    try {
        if (opt.output && opt.format == "csv") {
            export_results_csv(*opt.output, keyword_text, rows);
            return 0;
        }
        std::ofstream file;
        if (opt.output) {
            file.open(*opt.output, std::ios::binary | std::ios::trunc);
            if (!file) throw std::system_error(errno, std::generic_category(), *opt.output);
        }
        std::ostream& out = opt.output ? static_cast<std::ostream&>(file) : std::cout;
        if (opt.format == "csv") {
            write_results_csv(out, keyword_text, local_time_now(), rows);
        } else {
            write_results_table(out, rows);
        }
        out.flush();
        if (!out) throw std::system_error(errno, std::generic_category(), opt.output.value_or("standard output"));
    } catch (const std::exception& e) {
        std::cerr << "lumerith-search: cannot write the results: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
