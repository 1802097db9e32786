/*
 * Drives a file reader and the keyword search over one fuzz input and aborts on the first
 * disagreement. The input bytes go into a memory-backed file, a reader streams its units into a
 * collector, and those units become the reference: the text cache's replay, the one-pass scanner
 * and search_file must all agree with plain counting over them. Keywords are drawn from the same
 * units, so searches tend to have something to find. The later functions check label forms and
 * unit order, and rebuild ZIP packages for mutation. Error output is caught by swapping the
 * process-wide stderr, so captures must not overlap between threads.
 */
#include "fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <random>

#include "cache/encoding.h"
#include "cache/text_cache.h"
#include "formats/formats.h"
#include "formats/readers.h"
#include "formats/unreadable.h"
#include "results/failure_line.h"
#include "search/keyword_scan.h"
#include "search/search.h"
#include "support/per_keyword.h"
#include "text/escape.h"
#include "text/text.h"

// Provided by libFuzzer: it mutates the buffer in place and returns the new size, which is at most
// max_size.
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace lumerith::fuzz {

// The views need not end in a NUL, so each is printed with an explicit length.
void broken_promise(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "\n==== broken promise: %.*s\n%.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(detail.size()), detail.data());
    // abort need not flush stdio buffers, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

// ---- input as a file ----

InputFile::InputFile(std::string_view extension) {
    fd_ = ::memfd_create("fuzz-input", MFD_CLOEXEC);
    if (fd_ < 0) broken_promise("memfd_create works", std::strerror(errno));
    const char* tmp = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp. mkdtemp overwrites the six X characters
    // in place, which is why the template is a writable string and dir_ is copied from it only
    // afterwards.
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-input-XXXXXX";
    if (!::mkdtemp(tmpl.data())) broken_promise("mkdtemp works", std::strerror(errno));
    dir_ = tmpl;
    path_ = dir_ + "/input" + std::string(extension);
    // The link resolves through this process's own descriptor table, so the path works only while
    // fd_ is open and only inside this process.
    const std::string target = "/proc/self/fd/" + std::to_string(fd_);
    if (::symlink(target.c_str(), path_.c_str()) != 0) broken_promise("symlink works", std::strerror(errno));
}

// The link has to go before the folder, because rmdir removes only an empty directory.
InputFile::~InputFile() {
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
    ::close(fd_);
}

// The same file is reused for successive inputs. Pointer and size are taken as they come; a size
// of 0 leaves an empty file, since the loop is not entered.
void InputFile::write(const std::uint8_t* data, std::size_t size) {
    // Without cutting to zero first, a shorter input would keep the tail of the longer one before
    // it.
    if (::ftruncate(fd_, 0) != 0) broken_promise("ftruncate works", std::strerror(errno));
    std::size_t done = 0;
    while (done < size) {
        // pwrite may store fewer bytes than asked, so the loop resumes at `done`. The explicit
        // offset makes the descriptor's own position irrelevant.
        const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) broken_promise("pwrite works", std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
}

// ---- the error stream ----

std::string capture_stderr(const std::function<void()>& f) {
    char* buf = nullptr;
    std::size_t len = 0;
    FILE* mem = ::open_memstream(&buf, &len);
    if (!mem) broken_promise("open_memstream works");
    // glibc's stderr is an ordinary variable that may be set (the C library's
    // manual says so); sanitizer reports write to the descriptor and still show.
    FILE* const saved = stderr;
    stderr = mem;
    // The exception is parked here so that stderr is restored and the buffer freed on both ways
    // out.
    std::exception_ptr thrown;
    try {
        f();
    } catch (...) {
        thrown = std::current_exception();
    }
    stderr = saved;
    // open_memstream brings `buf` and `len` up to date on a flush or close, so they may be read
    // only after this. The buffer then belongs to the caller and needs free.
    std::fclose(mem);
    std::string out(buf, len);
    std::free(buf);
    if (thrown) std::rethrow_exception(thrown);
    return out;
}

namespace {
// Counts without overlap: "aa" occurs once in "aaa". `part` must not be empty, because the search
// moves on by its length and would otherwise never advance.
std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}
}  // namespace

// A lead has to be the whole message or be followed by one of three continuations. "the file is
// damaged: bad tag" passes, while "the file is damaged badly" does not.
bool is_plain_reason(std::string_view message) {
    static constexpr std::string_view LEADS[] = {"the file is damaged", "the file is encrypted",
                                                 "the file is not supported", "the file is too large to search",
                                                 "the file cannot be read"};
    for (std::string_view lead : LEADS) {
        if (message == lead) return true;
        // Details quote the document (tag names, cell references) and may hold anything.
        if (message.starts_with(lead) && message.substr(lead.size()).starts_with(": ")) return true;
        if (message.starts_with(lead) && message.substr(lead.size()).starts_with(" or is not a ")) return true;
        if (message.starts_with(lead) && message.substr(lead.size()).starts_with(" with a method")) return true;
    }
    return false;
}

void check_failure_line(std::string_view err, std::string_view path) {
    if (err.empty()) return;
    const std::string shown(err);
    FUZZ_CHECK(err.ends_with('\n'), shown);
    // Together with the check before it, this proves that the only newline is the last character.
    FUZZ_CHECK(occurrences(err, "\n") == 1, shown);
    FUZZ_CHECK(err.starts_with("Error in "), shown);
    std::string_view message = err.substr(0, err.size() - 1);
    if (!path.empty()) {
        // The operation ends with the path; what is wrong follows it. The
        // detail quotes the document, which may hold the path too (the fuzzer
        // learns it from comparisons).
        FUZZ_CHECK(occurrences(err, path) >= 1, shown);
        // Measured from the first occurrence of the path, the one in the operation, so a second
        // one inside the detail does no harm.
        const std::size_t at = err.find(path) + path.size();
        FUZZ_CHECK(err.substr(at).starts_with(": "), shown);
        // Drops the ": " in front and the newline at the end, three characters in all. If 20
        // characters follow the path, the message is the 17 in between.
        message = err.substr(at + 2, err.size() - at - 3);
        // The input is always there and readable: a reader that says otherwise
        // met an exception it did not expect (an internal error's own text).
        FUZZ_CHECK(!message.starts_with("the file cannot be read"), shown);
    } else {
        // With no path to anchor on, the first ": " is taken as the end of the operation.
        const std::size_t colon = message.find(": ");
        FUZZ_CHECK(colon != std::string_view::npos, shown);
        message.remove_prefix(colon + 2);
    }
    FUZZ_CHECK(is_plain_reason(message), shown);
    // A detail is cut short; escaping may still make it four times longer.
    FUZZ_CHECK(message.size() <= 1200, shown);
}

// ---- units and records ----

bool UnitCollector::on_unit(const TextUnit& unit) {
    if (is_pause(unit)) {
        FUZZ_CHECK(unit.text.empty() && unit.extra.empty(), "a pause holds no text");
        return true;
    }
    FUZZ_CHECK(is_valid_utf8(unit.label), std::string(unit.label));
    FUZZ_CHECK(!unit.label.empty(), "");
    FUZZ_CHECK(is_valid_utf8(unit.text), std::string(unit.label));
    Unit u{std::string(unit.label), std::string(unit.text), {}};
    for (const std::string& e : unit.extra) {
        FUZZ_CHECK(is_valid_utf8(e), u.label);
        u.extra.push_back(e);
    }
    units.push_back(std::move(u));
    return true;
}

// `failed` is set for quiet failures too, while `line` then stays empty. The newline is added so
// that the text has the form check_failure_line expects.
void UnitCollector::on_failure(const FileFailure& failure) noexcept {
    failed = true;
    if (!failure.quiet) line = failure_line(failure) + "\n";
}

// Deterministic for the same units and seed, so a saved input draws the same keywords again.
// Duplicates are possible and are kept. The two fixed keywords guarantee a non-empty list even
// when there are no units.
std::vector<std::string> keywords_from(const std::vector<Unit>& units, std::size_t seed) {
    std::vector<std::string> keywords;
    // Picks one piece between white space and keeps its first 1 to 3 characters. With piece_seed
    // 14 and five pieces it takes piece 4 (14 % 5) and 3 characters (1 + 14 % 3). A text of white
    // space alone adds nothing.
    auto take = [&](const Unit& u, std::size_t piece_seed) {
        const std::vector<std::string> pieces = split_ws(u.text);
        if (pieces.empty()) return;
        const std::string& piece = pieces[piece_seed % pieces.size()];
        const std::size_t chars = 1 + piece_seed % 3;
        // The cut is made at a character boundary, so a multi-byte character is never split.
        keywords.push_back(piece.substr(0, byte_offset_of(piece, chars)));
    };
    for (const Unit& u : units) {
        if (!split_ws(u.text).empty()) {
            take(u, 0);
            break;
        }
    }
    // The divisions by 7, and by 3 and 11 below, keep the choice of unit, piece and position from
    // all following the same remainder.
    if (!units.empty()) take(units[seed % units.size()], seed / 7);
    // A longer keyword, whose probe bytes lie further in.
    if (!units.empty()) {
        const std::string& text = units[(seed / 3) % units.size()].text;
        // The + 1 allows a start at the very end of the text and keeps the modulus from being zero
        // for an empty one.
        const std::size_t at = byte_offset_of(text, (seed / 11) % (code_point_count(text) + 1));
        const std::string_view rest = std::string_view(text).substr(at);
        // Takes 4 to 12 characters, fewer if the text ends sooner. The piece is used only if it
        // holds no white space, which the check below tests by splitting it and comparing the
        // single part with the whole.
        const std::string piece(rest.substr(0, byte_offset_of(rest, 4 + seed % 9)));
        if (!piece.empty() && split_ws(piece).size() == 1 && split_ws(piece).front() == piece)
            keywords.push_back(piece);
    }
    keywords.emplace_back("a");
    keywords.emplace_back("検索");
    return keywords;
}

void check_result(const SearchResult& r, std::string_view keyword, LabelCheck label_ok, bool preview_may_be_empty) {
    long long sum = 0;
    // Measured in characters rather than bytes, matching the count taken of each preview below.
    const std::size_t max_preview = 2 * PREVIEW_RADIUS + code_point_count(keyword);
    for (const MatchRecord& m : r.records) {
        const std::string shown = m.location + " | " + std::to_string(m.count) + " | " + m.preview;
        FUZZ_CHECK(m.count >= 1, shown);
        FUZZ_CHECK(label_ok(m.location), shown);
        FUZZ_CHECK(is_valid_utf8(m.preview), shown);
        FUZZ_CHECK(code_point_count(m.preview) <= max_preview, shown);
        // Only an empty preview is excused, and only for readers that allow it. A preview with
        // text in it must still hold the keyword.
        if (!(preview_may_be_empty && m.preview.empty()))
            FUZZ_CHECK(m.preview.find(keyword) != std::string::npos, shown);
        sum += m.count;
    }
    FUZZ_CHECK(r.total == sum, std::to_string(r.total) + " vs " + std::to_string(sum));
}

namespace {
// A search's outcome: its result, or the message of the failure it let through.
struct Outcome {
    SearchResult result;
    bool threw = false;
    std::string message;
    std::string err;
};

// `f` gives the file's FileOutcome; the engine writes nothing itself, and a
// failure it hands up becomes its line.
template <class F>
Outcome run_search(F&& f) {
    Outcome o;
    const std::string written = capture_stderr([&] {
        try {
            FileOutcome found = f();
            o.result = {found.records.take_all(), found.total};
            if (found.failure && !found.failure->quiet) o.err = failure_line(*found.failure) + "\n";
        } catch (const std::exception& e) {
            o.threw = true;
            o.message = e.what();
        }
    });
    // Anything printed during the search fails here, whether the search succeeded or threw.
    FUZZ_CHECK(written.empty(), written);
    return o;
}

std::string describe(const SearchResult& r) {
    std::string s = "total " + std::to_string(r.total) + "\n";
    for (const MatchRecord& m : r.records)
        s += "  " + m.location + " | " + std::to_string(m.count) + " | " + m.preview + "\n";
    return s;
}
}  // namespace

namespace {

// The four-iterator form of std::equal also compares lengths, so a missing or additional unit at
// the end counts as a difference.
bool same_units(const std::vector<Unit>& a, const std::vector<Unit>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Unit& x, const Unit& y) {
        return x.label == y.label && x.text == y.text && x.extra == y.extra;
    });
}

// The text cache: what a recording sink keeps of a reading, stored as bytes
// and replayed, gives the units, the failure line and the thrown failure of
// the reading itself.
void check_replay(const ReaderCase& c, const std::string& path, const std::vector<Unit>& read, const std::string& err,
                  bool threw, const std::string& thrown) {
    UnitCollector behind;
    RecordingSink recording(behind);
    try {
        c.reader(path, recording, {});
    } catch (const UnreadableFile& e) {
        // A failure in plain words is recorded as the file's outcome, so the replay is expected to
        // throw it again with the same message.
        recording.failed_whole(FileFailure{path, e.kind, e.what(), "search", false});
    } catch (const std::exception&) {
        return;  // not in plain words: never kept
    }
    // This also holds after a thrown failure: the units given before the throw must match those of
    // the first reading.
    FUZZ_CHECK(same_units(behind.units, read), "the recording sink passes every unit on");
    if (!recording.keepable()) return;
    const std::optional<StoredFile> stored = decode_stored_file(encode_stored_file(recording.file()));
    FUZZ_CHECK(stored && *stored == recording.file(), "an entry's bytes give the entry back");
    UnitCollector replayed;
    bool replay_threw = false;
    try {
        const std::optional<std::string> bytes = recording.bytes();
        FUZZ_CHECK(bytes && replay_entry(*bytes, path, replayed), "an entry's bytes check out");
    } catch (const UnreadableFile& e) {
        replay_threw = true;
        FUZZ_CHECK(e.what() == thrown, std::string(e.what()) + " vs " + thrown);
    }
    FUZZ_CHECK(replay_threw == threw, thrown);
    // Once a failure was thrown, its message is the result, so units and line are compared only
    // for readings that ended normally.
    if (threw) return;
    FUZZ_CHECK(same_units(replayed.units, read), "replayed units equal read units");
    FUZZ_CHECK(replayed.line == err, replayed.line + " vs " + err);
}

}  // namespace

