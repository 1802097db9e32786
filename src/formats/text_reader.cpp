// Plain-text files: UTF-8 when the bytes are valid UTF-8, otherwise code page
// 932; one unit per line.
//
// The file streams through one buffer of fixed size, so memory stays the same
// whatever the file's size. A search's matcher given beside the sink is asked
// where the next hit lies: the lines before it are only counted, with a
// vectorised count of line ends, and only a line holding a hit gets its label
// and is handed over. A line longer than the buffer goes to the matcher in
// overlapping pieces. The bytes are checked as UTF-8 while they are searched;
// at the first invalid byte the matcher forgets what it got and the file is
// read again as cp932, decoded chunk by chunk. Without a matcher every line is
// handed over whole, and the encoding is settled before the first one.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "formats/detail/reader_checks.h"
#include "formats/detail/text_lines.h"
#include "formats/readers.h"
#include "formats/unreadable.h"
#include "platform/paths.h"
#include "platform/regular_file.h"
#include "platform/scratch_file.h"
#include "platform/thread_exit.h"
#include "text/text.h"

namespace lumerith {

namespace {

// Large enough that a read costs little next to searching it, small enough to
// stay in the processor's second-level cache while it is searched and counted.
constexpr std::size_t BLOCK_SIZE = 256 * 1024;

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// The system refused to open or read the file: reported as a quiet failure.
struct ReadFailure {};
// More bytes read than the budget allows (a file that grows while it is read).
struct BudgetSpent {};

class RawFile {
public:
    // At most `limit` bytes are read, as if the file ended there.
    RawFile(FilePtr file, std::uint64_t max_bytes_read, std::uint64_t limit = UINT64_MAX)
        : file_(std::move(file)), max_bytes_read_(max_bytes_read), limit_(limit) {
        // Unbuffered: every read of a block goes to the system directly.
        std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    }
    // Reads up to `cap` bytes; fewer only at the end of the file.
    std::size_t read(char* dst, std::size_t cap) {
        cap = static_cast<std::size_t>(std::min<std::uint64_t>(cap, limit_ - std::min(limit_, bytes_read_)));
        const std::size_t got = cap == 0 ? 0 : std::fread(dst, 1, cap, file_.get());
        if (got < cap && std::ferror(file_.get())) throw ReadFailure{};
        bytes_read_ += got;
        if (bytes_read_ > max_bytes_read_) throw BudgetSpent{};
        return got;
    }
    void rewind() {
        if (std::fseek(file_.get(), 0, SEEK_SET) != 0) throw ReadFailure{};
        std::clearerr(file_.get());
    }
    void seek(std::uint64_t offset) {
        if (seek_file(file_.get(), static_cast<long long>(offset)) != 0) throw ReadFailure{};
    }

private:
    FilePtr file_;
    const std::uint64_t max_bytes_read_;
    const std::uint64_t limit_;
    std::uint64_t bytes_read_ = 0;
};

// Where decoded text comes from: the file's bytes checked as UTF-8 (a byte-order
// mark at the start dropped), or decoded from cp932.
class Source {
public:
    // `at_start`: the bytes are the file's first, where a byte-order mark may be.
    Source(RawFile& file, bool cp932, bool at_start = true) : file_(file), cp932_(cp932), started_(!at_start) {}

    // Appends decoded text to buf[len, cap) and returns the new length; `eof`
    // turns true once the file is used up. Returns with `invalid` set, and
    // nothing appended past the valid text, at the first byte that is not UTF-8.
    std::size_t fill(char* buf, std::size_t len, std::size_t cap) {
        if (cp932_) return fill_cp932(buf, len, cap);
        const std::size_t carried = len;
        // Bytes of a sequence cut off by the last read come first again.
        std::memcpy(buf + len, cut_, cut_len_);
        len += cut_len_;
        const std::size_t got = eof_ ? 0 : file_.read(buf + len, cap - len);
        if (len + got < cap) eof_ = true;
        const std::size_t checked_from = len - cut_len_;
        len += got;
        cut_len_ = 0;
        std::string_view fresh(buf + checked_from, len - checked_from);
        const std::size_t valid = utf8_valid_prefix(fresh);
        if (valid < fresh.size()) {
            const std::string_view rest = fresh.substr(valid);
            if (!eof_ && utf8_cut_sequence(rest)) {
                std::memcpy(cut_, rest.data(), rest.size());
                cut_len_ = rest.size();
            } else {
                invalid_ = true;
            }
            len = checked_from + valid;
        }
        if (!started_) {
            started_ = true;
            if (std::string_view(buf + carried, len - carried).starts_with(BOM)) {
                std::memmove(buf + carried, buf + carried + BOM.size(), len - carried - BOM.size());
                len -= BOM.size();
            }
        }
        return len;
    }
    bool eof() const { return (eof_ && cut_len_ == 0 && raw_len_ == 0) || invalid_; }
    bool invalid() const { return invalid_; }

private:
    std::size_t fill_cp932(char* buf, std::size_t len, std::size_t cap) {
        // A byte may become three (half-width katakana), and the decoder may
        // write four bytes ahead: read a third of the room left after that.
        const std::size_t room = cap - len > 4 ? (cap - len - 4) / 3 : 0;
        if (!raw_) raw_ = std::make_unique_for_overwrite<char[]>(cap / 3 + 1);
        const std::size_t want = room > raw_len_ ? room - raw_len_ : 0;
        const std::size_t got = eof_ ? 0 : file_.read(raw_.get() + raw_len_, want);
        if (got < want) eof_ = true;
        const std::size_t have = raw_len_ + got;
        std::size_t written = 0;
        const std::size_t used = decode_cp932_to(std::string_view(raw_.get(), have), eof_, buf + len, written);
        raw_len_ = have - used;
        std::memmove(raw_.get(), raw_.get() + used, raw_len_);
        return len + written;
    }

