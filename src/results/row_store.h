// Every row of a search, packed: the numbers of each row in a fixed record,
// its location and preview as bytes in large text blocks, and the file name
// and path once per run of rows from one file. A million rows take a few
// hundred bytes each instead of seven strings each, and emptying the store
// gives every block back to the system at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "search/messages.h"

namespace lumerith {

// A row's fields as views into it, valid while the row lives.
RowView view_of(const ResultRow& row);

namespace detail {

// Fixed records in blocks of pages that never move, so a view stays valid
// while rows are appended and growing never copies what is there.
template <class T>
class PagedArray {
public:
    static constexpr std::size_t PER_BLOCK = std::size_t{1} << 15;

    PagedArray() = default;
    ~PagedArray() { clear(); }
    PagedArray(const PagedArray&) = delete;
    PagedArray& operator=(const PagedArray&) = delete;

    std::size_t size() const { return size_; }
    const T& operator[](std::size_t i) const { return blocks_[i / PER_BLOCK][i % PER_BLOCK]; }
    T& operator[](std::size_t i) { return blocks_[i / PER_BLOCK][i % PER_BLOCK]; }
    void push_back(const T& item);
    void clear() noexcept;
    std::size_t bytes_mapped() const { return blocks_.size() * block_bytes(); }

private:
    static std::size_t block_bytes();
    std::vector<T*> blocks_;
    std::size_t size_ = 0;
};

// Bytes appended into large blocks of pages; a position names a block and an
// offset in it.
class TextBlocks {
public:
    TextBlocks() = default;
    ~TextBlocks() { clear(); }
    TextBlocks(const TextBlocks&) = delete;
    TextBlocks& operator=(const TextBlocks&) = delete;

    // `a` and `b` one after the other; returns the position of `a`.
    std::uint64_t append(std::string_view a, std::string_view b);
    std::string_view at(std::uint64_t pos, std::size_t size) const {
        const Block& b = blocks_[static_cast<std::size_t>(pos >> 32)];
        return {b.data + (pos & 0xffffffffu), size};
    }
    void clear() noexcept;
    std::size_t bytes_mapped() const;

private:
    struct Block {
        char* data;
        std::size_t size;
        std::size_t used;
    };
    std::vector<Block> blocks_;
};

}  // namespace detail

class RowStore {
public:
    RowStore() = default;
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    // Adds a copy of `row` at the end. A row of the same file name and path as
    // the row before it shares their text.
    void append(const RowView& row);
    void append(const ResultRow& row) { append(view_of(row)); }
    // Removes every row and gives their memory back to the system.
    void clear() noexcept;

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.size() == 0; }
    RowView view(std::size_t i) const;
    ResultRow operator[](std::size_t i) const { return view(i).to_row(); }
    ResultRow front() const { return view(0).to_row(); }
    ResultRow back() const { return view(size() - 1).to_row(); }

    // Runs of rows that share one file name and path, in order: a row's run,
    // and each run's texts.
    std::size_t file_of(std::size_t i) const { return rows_[i].file; }
    std::size_t file_count() const { return files_.size(); }
    std::string_view file_name(std::size_t f) const;
    std::string_view file_path(std::size_t f) const;

    // What the store has taken from the system, in bytes.
    std::size_t bytes_mapped() const;

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = ResultRow;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = ResultRow;

        const_iterator() = default;
        const_iterator(const RowStore* store, std::size_t i) : store_(store), i_(i) {}
        ResultRow operator*() const { return (*store_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++i_;
            return old;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }

    private:
        const RowStore* store_ = nullptr;
        std::size_t i_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Row by row, in order.
    bool operator==(const std::vector<ResultRow>& rows) const;

private:
    struct Row {
        long long no;
        long long count_unit;
        long long count_file;
        std::uint64_t text;  // the location, the preview right after it
        std::uint32_t file;
        std::uint32_t location_size;
        std::uint32_t preview_size;
    };
    struct File {
        std::uint64_t text;  // the path; the name is its end, or follows it
        std::uint32_t path_size;
        std::uint32_t name_size : 31;
        std::uint32_t name_in_path : 1;
    };

    detail::PagedArray<Row> rows_;
    detail::PagedArray<File> files_;
    detail::TextBlocks text_;
};

}  // namespace lumerith
