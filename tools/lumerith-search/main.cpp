// lumerith-search: the window's search from the command line, for scripting and
// batch work. Collects the files below the folders, searches them on a worker
// thread exactly as the window does, and writes each row as CSV or as a table
// line as soon as it arrives.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
// The Windows C runtime spells these with an underscore; the macros let run() ask about the
// terminal in one way on both systems.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "cache/open_cache.h"
#include "cache/text_cache.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "results/csv_export.h"
#include "results/failure_line.h"
#include "results/search_wording.h"
#include "results/text_table.h"
#include "search/session.h"
#include "storage/config.h"
#include "storage/index_url.h"
#include "text/escape.h"

#ifndef LUMERITH_VERSION
// Used by --version when the build passes no version.
#define LUMERITH_VERSION "unknown"
#endif

namespace {

using namespace lumerith;

// As search tools do: rows found, none found, trouble (bad arguments, or a
// folder or file that could not be read).
constexpr int EXIT_FOUND = 0;
constexpr int EXIT_NONE = 1;
constexpr int EXIT_TROUBLE = 2;

const char* const USAGE =
    "Usage: lumerith-search --keywords \"TEXT\" [--mode AND|OR] [--format csv|table]\n"
    "                       [--ignore-case] [--ignore-width] [--ignore-kana]\n"
    "                       [--output FILE] [--jobs N] [--no-cache] [--cache-stats]\n"
    "                       [--cache-clear] [--index URL] [--ocr] FOLDER...\n"
    "\n"
    "Searches the PDF, Word, Excel, PowerPoint and text files below each FOLDER for\n"
    "the keywords (separated by white space) and lists every place that holds them.\n"
    "\n"
    "  --keywords TEXT   keywords, separated by spaces (required)\n"
    "  --mode AND|OR     AND: a file must hold every keyword (default); OR: any\n"
    "  --format csv|table\n"
    "                    csv (default): the same CSV file as the window's export;\n"
    "                    table: aligned columns for a terminal\n"
    "  -i, --ignore-case upper and lower case match (Unicode case folding: A/a,\n"
    "                    Ä/ä, Σ/σ/ς)\n"
    "  --ignore-width    full-width and half-width forms match, and compatibility\n"
    "                    characters their plain forms (NFKC: Ａ/A, ｶﾞ/ガ,\n"
    "                    ①/1, ㍿/株式会社)\n"
    "  --ignore-kana     hiragana and katakana of the same sound match (あ/ア)\n"
    "                    The three are independent; counts are taken on the folded\n"
    "                    text, previews show the text as it is.\n"
    "  --output FILE     write to FILE instead of standard output\n"
    "  --jobs N          read N files at a time (default: one per hardware thread);\n"
    "                    the rows and their order are the same for every N\n"
    "  --no-cache        read every file, neither using nor filling the text cache\n"
    "  --ocr             read pages that are pictures (scans) by character\n"
    "                    recognition, and image files (.png .jpg .jpeg .tif .tiff);\n"
    "                    their rows are labelled \"{page}（OCR）\"\n"
    "  --cache-stats     after the search, write the text cache's entries and bytes\n"
    "                    and this search's hits and misses on the error stream\n"
    "  --cache-clear     empty the text cache first (alone: only that); never the\n"
    "                    shared index\n"
    "  --index URL       keep the text cache on the team's PostgreSQL server at URL\n"
    "                    (postgresql://...) instead of on this machine\n"
    "  --help            show this help\n"
    "  --version         show the version\n"
    "\n"
    "Rows are written as they are found. Exit status: 0 when at least one row was\n"
    "found, 1 when none was, 2 for bad arguments, for output that could not be\n"
    "written, or when a folder or file could not be read (each is named on the\n"
    "error stream, and the search goes on).\n"
    "\n"
    "The text cache keeps the text read from PDF, Word, Excel and PowerPoint files\n"
    "so that the next search of an unchanged file need not read it again; the rows\n"
    "are the same either way. It lives in $XDG_CACHE_HOME/lumerith (by default\n"
    "~/.cache/lumerith; %LOCALAPPDATA%\\Lumerith\\cache on Windows). LUMERITH_CACHE=off\n"
    "in the environment turns it off, here and in the window; so does the window's\n"
    "cache switch (\"text_cache_enabled\": false in config.json in the data folder).\n"
    "\n"
    "A shared index is the same cache on a server the whole team uses: --index URL,\n"
    "else LUMERITH_INDEX_URL, else \"url\" in index.json in the data folder. With\n"
    "one set, the server is the cache; --no-cache and LUMERITH_CACHE=off turn it off\n"
    "too. A server that cannot be reached or goes away is left for the rest of the\n"
    "search, with one line on the error stream: the files are read instead.\n";

// Filled by parse and read by run. The optional members keep "not given" apart from "given but
// empty": run does the cache jobs alone only when there are no keywords and no folders, and Output
// writes to standard output only when no path was named.
struct Options {
    std::optional<std::string> keywords;
    SearchMode mode = SearchMode::all_keywords;
    bool table = false;
    std::optional<std::string> output;
    std::vector<std::string> folders;
    unsigned jobs = 0;  // 0: one per hardware thread
    bool no_cache = false;
    bool cache_stats = false;
    bool cache_clear = false;
    bool ocr = false;
    std::optional<std::string> index;  // --index URL
    MatchOptions match;
};

// Returns the status so that parse can report and stop in one statement.
int usage_error(const std::string& message) {
    std::cerr << "lumerith-search: " << message << "\n"
              << "Try 'lumerith-search --help' for more information.\n";
    return EXIT_TROUBLE;
}

// Returns an exit status to stop with, or nothing to go on.
std::optional<int> parse(const std::vector<std::string>& argv, Options& opt) {
    bool only_folders = false;
    const std::size_t argc = argv.size();
    for (std::size_t i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An empty argument and a single "-" count as folders, as does whatever follows "--",
        // which is how a folder whose name begins with a dash can be given.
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
            return EXIT_FOUND;
        }
        if (arg == "--version" || arg == "-V") {
            std::cout << "lumerith-search " << LUMERITH_VERSION << "\n";
            return EXIT_FOUND;
        }
        if (arg == "--ignore-case" || arg == "-i") {
            opt.match.ignore_case = true;
            continue;
        }
        if (arg == "--ignore-width" || arg == "--ignore-kana") {
            (arg == "--ignore-width" ? opt.match.ignore_width : opt.match.ignore_kana) = true;
            continue;
        }
        if (arg == "--ocr") {
            opt.ocr = true;
            continue;
        }
        if (arg == "--no-cache" || arg == "--cache-stats" || arg == "--cache-clear") {
            (arg == "--no-cache" ? opt.no_cache : arg == "--cache-stats" ? opt.cache_stats : opt.cache_clear) = true;
            continue;
        }
        // Splits at the first "=" only: "--keywords=a=b" gives the name "--keywords" and the value
        // "a=b". "--keywords=" has a value, an empty one, and so does not take the next argument.
        // A switch written with a value, such as "--ocr=1", matched nothing above and is refused
        // below as unknown.
        std::string name = arg;
        std::optional<std::string> value;
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const bool known = name == "--keywords" || name == "--mode" || name == "--format" || name == "--output" ||
                           name == "--jobs" || name == "--index";
        if (!known) return usage_error("unknown option '" + arg + "'");
        if (!value) {
            if (i + 1 >= argc) return usage_error("option '" + name + "' needs a value");
            // The next argument is taken whatever it looks like, so keywords may begin with a
            // dash. Advancing i keeps it from being read again as a folder or an option.
            value = argv[++i];
        }
        if (name == "--keywords") {
            opt.keywords = *value;
        } else if (name == "--mode") {
            std::string m = *value;
            // toupper is undefined for negative values, which a plain char can hold for bytes
            // above 0x7F; hence the cast. "or" and "Or" are accepted like "OR", and the error
            // message quotes the value as typed.
            for (char& c : m) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (m != "AND" && m != "OR") return usage_error("--mode takes AND or OR, not '" + *value + "'");
            opt.mode = m == "AND" ? SearchMode::all_keywords : SearchMode::any_keyword;
        } else if (name == "--format") {
            if (*value != "csv" && *value != "table")
                return usage_error("--format takes csv or table, not '" + *value + "'");
            opt.table = *value == "table";
        } else if (name == "--jobs") {
            const std::string& v = *value;
            unsigned long n = 0;
            // The limit of four digits means stoul sees only short, purely numeric text and cannot
            // throw. "0016" gives 16, "2000" passes here but fails the range check, and "-1" or
            // "8x" fails as not being digits. The value 0 is refused too, as Options uses it for
            // "not given".
            const bool digits = !v.empty() && v.size() <= 4 &&
                                std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (digits) n = std::stoul(v);
            if (!digits || n < 1 || n > 1024)
                return usage_error("--jobs takes a number from 1 to 1024, not '" + v + "'");
            opt.jobs = static_cast<unsigned>(n);
        } else if (name == "--index") {
            opt.index = *value;
        } else {
            // Of the names accepted as known, only --output is left here. An option added to that
            // list needs its own branch above, or its value would become the output path.
            opt.output = *value;
        }
    }
    return std::nullopt;
}