// Runs in two stages. The first reading fixes the reference (units, error line, thrown message);
// each later search must then end the same way and, if it did not throw, give the same records.
void run_reader_case(const ReaderCase& c, InputFile& file, const std::uint8_t* data, std::size_t size) {
    file.write(data, size);
    const std::string& path = file.path();

    // 1. The units, as a reader streams them.
    UnitCollector units;
    bool threw = false;
    std::string thrown;
    const std::string written = capture_stderr([&] {
        try {
            c.reader(path, units, {});
        } catch (const std::exception& e) {
            // An exception is accepted only from a reader that declares it may throw.
            FUZZ_CHECK(c.may_throw, e.what());
            threw = true;
            thrown = e.what();
        }
    });
    FUZZ_CHECK(written.empty(), written);
    const std::string& err = units.line;
    check_failure_line(err, path);
    // A reader reports a failure by line or by exception, not both. The message is escaped below
    // because a raw newline in it would break the one-line rule.
    if (threw) {
        // The worker reports what a reader lets through, as one line of its own.
        FUZZ_CHECK(err.empty(), err);
        check_failure_line("Error in search of " + path + ": " + escape_controls(thrown) + "\n", path);
    }
    for (const Unit& u : units.units) FUZZ_CHECK(c.label_ok(u.label), u.label);
    // After a throw the units may stop anywhere, so promises about the whole sequence are not
    // tested.
    if (c.check_units && !threw) c.check_units(units.units, std::span<const std::uint8_t>(data, size));
    check_replay(c, path, units.units, err, threw, thrown);

    // 2. One search per keyword, and one pass for all keywords combined,
    // against plain counting over the units.
    const std::vector<std::string> keywords = keywords_from(units.units, size);
    for (std::size_t i = 0; i < units.units.size(); ++i) {
        const Unit& u = units.units[i];
        // Adding the unit's index to the seed moves the cut from unit to unit, so one input tries
        // several cut positions.
        check_scanner(u.text, keywords, size + i);
        for (const std::string& e : u.extra) check_scanner(e, keywords, size + i);
    }
    const std::vector<SearchResult> expected = expected_results(units.units, keywords);
    // Compares only how a search ended: the same line, the same decision to throw and the same
    // message. Records are compared separately, as a search that threw has none to show.
    const auto same_ending = [&](const Outcome& o) {
        FUZZ_CHECK(o.err == err, o.err + " vs " + err);
        FUZZ_CHECK(o.threw == threw, o.message);
        if (threw) FUZZ_CHECK(o.message == thrown, o.message + " vs " + thrown);
    };
    for (std::size_t k = 0; k < keywords.size(); ++k) {
        const Outcome single =
            run_search([&] { return search_file(path, std::span<const std::string>(&keywords[k], 1)); });
        same_ending(single);
        if (single.threw) continue;
        FUZZ_CHECK(single.result == expected[k], "keyword " + keywords[k] + "\nalone:\n" + describe(single.result) +
                                                     "counted:\n" + describe(expected[k]));
        check_result(single.result, keywords[k], c.label_ok, c.preview_may_be_empty);
    }
    for (const bool and_mode : {true, false}) {
        const CombineRule rule{true, and_mode};
        const Outcome multi = run_search([&] { return search_file(path, keywords, {.rule = rule}); });
        same_ending(multi);
        if (multi.threw) continue;
        // Both modes are merged from the same per-keyword results, so a mismatch points at
        // combining or at the all-keywords pass rather than at the counting.
        const SearchResult merged = testing::merge_results(expected, rule);
        FUZZ_CHECK(multi.result == merged, std::string(and_mode ? "AND" : "OR") + "\ntogether:\n" +
                                               describe(multi.result) + "counted and merged:\n" + describe(merged));
    }
}

