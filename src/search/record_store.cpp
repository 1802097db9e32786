/*
 * Packs records into one block of bytes, moves that block to a scratch file when it outgrows the
 * bound, and reads the records back in the order they were added. The order rests on a fixed
 * sequence: the file holds the oldest records, held_ the ones after them, and tail_ whole stores
 * appended later. Reading back starts with rewind_for_reading(), then takes one read_record() per
 * written record, with fill() keeping enough file bytes in the read buffer.
 */
#include "search/record_store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/scratch_file.h"

namespace lumerith {

namespace {

// The scratch file is read back only by the process that wrote it: the
// numbers are kept in the machine's own byte order.
void put_u32(char* at, std::uint32_t v) noexcept { std::memcpy(at, &v, sizeof v); }
void put_u64(char* at, std::uint64_t v) noexcept { std::memcpy(at, &v, sizeof v); }
// Records follow one another without padding, so a number may start at any address; memcpy needs
// no alignment.
std::uint32_t get_u32(const char* at) noexcept {
    std::uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
std::uint64_t get_u64(const char* at) noexcept {
    std::uint64_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

[[noreturn]] void unreadable() { throw std::runtime_error("cannot read back the rows kept in a temporary file"); }

}  // namespace

// bound_ stays 0 here, so these records never spill.
RecordStore::RecordStore(std::vector<MatchRecord> records) {
    for (const MatchRecord& r : records) push_back(r);
}

// A moved-from string or vector has no promised content, so those of `other` are cleared
// explicitly to match its zeroed counts. `other` keeps its bound.
RecordStore& RecordStore::operator=(RecordStore&& other) noexcept {
    if (this == &other) return *this;
    bound_ = other.bound_;
    held_ = std::move(other.held_);
    held_count_ = std::exchange(other.held_count_, 0);
    file_ = std::move(other.file_);
    written_ = std::exchange(other.written_, 0);
    written_end_ = std::exchange(other.written_end_, 0);
    spill_failed_ = std::exchange(other.spill_failed_, false);
    read_buffer_ = std::move(other.read_buffer_);
    read_pos_ = std::exchange(other.read_pos_, 0);
    read_left_ = std::exchange(other.read_left_, 0);
    tail_ = std::move(other.tail_);
    other.tail_.clear();
    other.held_.clear();
    other.read_buffer_.clear();
    return *this;
}

void RecordStore::put_header(std::string& bytes, std::size_t at, std::size_t location, std::size_t preview,
                             long long count) noexcept {
    // A reader's unit is far below 4 GiB; a longer text would be cut by the cast.
    char* h = bytes.data() + at;
    put_u32(h, static_cast<std::uint32_t>(location));
    put_u32(h + 4, static_cast<std::uint32_t>(preview));
    put_u64(h + 8, static_cast<std::uint64_t>(count));
}

void RecordStore::pack(std::string& out, std::string_view location, long long count, std::string_view preview) {
    const std::size_t at = out.size();
    out.resize(at + HEADER);
    out.append(location);
    out.append(preview);
    // The head goes in last and by offset: appending the texts may have moved the buffer.
    put_header(out, at, location.size(), preview.size(), count);
}

// With a 3-byte location and a 5-byte preview, pos moves on by 16 + 3 + 5 = 24. The views point
// into `bytes` and end with its next change.
RecordView RecordStore::view_at(const std::string& bytes, std::size_t& pos) noexcept {
    const char* h = bytes.data() + pos;
    const std::size_t location = get_u32(h);
    const std::size_t preview = get_u32(h + 4);
    RecordView v{{h + HEADER, location}, static_cast<long long>(get_u64(h + 8)), {h + HEADER + location, preview}};
    pos += HEADER + location + preview;
    return v;
}

void RecordStore::append(RecordStore&& other) {
    if (&other == this || other.empty()) return;
    // Taking over `other` also takes its bound, hence the comparison.
    if (empty() && !other.file_ && other.tail_.empty() && bound_ == other.bound_) {
        *this = std::move(other);
        return;
    }
    tail_.push_back(std::move(other));
}

void RecordStore::clear() noexcept {
    held_.clear();
    // What a long file left behind is given back.
    if (held_.capacity() > (std::size_t{1} << 20) && held_.capacity() > 2 * bound_) std::string().swap(held_);
    held_count_ = 0;
    file_.reset();
    written_ = 0;
    written_end_ = 0;
    std::string().swap(read_buffer_);
    read_pos_ = 0;
    read_left_ = 0;
    tail_.clear();
}

std::vector<MatchRecord> RecordStore::take_all() {
    std::vector<MatchRecord> out;
    // Reserved before draining, since drain() leaves the store empty and size() at 0.
    out.reserve(size());
    drain([&](const RecordView& r) { out.push_back({std::string(r.location), r.count, std::string(r.preview)}); });
    return out;
}

void RecordStore::spill() noexcept {
    if (!file_) {
        file_.reset(open_scratch_file());
        if (!file_) {
            spill_failed_ = true;
            return;
        }
    }
    std::FILE* f = file_.get();
    // A record counts as kept only once the file took it whole (flushed): on
    // a full disk the records stay in memory, and the file keeps only the
    // ones before them.
    if (seek_file(f, written_end_) != 0) {
        spill_failed_ = true;
        return;
    }
    const bool ok = std::fwrite(held_.data(), 1, held_.size(), f) == held_.size() && std::fflush(f) == 0;
    // -1 stands for a failed write, flush or position query alike; held_ is then still complete.
    const long long end = ok ? tell_file(f) : -1;
    if (end < 0) {
        spill_failed_ = true;
        std::clearerr(f);
        return;
    }
    written_ += held_count_;
    written_end_ = end;
    held_.clear();
    held_count_ = 0;
}

void RecordStore::rewind_for_reading() {
    if (!file_ || std::fflush(file_.get()) != 0 || seek_file(file_.get(), 0) != 0) unreadable();
    read_buffer_.clear();
    read_pos_ = 0;
    // Counts only up to the last complete spill, so bytes of a failed write behind it are never
    // read.
    read_left_ = written_end_;
}

void RecordStore::fill(std::size_t need) {
    if (read_buffer_.size() - read_pos_ >= need) return;
    // Dropping the consumed bytes shifts the buffer, which ends the views of the record read
    // before.
    read_buffer_.erase(0, read_pos_);
    read_pos_ = 0;
    while (read_buffer_.size() < need) {
        // With 100 bytes left and 16 needed, this asks for 100: a whole block where possible, but
        // never past the written end.
        const std::size_t want = static_cast<std::size_t>(
            std::min<long long>(read_left_, static_cast<long long>(std::max<std::size_t>(need, READ_BLOCK))));
        if (want == 0) unreadable();
        const std::size_t have = read_buffer_.size();
        read_buffer_.resize(have + want);
        const std::size_t got = std::fread(read_buffer_.data() + have, 1, want, file_.get());
        read_buffer_.resize(have + got);
        // A short read just loops again; only a read of nothing is an error.
        if (got == 0) unreadable();
        read_left_ -= static_cast<long long>(got);
    }
}

RecordView RecordStore::read_record() {
    fill(HEADER);
    const char* h = read_buffer_.data() + read_pos_;
    // Added in 64 bits, as two 32-bit lengths could wrap.
    const std::uint64_t texts = std::uint64_t{get_u32(h)} + get_u32(h + 4);
    // Never more than this process wrote: anything else is a damaged file.
    if (texts > static_cast<std::uint64_t>(read_left_) + (read_buffer_.size() - read_pos_)) unreadable();
    fill(HEADER + static_cast<std::size_t>(texts));
    // view_at() reads the head afresh, because the second fill() may have moved the buffer under
    // `h`.
    return view_at(read_buffer_, read_pos_);
}

}  // namespace lumerith