    RawFile& file_;
    const bool cp932_;
    bool eof_ = false;
    bool invalid_ = false;
    bool started_ = false;
    char cut_[4] = {};
    std::size_t cut_len_ = 0;
    std::unique_ptr<char[]> raw_;
    std::size_t raw_len_ = 0;
};

class LineScanner {
public:
    LineScanner(UnitSink& sink, LineMatcher* matcher, char* buf, std::size_t cap, long long first_line = 1)
        : sink_(sink), matcher_(matcher), buf_(buf), cap_(cap), line_(first_line) {}

    // Hands over the lines of `source`. Returns false when the source turned out
    // not to be UTF-8 or the sink said to stop (stopped()).
    bool run(Source& source) {
        std::size_t len = 0;
        for (;;) {
            // What is left is the start of a line: move it to the front, fill up.
            std::memmove(buf_, buf_ + pos_, len - pos_);
            len -= pos_;
            pos_ = 0;
            len = source.fill(buf_, len, cap_);
            if (source.invalid()) return false;
            bool eof = source.eof();
            // A block may hold no line to hand over: the sink may stop us here too.
            if (!go_on(sink_.on_unit(PAUSE))) return false;
            const std::size_t complete = eof ? len : complete_lines_end(len);
            if (complete == 0 && !eof && len >= cap_ / 2) {
                // No line ends in half a buffer: a long line, in pieces.
                if (!long_line(source, len, eof)) return false;
                continue;
            }
            if (!lines(pos_, complete)) return false;
            pos_ = complete;
            if (eof) return true;
        }
    }

    bool stopped() const { return stopped_; }

private:
    bool go_on(bool answer) {
        if (!answer) stopped_ = true;
        return answer;
    }

    std::size_t next_hit(std::string_view text) const {
        if (matcher_) return matcher_->next_hit(text);
        return text.empty() ? std::string_view::npos : 0;
    }

    // The end of the last whole line in buf_[pos_, len): just past its last
    // line end, or pos_ when none. A carriage return at the very end does not
    // count yet: a line feed may follow in the next block.
    std::size_t complete_lines_end(std::size_t len) const {
        std::size_t i = len;
        if (i > pos_ && buf_[i - 1] == '\r') --i;
        while (i > pos_) {
            const char c = buf_[i - 1];
            if (c == '\n' || c == '\r') return i;
            --i;
        }
        return pos_;
    }

    // The lines of buf_[from, to), which ends just past a line end or at the end
    // of the file.
    bool lines(std::size_t from, std::size_t to) {
        std::size_t p = from;
        while (p < to) {
            const std::string_view rest(buf_ + p, to - p);
            const std::size_t h = next_hit(rest);
            if (h == std::string_view::npos) {
                line_ += static_cast<long long>(count_line_ends(rest));
                return true;
            }
            const std::size_t hit = p + h;
            const std::size_t start = p + last_line_start(std::string_view(buf_ + p, hit - p));
            line_ += static_cast<long long>(count_line_ends(std::string_view(buf_ + p, start - p)));
            const std::size_t end = line_end_after(hit, to);
            if (!hand_over(std::string_view(buf_ + start, end - start))) return false;
            p = end;
        }
        return true;
    }

    // The label of the line that starts at pos_, its digits written in place (once per hit line).
    void set_label() {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, line_).ptr;
        label_.assign("行");
        label_.append(digits, static_cast<std::size_t>(end - digits));
    }