std::vector<SearchResult> expected_results(const std::vector<Unit>& units, const std::vector<std::string>& keywords) {
    std::vector<SearchResult> out(keywords.size());
    for (std::size_t k = 0; k < keywords.size(); ++k) {
        const std::string& keyword = keywords[k];
        for (const Unit& u : units) {
            // The text is counted apart from the extras because only the text can supply a
            // preview. With 2 hits in the text and 1 in an extra the record counts 3; with hits in
            // the extras alone the preview is empty.
            const long long in_text = count_occurrences(u.text, keyword);
            long long count = in_text;
            for (const std::string& e : u.extra) count += count_occurrences(e, keyword);
            if (count == 0) continue;
            out[k].records.push_back({u.label, count, in_text > 0 ? make_preview(u.text, keyword) : std::string()});
            out[k].total += count;
        }
    }
    return out;
}

void check_same_results(const std::vector<SearchResult>& got, const std::vector<SearchResult>& want,
                        const std::vector<std::string>& keywords, std::string_view what) {
    FUZZ_CHECK(got.size() == want.size(), std::string(what));
    for (std::size_t k = 0; k < got.size(); ++k)
        FUZZ_CHECK(got[k] == want[k], std::string(what) + "\nkeyword " + keywords[k] + "\ngot:\n" + describe(got[k]) +
                                          "expected:\n" + describe(want[k]));
}

