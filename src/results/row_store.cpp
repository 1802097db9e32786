/*
 * Keeps rows as small fixed records that point into large blocks of text mapped from the system.
 * Appending a row first settles which file entry it belongs to, then stores its texts, and adds
 * the record last. Reading goes from the record to its file entry and on to the text, and hands
 * out views. Records hold positions in the other containers, so all three are emptied together.
 */
#include "results/row_store.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "platform/page_memory.h"

namespace lumerith {

namespace {

// Large enough that a million rows take a few dozen blocks; the pages of a
// block count only once they are written.
constexpr std::size_t TEXT_BLOCK = std::size_t{8} << 20;

std::uint32_t size_of(std::string_view text) {
    // Lengths are kept in 32 bits; the cast below would silently cut a longer one.
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("result text too long");
    return static_cast<std::uint32_t>(text.size());
}

std::size_t whole_pages(std::size_t bytes) {
    const std::size_t page = page_size();
    // Rounds up: with pages of 4096 bytes, 1 gives 4096, 4096 stays and 4097 gives 8192.
    return (bytes + page - 1) / page * page;
}

}  // namespace

RowView view_of(const ResultRow& r) {
    return {r.no, r.filename, r.location, r.count_unit, r.count_file, r.preview, r.path};
}

namespace detail {

template <class T>
std::size_t PagedArray<T>::block_bytes() {
    return whole_pages(PER_BLOCK * sizeof(T));
}

template <class T>
void PagedArray<T>::push_back(const T& item) {
    // Items are assigned into raw mapped pages and dropped by unmapping them, with no constructor
    // or destructor run.
    static_assert(std::is_trivially_copyable_v<T>);
    // True for the first item and whenever the last block is full: item 32,768, counted from 0,
    // opens the second block.
    if (size_ == blocks_.size() * PER_BLOCK) {
        blocks_.reserve(blocks_.size() + 1);  // so that the new block cannot be lost
        blocks_.push_back(static_cast<T*>(map_pages(block_bytes())));
    }
    (*this)[size_] = item;
    ++size_;
}

template <class T>
void PagedArray<T>::clear() noexcept {
    for (T* b : blocks_) unmap_pages(b, block_bytes());
    // With the list empty, a later clear(), such as the destructor's, does not unmap the same
    // blocks again.
    blocks_ = {};
    size_ = 0;
}

std::uint64_t TextBlocks::append(std::string_view a, std::string_view b) {
    const std::size_t need = a.size() + b.size();
    // Both texts must lie in one block, because view() reads them as one piece; what is left of
    // the old block stays unused.
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < need) {
        if (blocks_.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("too many result texts");
        // A text longer than a block gets a block of its own size.
        const std::size_t size = whole_pages(std::max(TEXT_BLOCK, need));
        // Keeps every offset, even that of a full block, within the low half of a position.
        if (size > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("result text too long");
        blocks_.reserve(blocks_.size() + 1);
        blocks_.push_back({static_cast<char*>(map_pages(size)), size, 0});
    }
    // Taken only now, as adding a block may move the list's entries.
    Block& block = blocks_.back();
    // The block number fills the high 32 bits: block 2, offset 100 gives 2 * 4294967296 + 100 =
    // 8589934692.
    const std::uint64_t pos = (static_cast<std::uint64_t>(blocks_.size() - 1) << 32) | block.used;
    std::copy(a.begin(), a.end(), block.data + block.used);
    std::copy(b.begin(), b.end(), block.data + block.used + a.size());
    block.used += need;
    return pos;
}

void TextBlocks::clear() noexcept {
    for (const Block& b : blocks_) unmap_pages(b.data, b.size);
    blocks_ = {};
}

std::size_t TextBlocks::bytes_mapped() const {
    std::size_t n = 0;
    for (const Block& b : blocks_) n += b.size;
    return n;
}

}  // namespace detail

// Made here once, for every file that empties a store.
template class detail::PagedArray<RowStore::Row>;
// An explicit instantiation may name the private Row and File.
template class detail::PagedArray<RowStore::File>;

void RowStore::append(const RowView& row) {
    const std::size_t last = files_.size();
    // Only the last file entry is compared, so entries stand for runs: rows of files A, A, B, A
    // make three.
    const bool same_file = last > 0 && file_path(last - 1) == row.path && file_name(last - 1) == row.filename;
    const std::uint32_t location_size = size_of(row.location);
    const std::uint32_t preview_size = size_of(row.preview);
    if (!same_file) {
        if (last >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many result files");
        const std::uint32_t path_size = size_of(row.path);
        const std::uint32_t name_size = size_of(row.filename);
        // name_size has 31 bits; the remaining one is name_in_path.
        if (name_size >= (1u << 31)) throw std::length_error("result file name too long");
        // The name is nearly always the end of the path: kept once.
        const bool in_path = row.path.ends_with(row.filename);
        File f{text_.append(row.path, in_path ? std::string_view() : row.filename), path_size, 0, 0};
        f.name_size = name_size;
        f.name_in_path = in_path;
        files_.push_back(f);
    }
    const auto file = static_cast<std::uint32_t>(files_.size() - 1);
    // The record goes in last: if storing the texts throws, the row count is unchanged, and at
    // most text or a file entry that no row uses is left.
    rows_.push_back({row.no, row.count_unit, row.count_file, text_.append(row.location, row.preview), file,
                     location_size, preview_size});
}

void RowStore::clear() noexcept {
    rows_.clear();
    files_.clear();
    text_.clear();
}

RowView RowStore::view(std::size_t i) const {
    const Row& r = rows_[i];
    const File& f = files_[r.file];
    const std::string_view own = text_.at(r.text, std::size_t{r.location_size} + r.preview_size);
    return {r.no,         file_name(r.file),           own.substr(0, r.location_size), r.count_unit,
            r.count_file, own.substr(r.location_size), text_.at(f.text, f.path_size)};
}

std::string_view RowStore::file_name(std::size_t f) const {
    const File& file = files_[f];
    // For path /d/a.txt and name a.txt the name starts at 8 - 5 = 3. A name that is not the path's
    // end was stored right behind it, so it starts at path_size.
    const std::uint32_t at = file.name_in_path ? file.path_size - file.name_size : file.path_size;
    return text_.at(file.text + at, file.name_size);
}

std::string_view RowStore::file_path(std::size_t f) const {
    const File& file = files_[f];
    return text_.at(file.text, file.path_size);
}

std::size_t RowStore::bytes_mapped() const {
    // Whole blocks count, filled or not: with pages of 4096 bytes and 48-byte rows, a single short
    // row maps 1.5 MiB for rows, 0.5 MiB for files and 8 MiB for text.
    return rows_.bytes_mapped() + files_.bytes_mapped() + text_.bytes_mapped();
}

bool RowStore::operator==(const std::vector<ResultRow>& rows) const {
    if (rows.size() != size()) return false;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!(view(i) == rows[i])) return false;
    return true;
}

}  // namespace lumerith