    // Just past the line end of the line holding `at`, or `to`.
    std::size_t line_end_after(std::size_t at, std::size_t to) const {
        const std::size_t e = find_line_end(std::string_view(buf_ + at, to - at));
        if (e == std::string_view::npos) return to;
        const std::size_t i = at + e;
        return (buf_[i] == '\r' && i + 1 < to && buf_[i + 1] == '\n') ? i + 2 : i + 1;
    }

    bool hand_over(std::string_view line) {
        set_label();
        ++line_;
        return go_on(sink_.on_unit({label_, line}));
    }

    // A piece of a long line to the matcher; without one, the line is
    // gathered and handed over whole once it ends.
    bool hand_over(const TextPiece& piece) {
        if (matcher_) return go_on(matcher_->on_piece(piece));
        if (piece.offset == 0) long_line_.clear();
        long_line_.append(piece.text.substr(std::min(piece.seen, piece.text.size())));
        if (!piece.last) return go_on(sink_.on_unit(PAUSE));
        const bool answer = sink_.on_unit({piece.label, long_line_});
        std::string().swap(long_line_);
        return go_on(answer);
    }

    // A line that starts at buf_[0] and fills more than half the buffer: handed
    // over in overlapping pieces until its end. Leaves pos_ past it.
    bool long_line(Source& source, std::size_t& len, bool& eof) {
        set_label();
        // At least one byte: a carriage return at a piece's end is looked at again.
        const std::size_t context = matcher_ ? matcher_->piece_context() : 0;
        const std::size_t overlap = std::max<std::size_t>(1, std::min(context, cap_ / 4));
        std::uint64_t offset = 0;
        std::size_t seen = 0;
        std::size_t searched = 0;  // buf_[0, searched) holds no line end
        for (;;) {
            // A line end in the new part ends the line; a carriage return at
            // the very end waits for the next block's first byte.
            std::size_t search_to = len;
            if (!eof && search_to > searched && buf_[search_to - 1] == '\r') --search_to;
            const std::size_t e = find_line_end(std::string_view(buf_ + searched, search_to - searched));
            if (e != std::string_view::npos || eof) {
                const std::size_t end = e == std::string_view::npos ? len : line_end_after(searched + e, len);
                ++line_;
                pos_ = end;
                return hand_over(TextPiece{label_, std::string_view(buf_, end), offset, seen, true});
            }
            if (!hand_over(TextPiece{label_, std::string_view(buf_, len), offset, seen, false})) return false;
            // Keep the overlap, fill up behind it.
            const std::size_t shift = len - overlap;
            std::memmove(buf_, buf_ + shift, overlap);
            offset += shift;
            seen = overlap;
            searched = search_to - shift;
            len = source.fill(buf_, overlap, cap_);
            if (source.invalid()) return false;
            eof = source.eof();
        }
    }

    UnitSink& sink_;
    LineMatcher* const matcher_;
    char* const buf_;
    const std::size_t cap_;
    std::size_t pos_ = 0;
    long long line_;  // the number of the line that starts at pos_
    std::string label_;
    std::string long_line_;  // without a matcher: the long line gathered so far
    bool stopped_ = false;
};

// One block buffer per thread, kept between files.
char* block_buffer() {
    thread_local char* buffer = nullptr;
    if (!buffer) {
        buffer = new char[BLOCK_SIZE];
        at_thread_exit([](void* p) { delete[] static_cast<char*>(p); }, buffer);
    }
    return buffer;
}

// Whether the whole file is valid UTF-8, for a reading without a matcher to
// start over.
bool file_is_utf8(RawFile& file, char* buf, std::size_t cap) {
    Source source(file, false);
    while (!source.eof()) {
        source.fill(buf, 0, cap);
        if (source.invalid()) return false;
    }
    return true;
}

}  // namespace

void read_text_units(const std::string& path, UnitSink& sink, const ReadRequest& request) {
    read_text_units_in_blocks(path, sink, request, 0);
}

namespace {

// The buffer a reading goes through: this thread's, or one of its own for
// another size.
struct ReadBuffer {
    ReadBuffer(const LineMatcher* matcher, std::size_t block_size) {
        // A long line's pieces must be able to overlap by the matcher's context.
        const std::size_t context = matcher ? matcher->piece_context() : 0;
        if ((block_size != 0 && block_size != BLOCK_SIZE) || 4 * context > BLOCK_SIZE) {
            cap = std::max(block_size == 0 ? BLOCK_SIZE : block_size, 4 * context);
            own = std::make_unique_for_overwrite<char[]>(cap);
            data = own.get();
        }
    }
    std::unique_ptr<char[]> own;
    char* data = block_buffer();
    std::size_t cap = BLOCK_SIZE;
};

}  // namespace