// Runs the scanner over the whole text and over two pieces. Both must equal the result of plain
// searching, so a fault at a piece boundary shows even when the whole scan is right.
void check_scanner(std::string_view text, const std::vector<std::string>& keywords, std::size_t seed) {
    const KeywordScanner scanner(keywords);
    std::size_t leftmost = std::string_view::npos;
    // npos is the largest size_t, so taking the minimum ignores keywords that are absent and
    // leaves npos when none occurs.
    for (const std::string& k : keywords) leftmost = std::min(leftmost, text.find(k));
    FUZZ_CHECK(scanner.find_first(text) == leftmost, "find_first, " + std::to_string(leftmost));

    const std::size_t n = keywords.size();
    std::vector<KeywordTally> whole(n);
    scanner.tally(text, 0, 0, whole);
    // Cut in two: the second piece starts early enough to hold any occurrence
    // that ends past the cut, and counts only those.
    const std::size_t cut = text.empty() ? 0 : seed % (text.size() + 1);
    // For a 20-byte text, seed 33 and a longest keyword of 5 bytes, the cut is 33 % 21 = 12 and
    // the second piece starts at 7. A hit ending past 12 starts at 8 or later, so it lies wholly
    // in that piece.
    const std::size_t from = cut > scanner.max_length() ? cut - scanner.max_length() : 0;
    std::vector<KeywordTally> pieces(n);
    scanner.tally(text.substr(0, cut), 0, 0, pieces);
    // Adds to the same tallies as the first piece. `from` shifts positions back to those of the
    // whole text, and `cut` keeps hits that already ended in the first piece from counting twice.
    scanner.tally(text.substr(from), from, cut, pieces);
    for (std::size_t k = 0; k < n; ++k) {
        const std::string& keyword = keywords[k];
        const long long count = count_occurrences(text, keyword);
        const std::size_t first = text.find(keyword);
        const std::uint64_t want_first = first == std::string_view::npos ? UINT64_MAX : first;
        const std::string shown = "keyword " + keyword + ": " + std::to_string(count) + " from " +
                                  std::to_string(first) + ", cut at " + std::to_string(cut);
        FUZZ_CHECK(whole[k].count == count && whole[k].first == want_first, shown);
        FUZZ_CHECK(pieces[k].count == count && pieces[k].first == want_first, shown);
    }
}