// Redraws one terminal line in place: "\r" goes back to its start and "\033[K" erases what the
// previous, perhaps longer, text left. There is no newline, so whoever writes to the error stream
// next must erase the line first, as run does.
void show_progress(const SearchProgress& p) {
    const std::string line = "\r\033[K" + progress_line_text(p);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// A type of its own lets main tell a failed write of the results from other exceptions and word
// the message accordingly.
class OutputError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes to the chosen stream and turns a stream failure into OutputError.
class Output {
public:
    explicit Output(const std::optional<std::string>& path) : name_(path.value_or("standard output")) {
        if (path) {
            // Opening empties an existing file, so run creates this object only once the search is
            // under way. Binary mode keeps the "\r\n" of CSV records from being translated on
            // Windows.
            file_.open(fs_path(*path), std::ios::binary | std::ios::trunc);
            if (!file_) fail();
        }
    }
    void write(const std::string& text) {
        out().write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out()) fail();
    }
    void flush() {
        out().flush();
        if (!out()) fail();
    }

private:
    // Chosen by whether a file is open; the constructor throws when a named file cannot be opened,
    // so results meant for a file never fall through to standard output.
    std::ostream& out() { return file_.is_open() ? static_cast<std::ostream&>(file_) : std::cout; }
    [[noreturn]] void fail() const {
        // system_error is used only to build the text, which joins the name and the system's
        // reason, as in "standard output: No space left on device". It reads errno, so nothing
        // that may change errno should come between the failed operation and this call.
        throw OutputError(std::system_error(errno, std::generic_category(), name_).what());
    }
    std::string name_;
    std::ofstream file_;
};

