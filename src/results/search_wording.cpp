/*
 * Puts together what a search tells the user: why it was refused, how far it is, how it ended, and
 * what went wrong with the cache, the index or OCR. The functions keep no state and build each
 * text from the values handed in. Progress comes in one shape for the window and one for a
 * terminal; both share the file counts and the OCR page part, but allow a file name a different
 * number of columns.
 */
#include "results/search_wording.h"

#include <vector>

#include "cache/pg_store.h"
#include "platform/paths.h"
#include "results/search_texts.h"
#include "text/escape.h"
#include "text/text.h"

namespace lumerith {

// The pointer is to a constant text, valid for the whole run. `none`, or a value outside the list,
// gives an empty text and not a null pointer.
const char* refusal_text(SearchRefusal refusal) {
    switch (refusal) {
        case SearchRefusal::no_keyword: return search_texts::MSG_NO_KEYWORD;
        case SearchRefusal::no_folder: return search_texts::MSG_NO_FOLDER;
        case SearchRefusal::already_running: return search_texts::MSG_ALREADY_RUNNING;
        case SearchRefusal::none: break;
    }
    return "";
}

namespace {
// "{done}/{total} ファイル", the part both progress texts share.
std::string files_of(long long done, long long total) {
    return std::to_string(done) + "/" + std::to_string(total) + search_texts::STATUS_PROGRESS_SUFFIX;
}

// Columns a character takes on a terminal, and about in the window's font:
// two for the wide East Asian ones, one for the rest.
int columns_of(char32_t cp) noexcept {
    // U+303F is left out as a narrow character amid a wide range, and the range from U+FF00 stops
    // at U+FF60, before the half-width katakana.
    const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF && cp != 0x303F) ||
                      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                      (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
    return wide ? 2 : 1;
}

// The file name of `path` as one line within `columns`: a longer one keeps
// its start and its end (the extension), with a mark where the middle was.
std::string shown_name(std::string_view path, int columns) {
    // Escaped before measuring, because the escapes take columns of their own.
    const std::string name = escape_controls(base_name(path));
    // Runs parallel to `widths`: entry i of both is the i-th character, so the name is cut between
    // characters and never inside a multi-byte one.
    std::vector<std::size_t> starts;  // of each character
    std::vector<int> widths;
    int total = 0;
    for (std::size_t pos = 0; pos < name.size();) {
        starts.push_back(pos);
        // next_code_point moves `pos` on to the next character; the loop has no other step.
        widths.push_back(columns_of(next_code_point(name, pos)));
        total += widths.back();
    }
    // A name that just fits stays whole. Past this line at least one character is dropped, since
    // start and end together get one column less than `columns`.
    if (total <= columns) return name;
    // The mark takes one column; the start gets the odd one.
    const int room = columns - 1;
    // Thirty ASCII characters in 20 columns: room is 19, the start takes 10, the end 9, and the
    // mark makes 20.
    int head_width = 0;
    std::size_t head = 0;
    while (head < widths.size() && head_width + widths[head] <= (room + 1) / 2) head_width += widths[head++];
    // The end may use whatever the start left over. Twelve wide characters and .txt in 20 columns:
    // the start takes 5 wide ones (10 columns), the end .txt and 2 wide ones (8), as a third would
    // need 10 where 9 are left. Stopping at `head` keeps the two parts from overlapping.
    int tail_width = 0;
    std::size_t tail = widths.size();
    while (tail > head && tail_width + widths[tail - 1] <= room - head_width) tail_width += widths[--tail];
    // An index one past the last character stands for the end of the name, so a tail that got no
    // character comes out empty.
    const auto byte_of = [&](std::size_t i) { return i < starts.size() ? starts[i] : name.size(); };
    return name.substr(0, byte_of(head)) + search_texts::NAME_CUT + name.substr(byte_of(tail));
}

// "{page}/{pages} ページ: {file name}".
std::string ocr_page_of(const OcrPageProgress& page, int name_columns) {
    return std::to_string(page.page) + "/" + std::to_string(page.pages) + search_texts::STATUS_OCR_PAGES +
           shown_name(page.path, name_columns);
}

// The window's line has room for a long name; a terminal's line must stay
// short, since the next one overwrites it only while it has not wrapped.
constexpr int WINDOW_NAME_COLUMNS = 60;
constexpr int TERMINAL_NAME_COLUMNS = 20;
}  // namespace

std::string progress_status_text(const FileProgress& progress) {
    return search_texts::STATUS_PROGRESS_PREFIX + files_of(progress.files_done, progress.total_files);
}

std::string progress_line_text(const SearchProgress& progress) {
    // For example "12/340 ファイル  ヒット 3 ファイル", without the prefix that the window's texts begin
    // with.
    std::string line = files_of(progress.files_done, progress.total_files) + search_texts::PROGRESS_HITS +
                       std::to_string(progress.files_matched) + search_texts::STATUS_PROGRESS_SUFFIX;
    // With no page being read, the line ends after the hit count.
    if (progress.ocr_page) line += search_texts::PROGRESS_OCR + ocr_page_of(*progress.ocr_page, TERMINAL_NAME_COLUMNS);
    return line;
}

std::string ocr_page_status_text(const SearchProgress& progress) {
    // Begins as progress_status_text does, so without a page both give the same text for the same
    // counts.
    std::string status = search_texts::STATUS_PROGRESS_PREFIX + files_of(progress.files_done, progress.total_files);
    if (progress.ocr_page)
        status += search_texts::STATUS_OCR_OPEN + ocr_page_of(*progress.ocr_page, WINDOW_NAME_COLUMNS) +
                  search_texts::STATUS_OCR_CLOSE;
    return status;
}

std::string done_status_text(const SearchDone& done) {
    // Both endings share this middle; a cancelled search adds its words on either side, as in
    // "検索中止: 340 ファイル中 12 ファイルにヒット（中断時点）".
    const std::string counts = std::to_string(done.total_files) + search_texts::STATUS_FILES_OF +
                               std::to_string(done.matched_files) + search_texts::STATUS_FILES_HIT;
    if (done.cancelled) return search_texts::STATUS_CANCELLED_1 + counts + search_texts::STATUS_CANCELLED_TAIL;
    return search_texts::STATUS_DONE_1 + counts;
}

std::string done_box_title(const SearchDone& done) {
    return done.cancelled ? search_texts::TITLE_SEARCH_CANCELLED : search_texts::TITLE_SEARCH_DONE;
}

std::string done_box_text(const SearchDone& done, long long rows) {
    // The row count is a separate argument because the totals in `done` count files, and one file
    // can give several rows.
    return (done.cancelled ? search_texts::MSG_CANCELLED_PREFIX : search_texts::MSG_DONE_PREFIX) +
           std::to_string(rows) + search_texts::MSG_ROWS_SUFFIX;
}

std::string store_trouble_line(const StoreTrouble& t) {
    // A std::string and not a literal, so that + can join it to the literals below.
    const std::string cache_off = "the text cache is off for this search: ";
    // The server's answers may run over several lines: the line keeps the first.
    auto index_off = [](const std::string& why) {
        // An empty reason gets words of its own, so the line never breaks off after the colon.
        const std::string line = first_line(why);
        return "shared index off, searching without it: " + (line.empty() ? std::string("no reason given") : line);
    };
    // Which fields matter depends on the kind: `detail` is an error text for some and a table
    // version for two, while `other` is read just for a cache file moved aside or not removed.
    switch (t.kind) {
        case StoreTroubleKind::cache_lock_timeout:
            return cache_off + "cannot open " + t.file + ": another search holds its lock too long";
        case StoreTroubleKind::cache_open_failed: return cache_off + "cannot open " + t.file + ": " + t.detail;
        case StoreTroubleKind::cache_read_failed: return cache_off + "cannot read " + t.file + ": " + t.detail;
        case StoreTroubleKind::cache_write_failed: return cache_off + "cannot write " + t.file + ": " + t.detail;
        // This case and the next two leave out the cache_off start: they tell of a cache begun
        // afresh or not cleared, not of one switched off.
        case StoreTroubleKind::cache_moved_aside:
            return "the text cache " + t.file + " was damaged: moved aside to " + t.other + " and started afresh";
        case StoreTroubleKind::cache_remove_failed:
            return "the text cache could not be cleared: cannot remove " + t.other + ": " + t.detail;
        case StoreTroubleKind::cache_not_emptied:
            return "the text cache could not be cleared: its entries could not be deleted";
        case StoreTroubleKind::ocr_data_missing:
            return "OCR off, searching without it: the language data " + t.file + " is missing";
        case StoreTroubleKind::ocr_engine_failed: return "OCR off, searching without it: " + t.detail;
        case StoreTroubleKind::index_failed: return index_off(t.detail);
        case StoreTroubleKind::index_out_of_memory: return index_off("out of memory");
        case StoreTroubleKind::index_newer_tables:
            // Names both versions, the server's from `detail` and this program's own, so that the
            // reader can see which side is behind.
            return index_off("the server's tables are of version " + t.detail + ", newer than this program knows (" +
                             std::to_string(PG_SCHEMA_VERSION) + ")");
        case StoreTroubleKind::index_unknown_tables:
            return index_off("the server's tables are of an unknown version (" + t.detail + ")");
        case StoreTroubleKind::index_not_allowed:
            return index_off("the server has no index yet, and this role may not make one");
        case StoreTroubleKind::index_timeout: return index_off("the server did not answer in time");
        case StoreTroubleKind::index_no_answer: return index_off("the server sent no answer");
    }
    // Each listed kind has returned by now; a value outside the list gives an empty line.
    return {};
}

std::string store_trouble_line(const std::optional<StoreTrouble>& trouble) {
    // No trouble gives an empty string, so a caller can test the result for emptiness before
    // printing it.
    return trouble ? store_trouble_line(*trouble) : std::string();
}

}  // namespace lumerith