// ---- label forms ----

bool is_decimal(std::string_view s) {
    // Eighteen digits always fit in a long long, so the conversion in number_after cannot
    // overflow.
    if (s.empty() || s.size() > 18 || s[0] == '0') return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

// Zero can stand for "another form" because is_decimal refuses a leading zero, so a real number is
// at least 1.
long long number_after(std::string_view label, std::string_view prefix) {
    if (!label.starts_with(prefix)) return 0;
    const std::string_view digits = label.substr(prefix.size());
    if (!is_decimal(digits)) return 0;
    return std::stoll(std::string(digits));
}

bool is_line_label(std::string_view label) { return number_after(label, "行") > 0; }
bool is_page_label(std::string_view label) { return is_decimal(label); }

bool is_slide_label(std::string_view label) {
    if (label == "コメント") return true;
    // Only one suffix is removed, and what remains must still be a full slide label.
    if (label.ends_with(" ノート")) label.remove_suffix(std::string_view(" ノート").size());
    return number_after(label, "スライド") > 0;
}

bool is_docx_label(std::string_view label) { return label == "コメント" || is_line_label(label); }

bool is_cell_label(std::string_view label) {
    if (label.ends_with(" コメント")) label.remove_suffix(std::string_view(" コメント").size());
    // The last '!' is used because what comes before it, the sheet's name, may hold one as well.
    const std::size_t bang = label.rfind('!');
    if (bang == std::string_view::npos) return false;
    const std::string_view ref = label.substr(bang + 1);
    std::size_t i = 0;
    // Reads the column letters as a number in base 26 with A = 1. XFD gives (24 * 26 + 6) * 26 + 4
    // = 16384, the last column allowed. A fourth letter is left for the row part, which then fails
    // as a number.
    long col = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 3) col = col * 26 + (ref[i++] - 'A' + 1);
    if (i == 0 || col > 16384) return false;
    const std::string_view row = ref.substr(i);
    return is_decimal(row) && row.size() <= 7 && std::stol(std::string(row)) <= 1048576;
}