void say_trouble(const StoreTrouble& trouble) {
    std::cerr << "lumerith-search: " << escape_controls(store_trouble_line(trouble)) << "\n";
}

// Takes null for a search that ran without a cache. A store that went off shows its reason in
// place of the figures; otherwise entries and bytes describe the whole store, hits and misses this
// search.
void show_cache_stats(TextCache* cache) {
    if (!cache) {
        std::cerr << "text cache: off\n";
        return;
    }
    if (cache->store().off()) {
        std::cerr << "text cache: off (" << escape_controls(store_trouble_line(cache->store().off_reason())) << ")\n";
        return;
    }
    const StoreStats s = cache->store().stats();
    std::cerr << "text cache: " << s.entries << " entries, " << s.bytes << " bytes; this search: " << cache->hits()
              << " hits, " << cache->misses() << " misses\n";
}

// Does the cache jobs that need no search, then checks the request, starts the session and handles
// its messages on this thread until the search is over. Returns the exit status; a failed write
// leaves as OutputError and is reported by main.
int run(const Options& opt) {
    // Cleared even when the environment turns the cache off for searching.
    if (opt.cache_clear) {
        const CacheClearing clearing = clear_local_text_cache();
        for (const StoreTrouble& t : clearing.troubles) say_trouble(t);
        if (!clearing.cleared) return EXIT_TROUBLE;
        // With neither keywords nor folders the clearing was the whole job. With either of them,
        // the run goes on and the check below judges whether the request is complete.
        if (!opt.keywords && opt.folders.empty()) return EXIT_FOUND;
    }
    SearchOptions options;
    // The window's "キャッシュを使う" turned off counts as --no-cache here too.
    options.use_cache = !opt.no_cache && stored_text_cache_enabled();
    // The address is looked up only when the cache is in use, so --no-cache switches off a shared
    // index as well, even one given with --index.
    if (options.use_cache) options.index_url = shared_index_url(opt.index);
    options.jobs = opt.jobs;
    options.ocr = opt.ocr;
    // Rows come in chunks that share their file's name and path.
    options.row_chunks = true;
    options.match = opt.match;
    // Statistics alone: the cache is opened just to be counted. No session runs here to pass on
    // troubles as messages, so they are taken from the cache directly and said before the figures.
    if (opt.cache_stats && !opt.keywords && opt.folders.empty()) {
        const std::shared_ptr<TextCache> cache = open_cache_for(options);
        if (cache)
            for (const StoreTrouble& t : cache->take_troubles()) say_trouble(t);
        show_cache_stats(cache.get());
        return EXIT_FOUND;
    }
    SearchSession session;
    // The same checks, in the same order and with the same texts, as the window's search button.
    const CheckedSearch checked = session.check({opt.keywords.value_or(""), opt.mode, opt.folders});
    if (checked.refusal != SearchRefusal::none) {
        std::cerr << refusal_text(checked.refusal) << "\n";
        return EXIT_TROUBLE;
    }

    // Without a terminal on the error stream no progress is drawn, which keeps escape sequences
    // out of a log file.
    const bool progress = isatty(fileno(stderr)) != 0;
    // options is moved from here and must not be read afterwards; checked is still needed for the
    // CSV head.
    session.start(checked, std::move(options));
    // Opened once the files are collected, as the rows are about to come.
    std::optional<Output> out;
    bool unlistable = false;
    bool searching_files = false;  // the progress line may be on the terminal
    std::string line;
    while (session.is_searching()) {
        std::optional<SearchMessage> m = session.take();
        if (!m) {
            // Nothing waiting: show what came so far, then sleep until more comes.
            if (out) out->flush();
            // Wakes for a message or after a second at the latest, and the loop then asks again
            // whether the search is still going on. While messages are waiting the flush above is
            // skipped, so rows that come quickly are written in larger blocks.
            session.wait_for_message(std::chrono::seconds(1));
            continue;
        }
        switch (m->tag) {
            case SearchMessage::Tag::trouble:
                // A cache or index that went off during a file is said now, not at the end.
                if (progress && searching_files) std::fprintf(stderr, "\r\033[K");
                // Once main has called sync_with_stdio(false), stderr and std::cerr no longer
                // share a buffer. Flushing the C stream here puts the erase sequence ahead of the
                // message that std::cerr writes next.
                std::fflush(stderr);
                say_trouble(m->trouble);
                std::cerr.flush();
                break;
            case SearchMessage::Tag::collected:
                for (const std::string& folder : m->collected.unlistable)
                    std::cerr << "lumerith-search: cannot list the folder " << escape_controls(folder) << "\n";
                // Remembered until the end, where it turns the exit status into 2 even if rows
                // were found.
                unlistable = !m->collected.unlistable.empty();
                // The row cases below use out without testing it, so this message has to come
                // before the first row. The head is written at once, which means that a search
                // without hits still yields a table head or the CSV's opening records.
                out.emplace(opt.output);
                out->write(opt.table ? table_head_lines() : csv_head_records(checked.keyword_text, local_time_now()));
                searching_files = m->collected.files > 0;
                break;
            case SearchMessage::Tag::row:
                if (opt.table) {
                    out->write(table_row_line(m->row));
                } else {
                    line.clear();  // one buffer for every row
                    append_csv_row_record(line, m->row);
                    out->write(line);
                }
                // Hands the message back to the session once its row is written. It is moved from,
                // so nothing in m may be read after this.
                session.give_back(std::move(*m));
                break;
            case SearchMessage::Tag::rows:
                line.clear();  // one buffer for every chunk
                if (opt.table) {
                    // A table line needs a full row, so each view is turned into one; the CSV
                    // branch works on the chunk itself. Either way the chunk's text is gathered in
                    // line and goes out in a single write.
                    m->rows.for_each([&](const RowView& r) { line += table_row_line(r.to_row()); });
                } else {
                    append_csv_chunk_records(line, m->rows);
                }
                out->write(line);
                session.give_back(std::move(*m));
                break;
            case SearchMessage::Tag::failure: {
                // Every file that could not be read is named, quiet ones too.
                if (progress) std::fprintf(stderr, "\r\033[K");
                const std::string failure = failure_line(m->failure) + "\n";
                std::fwrite(failure.data(), 1, failure.size(), stderr);
                std::fflush(stderr);
                break;
            }
            case SearchMessage::Tag::progress:
            case SearchMessage::Tag::ocr_page:
                // The message serves only as a signal to redraw; the figures come from the
                // session's own running state.
                if (progress) show_progress(session.progress());
                break;
            // Nothing to do yet: the totals are read from session.progress() after the loop.
            case SearchMessage::Tag::done: break;
        }
    }
    // Erases the last progress line so that the table's count, the statistics or the shell prompt
    // does not start behind it.
    if (progress && searching_files) std::fprintf(stderr, "\r\033[K");
    const SearchProgress& p = session.progress();
    // done may be absent when the session stopped without a final report; no failed files are
    // counted then.
    const long long failed_files = p.done ? p.done->failed_files : 0;
    // Without this, the lines below would use an empty optional.
    if (!out) out.emplace(opt.output);  // no collected item: the walk itself failed
    if (opt.table) out->write(table_count_line(p.rows));
    out->flush();
    if (opt.cache_stats) show_cache_stats(session.text_cache().get());

    // Trouble outranks success: 12 rows with one unreadable file give 2, not 0, so a script can
    // tell that the result may be incomplete.
    if (failed_files > 0 || unlistable) return EXIT_TROUBLE;
    return p.rows > 0 ? EXIT_FOUND : EXIT_NONE;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // Readers take and give back blocks of a few hundred kilobytes per file
    // (an archive's parts, a parsed document). By default such blocks are
    // mapped fresh from the system each time, and every page of them is
    // faulted in again: keep them in the heap for the next file instead.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // Blocks below 32 MiB now come from the heap, and up to 128 MiB of free memory at its top
    // stays with the process. The second limit matters as much as the first: with a low one, freed
    // blocks would go back to the system between files.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
#ifdef _WIN32
    // The bytes as written: the CSV ends its records with "\r\n" itself, and
    // a table line ends with "\n" as on Linux; no translation by the C runtime.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    // Has to come before the first output. It frees std::cout from the C streams' buffering, which
    // speeds up many small writes, at the price that the order between the two kinds of stream
    // rests on explicit flushes.
    std::ios::sync_with_stdio(false);
    Options opt;
    // A status comes back for --help and --version (0) as well as for bad arguments (2); the
    // search starts only when there is none.
    if (auto status = parse(utf8_arguments(argc, argv), opt)) return *status;
    // OutputError is caught first because it is itself a std::exception and the general handler
    // would otherwise take it. Both handlers fall through to status 2.
    try {
        return run(opt);
    } catch (const OutputError& e) {
        std::cerr << "lumerith-search: cannot write the results: " << escape_controls(e.what()) << "\n";
    } catch (const std::exception& e) {
        std::cerr << "lumerith-search: " << escape_controls(e.what()) << "\n";
    }
    return EXIT_TROUBLE;
}
