// What the fuzz harnesses share: feeding bytes to readers that take a path,
// catching what a reader writes on the error stream, and checking the promises
// that every reader makes about its units, records and failure lines.
//
// A broken promise prints what was expected and aborts, so libFuzzer keeps the
// input as a crash like any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "search/match.h"
#include "search/matcher.h"

namespace lumerith::fuzz {

[[noreturn]] void broken_promise(std::string_view what, std::string_view detail = {});

#define FUZZ_CHECK(cond, detail)                                      \
    do {                                                              \
        if (!(cond)) ::lumerith::fuzz::broken_promise(#cond, detail); \
    } while (0)

// The fuzz input as a file: the bytes live in a memory file (memfd_create),
// reached through a link "input<ext>" in a private temporary folder, so that
// readers which choose by extension see the extension they expect. No byte
// touches a disk; the folder goes when the process ends normally.
class InputFile {
public:
    explicit InputFile(std::string_view extension);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Replaces the file's content.
    void write(const std::uint8_t* data, std::size_t size);
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string dir_;
    std::string path_;
};

// Everything written through the C stream `stderr` while `f` runs (the one
// place failures are reported writes there). Sanitizer and libFuzzer reports
// go to the file descriptor directly and are not caught.
std::string capture_stderr(const std::function<void()>& f);

// A failure line on the error stream: exactly one line, "Error in ...", naming
// `path` exactly once right before what is wrong, which begins with one of the
// plain reasons. With a path (a fuzz input, always readable), "cannot be read"
// means the reader met an exception it did not expect. Empty text passes.
void check_failure_line(std::string_view err, std::string_view path);

// Does `message` (the part after "Error in {operation}: ") begin with one of
// the plain reasons: "the file is damaged", "... is encrypted", "... is not
// supported", "... is too large to search", "... cannot be read"?
bool is_plain_reason(std::string_view message);

// One unit as a reader gave it, copied.
struct Unit {
    std::string label;
    std::string text;
    std::vector<std::string> extra;
};

// A sink that keeps every unit and checks that the text is valid UTF-8.
class UnitCollector final : public UnitSink {
public:
    bool on_unit(const TextUnit& unit) override;
    void on_failure(const FileFailure& failure) noexcept override;
    std::vector<Unit> units;
    bool failed = false;
    std::string line;  // the failure's line on the error stream, unless a quiet one
};

// Up to `max` keywords for the checks: pieces of the units' texts (first
// pieces between white space, cut to 1 to 3 characters) plus fixed ones.
std::vector<std::string> keywords_from(const std::vector<Unit>& units, std::size_t seed);

// How a reader labels its records.
using LabelCheck = bool (*)(std::string_view label);

// The promises of one result for one keyword: counts at least 1, the total
// their sum, labels of the reader's form, previews of at most 50 characters
// plus the keyword's length that hold the keyword (or are empty, where a
// record may count only texts that are never previewed).
void check_result(const SearchResult& r, std::string_view keyword, LabelCheck label_ok, bool preview_may_be_empty);

// A reader run over one input as the search runs it.
struct ReaderCase {
    std::string_view extension;  // ".docx"
    UnitReader reader;
    LabelCheck label_ok;
    bool preview_may_be_empty = false;  // PDF: annotations count, never previewed
    bool may_throw = false;             // PDF: a page that cannot be read costs the file by throwing
    // Further promises about the units in order.
    std::function<void(const std::vector<Unit>&, std::span<const std::uint8_t>)> check_units{};
};

// Reads the input with the reader (units and error line checked), then
// searches it for keywords drawn from its own text with search_file, one
// keyword at a time and all at once (AND and OR): each must give what plain
// substring counting over the reader's units gives, merged keyword after
// keyword for all at once.
void run_reader_case(const ReaderCase& c, InputFile& file, const std::uint8_t* data, std::size_t size);

// What a search for each keyword must give over these units, found without the
// one-pass matcher: one record per unit that holds the keyword, its count that
// of the text and the extra texts, its preview cut from the text alone.
std::vector<SearchResult> expected_results(const std::vector<Unit>& units, const std::vector<std::string>& keywords);

// Both lists of results agree keyword for keyword; the first difference is shown.
void check_same_results(const std::vector<SearchResult>& got, const std::vector<SearchResult>& want,
                        const std::vector<std::string>& keywords, std::string_view what);

// The one-pass scanner over `text` against std::string_view::find for each
// keyword: the leftmost start of any keyword, and each keyword's count and
// first occurrence, over the whole text and over the text cut in two at a
// point chosen by `seed` (the second piece repeating what an occurrence across
// the cut needs).
void check_scanner(std::string_view text, const std::vector<std::string>& keywords, std::size_t seed);

// Label forms.
bool is_decimal(std::string_view s);          // "1", "250": no sign, no leading zero
bool is_line_label(std::string_view label);   // 行{n}
bool is_page_label(std::string_view label);   // {n}
bool is_slide_label(std::string_view label);  // スライド{n}, スライド{n} ノート, コメント
bool is_docx_label(std::string_view label);   // 行{n}, コメント
bool is_cell_label(std::string_view label);   // {sheet}!{A1}, and the same + " コメント"

// "行12" -> 12, or 0 when the label is of another form.
long long number_after(std::string_view label, std::string_view prefix);

// The order of a Word document's units, whichever its format: paragraph
// numbers only grow; the comments come once, last.
void check_word_units(const std::vector<Unit>& units, std::span<const std::uint8_t> input);
// The order of a presentation's units, whichever its format: slides in order;
// a slide's notes after its shapes, once; the comments after the last slide.
void check_presentation_units(const std::vector<Unit>& units, std::span<const std::uint8_t> input);

// For custom mutators of ZIP packages: the entries of a package in memory,
// and a package written back from entries. Empty when the bytes are no archive.
using Entries = std::vector<std::pair<std::string, std::string>>;
bool unpack_zip(const std::uint8_t* data, std::size_t size, Entries& out);
std::string pack_zip(const Entries& entries, bool compress);

// A custom mutator for the Office harnesses: often a mutation of one part
// inside the package (written back with valid checksums, so the readers get
// past the container), otherwise of the raw bytes.
std::size_t mutate_package(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned int seed);

}  // namespace lumerith::fuzz