// ---- packages in memory ----

bool unpack_zip(const std::uint8_t* data, std::size_t size, Entries& out) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves ownership of `data` with the caller, so it must stay valid until the archive is
    // discarded.
    zip_source_t* src = zip_source_buffer_create(data, size, 0, &error);
    zip_error_fini(&error);
    if (!src) return false;
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &error);
    if (!z) {
        // The archive takes over the source only when opening succeeds; after a failure it is
        // still ours to free.
        zip_source_free(src);
        return false;
    }
    bool ok = true;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    // Entries after the first 256 are silently left out, whereas an entry larger than 1 MiB makes
    // the whole call fail. Both bounds keep a single mutation cheap.
    for (zip_int64_t i = 0; ok && i < n && i < 256; ++i) {
        const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        zip_file_t* f = name ? zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0) : nullptr;
        if (!f) {
            ok = false;
            break;
        }
        std::string bytes;
        char buf[4096];
        for (;;) {
            const zip_int64_t got = zip_fread(f, buf, sizeof buf);
            if (got < 0) ok = false;
            if (got <= 0) break;
            bytes.append(buf, static_cast<std::size_t>(got));
            if (bytes.size() > (1u << 20)) {
                ok = false;
                break;
            }
        }
        zip_fclose(f);
        out.emplace_back(name, std::move(bytes));
    }
    // Closes without writing anything back and releases the source along with the archive.
    zip_discard(z);
    return ok && !out.empty();
}