void read_text_units_in_blocks(const std::string& path, UnitSink& sink, const ReadRequest& request,
                               std::size_t block_size) {
    LineMatcher* const matcher = request.lines;
    ReadBuffer read_buffer(matcher, block_size);
    char* const buffer = read_buffer.data;
    const std::size_t cap = read_buffer.cap;
    const WorkBudget budget = request.budget;
    // What the file gave so far is forgotten before a failure that makes it no hit.
    const auto forget = [&] {
        if (matcher) matcher->restart();
    };
    OpenedFile opened = open_regular_file(path);
    if (opened.not_regular) {
        sink.on_failure(
            {path, FailureKind::unreadable, "the file cannot be read: it is not a regular file", "search", true});
        return;
    }
    try {
        if (!opened.file) throw ReadFailure{};
        RawFile file(std::move(opened.file), budget.text_bytes_read);
        bool cp932 = false;
        if (!matcher) {
            cp932 = !file_is_utf8(file, buffer, cap);
            file.rewind();
        }
        for (;;) {
            Source source(file, cp932);
            LineScanner scanner(sink, matcher, buffer, cap);
            if (scanner.run(source) || scanner.stopped()) return;
            if (cp932 || !source.invalid()) return;
            // Not UTF-8 after all: start over as cp932.
            cp932 = true;
            forget();
            file.rewind();
        }
    } catch (const ReadFailure&) {
        // An unreadable file is no hit; the failure is a quiet one.
        forget();
        sink.on_failure({path, FailureKind::unreadable, "the file cannot be opened or read", "search", true});
    } catch (const BudgetSpent&) {
        forget();
        FileFailure spent{path, FailureKind::too_large,
                          plain_reason(FailureKind::too_large,
                                       "more than " + std::to_string(budget.text_bytes_read >> 20) +
                                           " MB were read from it (it grows while it is read)",
                                       "text file")
                              .text,
                          "search"};
        spent.transient = true;
        sink.on_failure(spent);
    }
}

std::optional<TextHalves> text_halves(const std::string& path, std::uint64_t min_size) {
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(fs_path(path), ec);
    if (ec || size < min_size || size < 2) return std::nullopt;
    OpenedFile opened = open_regular_file(path);
    if (!opened.file) return std::nullopt;
    // Just past the first line feed from the middle on, within a block:
    // the halves then hold whole lines, a CR LF never cut in two.
    const std::uint64_t middle = size / 2;
    if (seek_file(opened.file.get(), static_cast<long long>(middle)) != 0) return std::nullopt;
    std::string block(BLOCK_SIZE, '\0');
    const std::size_t got = std::fread(block.data(), 1, block.size(), opened.file.get());
    const std::size_t lf = std::string_view(block.data(), got).find('\n');
    if (lf == std::string_view::npos || middle + lf + 1 >= size) return std::nullopt;
    return TextHalves{size, middle + lf + 1};
}

std::optional<long long> count_text_lines(const std::string& path, std::uint64_t end) {
    OpenedFile opened = open_regular_file(path);
    if (!opened.file) return std::nullopt;
    try {
        RawFile file(std::move(opened.file), WORK_BUDGET.text_bytes_read, end);
        char* const buffer = block_buffer();
        long long ends = 0;
        bool cr_before = false;  // the last block ended with a carriage return
        std::uint64_t seen = 0;
        for (;;) {
            const std::size_t got = file.read(buffer, BLOCK_SIZE);
            if (got == 0) break;
            seen += got;
            ends += static_cast<long long>(count_line_ends(std::string_view(buffer, got)));
            // A CR LF cut by the blocks is one line end, not two.
            if (cr_before && buffer[0] == '\n') --ends;
            cr_before = buffer[got - 1] == '\r';
        }
        if (seen != end) return std::nullopt;
        return ends;
    } catch (const ReadFailure&) {
        return std::nullopt;
    } catch (const BudgetSpent&) {
        return std::nullopt;
    }
}

TextPartRead read_text_part(const std::string& path, UnitSink& sink, const ReadRequest& request, const TextPart& part) {
    LineMatcher* const matcher = request.lines;
    ReadBuffer read_buffer(matcher, 0);
    OpenedFile opened = open_regular_file(path);
    if (!opened.file || part.end < part.begin) return TextPartRead::failed;
    try {
        RawFile file(std::move(opened.file), request.budget.text_bytes_read, part.end - part.begin);
        file.seek(part.begin);
        Source source(file, false, part.begin == 0);
        LineScanner scanner(sink, matcher, read_buffer.data, read_buffer.cap, part.first_line);
        if (scanner.run(source) || scanner.stopped()) return TextPartRead::read;
        return source.invalid() ? TextPartRead::not_utf8 : TextPartRead::failed;
    } catch (const ReadFailure&) {
        return TextPartRead::failed;
    } catch (const BudgetSpent&) {
        return TextPartRead::failed;
    }
}

}  // namespace lumerith
