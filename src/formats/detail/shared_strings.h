// The strings of a workbook, inside the workbook reader: the shared-strings
// table packed into blocks of memory reused from one workbook to the next,
// the text of a rich-text string item, and the escapes that spreadsheet
// strings write for what XML cannot hold.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "formats/detail/ooxml.h"
#include "formats/detail/zip_archive.h"
#include "formats/limits.h"

namespace lumerith {

// Whether a name is `expected`. Names are compared for every element of a
// large part and are a few bytes long: a plain loop, where comparing string
// views calls the library.
constexpr bool is(std::string_view name, std::string_view expected) {
    if (name.size() != expected.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (name[i] != expected[i]) return false;
    return true;
}

template <class Scanner>
void expect_root(const Scanner& s, std::string_view root, const std::string& part) {
    if (s.depth() == 1 && !is(s.name(), root))
        throw DocumentError(part + ": expected <" + std::string(root) + ">, found <" + std::string(s.name()) + ">");
}

// Spreadsheet strings carry the characters that XML cannot hold (control
// characters, a carriage return) as "_xHHHH_", a UTF-16 unit in hex, and write a
// literal "_x" that would read as such an escape as "_x005F_x". Decoding them
// gives the text as the user typed it. A lone surrogate or U+0000 stays as
// written: it has no character to become.
//
// Decoded in place, so that a shared string is decoded where it is stored: an
// escape never grows (7 bytes give at most 3, a pair of 14 gives 4), so what
// is written never passes what is still to be read. Returns the new size.
std::size_t decode_escapes(char* s, std::size_t n);
void decode_escapes(std::string& s);

// The text of a rich-text string item (a shared string, an inline string, a
// comment's body): its own <t> and the <t> of its runs. Phonetic guides (<rPh>,
// the reading written above kanji) are not part of the text.
class RichText {
public:
    void begin(std::size_t depth) {
        base_ = depth;
        in_run_ = false;
        t_depth_ = 0;
        text_.clear();
    }
    template <class Scanner>
    void on_start(const Scanner& s) {
        const std::size_t d = s.depth();
        if (d == base_ + 1) {
            if (is(s.name(), "t"))
                t_depth_ = d;
            else if (is(s.name(), "r"))
                in_run_ = true;
        } else if (d == base_ + 2 && in_run_ && is(s.name(), "t")) {
            t_depth_ = d;
        }
    }
    template <class Scanner>
    void on_end(const Scanner& s) {
        if (s.depth() == t_depth_) t_depth_ = 0;
        if (s.depth() == base_ + 1) in_run_ = false;
    }
    // Whether the text event is part of the item's text.
    template <class Scanner>
    bool takes(const Scanner& s) const {
        return t_depth_ != 0 && s.depth() == t_depth_;
    }
    template <class Scanner>
    void on_text(const Scanner& s) {
        if (takes(s)) append_unit_text(text_, s.text());
    }
    // The collected text, escapes decoded.
    std::string& finish() {
        decode_escapes(text_);
        return text_;
    }

private:
    std::size_t base_ = 0;
    bool in_run_ = false;
    std::size_t t_depth_ = 0;
    std::string text_;
};

// Memory for the tables of a workbook, in blocks of 1 MB. Those of the last
// workbook read on this thread (up to SPARE_BLOCKS) are kept for the next:
// memory fresh from the system costs a page fault for every page first
// written, which came to a tenth of the time of reading a large workbook.
constexpr std::size_t BLOCK_BYTES = 1 << 20;
constexpr std::size_t SPARE_BLOCKS = 16;

// The blocks kept on this thread.
std::vector<char*>& spare_blocks();

struct BlockDeleter {
    std::size_t size = BLOCK_BYTES;
    void operator()(char* p) const noexcept {
        std::vector<char*>& spare = spare_blocks();
        // The capacity is reserved: keeping a block never allocates.
        if (size == BLOCK_BYTES && spare.size() < SPARE_BLOCKS)
            spare.push_back(p);
        else
            delete[] p;
    }
};
using Block = std::unique_ptr<char[], BlockDeleter>;

Block new_block(std::size_t size = BLOCK_BYTES);

// The shared-strings table: the strings packed into blocks of at least 1 MB,
// so a table of many short strings costs little more than its characters and
// growing it never copies what it holds. A string is written straight into
// its block as its pieces are read (begin_item, append, end_item).
class SharedStrings {
public:
    void begin_item() {
        if (blocks_.empty()) add_block(BLOCK_BYTES);
        item_size_ = 0;
    }
    void append(std::string_view piece) {
        check_unit_text(item_size_, piece.size());
        if (block_used_ + item_size_ + piece.size() > block_size_) [[unlikely]]
            move_item(item_size_ + piece.size());
        std::memcpy(blocks_.back().get() + block_used_ + item_size_, piece.data(), piece.size());
        item_size_ += piece.size();
    }
    void end_item() {
        const std::size_t size = decode_escapes(blocks_.back().get() + block_used_, item_size_);
        bytes_ += size + sizeof(Entry);
        if (bytes_ > MAX_SHARED_STRINGS_BYTES)
            throw TooLargeError("the shared strings are too large (over " +
                                std::to_string(MAX_SHARED_STRINGS_BYTES >> 20) + " MB)");
        if (count_ % ENTRIES_PER_BLOCK == 0) entry_blocks_.push_back(new_block());
        new (entry_blocks_.back().get() + (count_ % ENTRIES_PER_BLOCK) * sizeof(Entry))
            Entry{static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(block_used_),
                  static_cast<std::uint32_t>(size)};
        ++count_;
        block_used_ += size;
    }
    void add(std::string_view s) {
        begin_item();
        append(s);
        end_item();
    }
    std::size_t size() const { return count_; }
    std::string_view at(std::size_t i) const {
        if (i >= count_)
            throw DocumentError("shared string " + std::to_string(i) + " missing (table has " + std::to_string(count_) +
                                ")");
        const Entry& e = *std::launder(reinterpret_cast<const Entry*>(entry_blocks_[i / ENTRIES_PER_BLOCK].get() +
                                                                      (i % ENTRIES_PER_BLOCK) * sizeof(Entry)));
        return std::string_view(blocks_[e.block].get() + e.offset, e.size);
    }

private:
    struct Entry {
        std::uint32_t block;
        std::uint32_t offset;
        std::uint32_t size;
    };
    // A power of two, so that finding an entry takes no division.
    static constexpr std::size_t ENTRIES_PER_BLOCK = std::bit_floor(BLOCK_BYTES / sizeof(Entry));

    void add_block(std::size_t size) {
        blocks_.push_back(new_block(size));
        block_size_ = size;
        block_used_ = 0;
    }
    // The item being written no longer fits its block: it moves to a new one.
    [[gnu::noinline]] void move_item(std::size_t needed) {
        const std::size_t size = needed <= BLOCK_BYTES ? BLOCK_BYTES : std::max(needed, 2 * item_size_);
        Block old;
        const char* from = blocks_.back().get() + block_used_;
        if (block_used_ == 0) {
            // A block the item alone fills: the new one replaces it.
            old = std::move(blocks_.back());
            blocks_.pop_back();
        }
        add_block(size);
        std::memcpy(blocks_.back().get(), from, item_size_);
    }

    std::vector<Block> blocks_;
    std::size_t block_size_ = 0;
    std::size_t block_used_ = 0;
    std::size_t item_size_ = 0;  // of the item being written, after block_used_
    std::vector<Block> entry_blocks_;
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
};

// The shared strings, read with the lean scanner; a part it leaves to the
// general scanner is read again from the start with that one.
SharedStrings read_shared_strings(const ZipArchive& zip, const std::string& part);

}  // namespace lumerith