// Builds the archive in a growing memory source, closes it to have it written, and reads the bytes
// back from that source. A failure to create or write the archive gives an empty string.
std::string pack_zip(const Entries& entries, bool compress) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!src) return {};
    // zip_close releases the archive's hold on the source. This second reference keeps the
    // finished bytes readable afterwards.
    zip_source_keep(src);
    zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!z) {
        zip_source_free(src);
        return {};
    }
    for (const auto& [name, bytes] : entries) {
        // The data is not copied here: libzip reads it during zip_close, so `entries` must stay
        // unchanged until then.
        zip_source_t* s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        // With the overwrite flag a repeated name replaces the earlier entry, so the last one
        // wins. On success the archive owns `s`; on failure it has to be freed here, and the entry
        // is skipped.
        const zip_int64_t index = s ? zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            if (s) zip_source_free(s);
            continue;
        }
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index), compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    std::string out;
    // A failed close leaves the archive open, so it still has to be discarded.
    if (zip_close(z) != 0) {
        zip_discard(z);
        zip_source_free(src);
        return {};
    }
    if (zip_source_open(src) == 0) {
        char buf[4096];
        for (;;) {
            const zip_int64_t got = zip_source_read(src, buf, sizeof buf);
            if (got <= 0) break;
            out.append(buf, static_cast<std::size_t>(got));
        }
        zip_source_close(src);
    }
    zip_source_free(src);
    return out;
}

// `data` is left untouched until the new package is known to fit, so each fallback mutates the
// original bytes.
std::size_t mutate_package(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned int seed) {
    std::minstd_rand rng(seed);
    Entries entries;
    // One call in four mutates the raw bytes even when they are a readable package, so the
    // container's own structure is exercised too.
    if (rng() % 4 == 0 || !unpack_zip(data, size, entries)) return LLVMFuzzerMutate(data, size, max_size);
    const std::size_t pick = rng() % entries.size();
    std::string& name = entries[pick].first;
    std::string& bytes = entries[pick].second;
    // Of ten equal choices, one removes an entry, one renames it and eight change its content.
    switch (rng() % 10) {
        case 0:  // a part goes missing
            // `name` and `bytes` must not be used after this, since erasing invalidates references
            // from that position on.
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(pick));
            break;
        case 1: {  // a part changes its name
            std::string n = name.empty() ? std::string("x") : name;
            const std::size_t used = n.size();
            // Offers the mutator 8 spare bytes to grow into; the next resize trims the name to the
            // length it returns.
            n.resize(n.size() + 8);
            n.resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(n.data()), used, n.size()));
            // The name is passed to libzip as a C string, so a NUL inside would cut it short. Such
            // a result, or an empty one, leaves the old name in place.
            if (!n.empty() && n.find('\0') == std::string::npos) name = n;
            break;
        }
        default: {  // a part's content changes
            // The mutator wants at least one byte to work on.
            if (bytes.empty()) bytes = " ";
            // A 100-byte part may grow to 456 bytes (2 * 100 + 256), never past max_size. An
            // unpacked part can already exceed max_size; it is then cut to fit, hence the minimum
            // for `used`.
            const std::size_t room = std::min<std::size_t>(bytes.size() * 2 + 256, max_size);
            const std::size_t used = std::min(bytes.size(), room);
            bytes.resize(room);
            bytes.resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(bytes.data()), used, room));
            break;
        }
    }
    const std::string packed = pack_zip(entries, rng() % 2 == 0);
    // An empty result means that packing failed or left nothing to store.
    if (packed.empty() || packed.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
    std::memcpy(data, packed.data(), packed.size());
    return packed.size();
}

// Starting from 0, each line number must exceed the one before: 1, 2, 5 passes, while 1, 2, 2
// fails. A label of another form reads as 0 and fails as well.
void check_word_units(const std::vector<Unit>& units, std::span<const std::uint8_t>) {
    long long last = 0;
    bool comments = false;
    for (const Unit& u : units) {
        // Tested before the label is looked at, so a second comments unit is refused too.
        FUZZ_CHECK(!comments, u.label + " after the comments");
        if (u.label == "コメント") {
            comments = true;
            continue;
        }
        const long long n = number_after(u.label, "行");
        FUZZ_CHECK(n > last, u.label);
        FUZZ_CHECK(!u.text.empty(), u.label);
        last = n;
    }
}

// Slide numbers may repeat, because one slide can give several units. スライド1, スライド1 ノート, スライド2
// passes; another スライド1 after its notes fails. Unlike in check_word_units, several comments units
// in a row are accepted.
void check_presentation_units(const std::vector<Unit>& units, std::span<const std::uint8_t>) {
    long long slide = 0;
    bool notes_given = false;
    bool comments = false;
    for (const Unit& u : units) {
        if (u.label == "コメント") {
            comments = true;
            continue;
        }
        FUZZ_CHECK(!comments, u.label + " after the comments");
        FUZZ_CHECK(!u.text.empty(), u.label);
        const bool notes = u.label.ends_with(" ノート");
        const long long n = number_after(
            notes ? u.label.substr(0, u.label.size() - std::string_view(" ノート").size()) : u.label, "スライド");
        FUZZ_CHECK(n >= slide, u.label);
        // A new slide clears the flag before it is tested, so notes close only their own slide.
        if (n > slide) notes_given = false;
        FUZZ_CHECK(!notes_given, u.label + " after the notes of its slide");
        notes_given = notes;
        slide = n;
    }
}

}  // namespace lumerith::fuzz
