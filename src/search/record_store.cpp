/*
 * Keeps records in order across a scratch file and memory, the file holding the older ones.
 * push_back adds to held_, and past the bound spill() moves that whole batch to the end of the
 * file. written_ and written_end_ describe the part of the file that counts. drain() rewinds,
 * reads back that many records, goes on with held_ and then clears the store.
 */
#include "search/record_store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/scratch_file.h"

namespace lumerith {

namespace {

// What a record costs in memory, near enough to keep the bound.
std::size_t bytes_of(const MatchRecord& r) noexcept {
    // Text lengths are added even where a short string fits inside the object, and spare capacity
    // is not counted.
    return sizeof(MatchRecord) + r.location.size() + r.preview.size();
}

void put_u64(std::string& out, std::uint64_t v) {
    char b[8];
    // Low byte first on any machine: 258 is stored as 2, 1 and six zeros. read_u64 relies on this
    // order.
    for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(v >> (8 * i));
    out.append(b, 8);
}
void put_string(std::string& out, const std::string& s) {
    // The length goes first, so the text may hold any bytes, line breaks and zeros included.
    put_u64(out, s.size());
    out.append(s);
}

[[noreturn]] void unreadable() { throw std::runtime_error("cannot read back the rows kept in a temporary file"); }

}  // namespace

// bound_ stays 0, so records added later stay in memory too.
RecordStore::RecordStore(std::vector<MatchRecord> records) : held_(std::move(records)) {
    for (const MatchRecord& r : held_) held_bytes_ += bytes_of(r);
}

RecordStore& RecordStore::operator=(RecordStore&& other) noexcept {
    if (this == &other) return *this;
    bound_ = other.bound_;
    held_ = std::move(other.held_);
    // Moving a plain number leaves it unchanged, so the counters are zeroed by hand; otherwise
    // other would still claim records. Its bound_ stays, and it can be filled again.
    held_bytes_ = std::exchange(other.held_bytes_, 0);
    file_ = std::move(other.file_);
    written_ = std::exchange(other.written_, 0);
    written_end_ = std::exchange(other.written_end_, 0);
    spill_failed_ = std::exchange(other.spill_failed_, false);
    read_buffer_ = std::move(other.read_buffer_);
    read_pos_ = std::exchange(other.read_pos_, 0);
    read_left_ = std::exchange(other.read_left_, 0);
    other.held_.clear();
    other.read_buffer_.clear();
    return *this;
}

void RecordStore::push_back(MatchRecord record) {
    // Measured before the move, which may empty the strings.
    held_bytes_ += bytes_of(record);
    held_.push_back(std::move(record));
    // The newest record goes out with the rest: with a bound of 1000 and records of 600, the
    // second makes 1200 and both are written.
    if (bound_ != 0 && held_bytes_ > bound_ && !spill_failed_) spill();
}

void RecordStore::append(RecordStore&& other) {
    if (&other == this || other.empty()) return;
    // Takes over the other store, file included, without reading it back. The bounds must agree
    // because the assignment replaces this store's own.
    if (empty() && !other.file_ && bound_ == other.bound_) {
        *this = std::move(other);
        return;
    }
    other.drain([&](MatchRecord&& r) { push_back(std::move(r)); });
}

void RecordStore::clear() noexcept {
    held_.clear();
    // What a long file left behind is given back.
    if (held_.capacity() > 4096) std::vector<MatchRecord>().swap(held_);
    held_bytes_ = 0;
    file_.reset();
    written_ = 0;
    written_end_ = 0;
    std::string().swap(read_buffer_);
    read_pos_ = 0;
    read_left_ = 0;
}

// Brings all records into memory, whatever the bound.
std::vector<MatchRecord> RecordStore::take_all() {
    std::vector<MatchRecord> out;
    out.reserve(size());
    drain([&](MatchRecord&& r) { out.push_back(std::move(r)); });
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
    bool ok = true;
    try {
        std::string bytes;
        // A record takes 24 bytes for two lengths and the count, plus its texts. held_bytes_
        // covers that, so the buffer need not grow.
        bytes.reserve(held_bytes_);
        for (const MatchRecord& r : held_) {
            // Same field order as in read_record; the two must change together.
            put_string(bytes, r.location);
            put_u64(bytes, static_cast<std::uint64_t>(r.count));
            put_string(bytes, r.preview);
        }
        ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
    } catch (...) {
        ok = false;  // no memory for the copy: the records stay where they are
    }
    const long long end = ok ? tell_file(f) : -1;
    if (end < 0) {
        spill_failed_ = true;
        std::clearerr(f);
        return;
    }
    // Reached only after a complete write, so a failure before this leaves held_ and the counters
    // as they were.
    written_ += held_.size();
    written_end_ = end;
    held_.clear();
    held_bytes_ = 0;
}

void RecordStore::rewind_for_reading() {
    if (!file_ || std::fflush(file_.get()) != 0 || seek_file(file_.get(), 0) != 0) unreadable();
    read_buffer_.clear();
    read_pos_ = 0;
    // Reading stops at written_end_, so bytes of a failed write behind it are not taken for
    // records.
    read_left_ = written_end_;
}

// Afterwards at least need unread bytes start at read_pos_, which may itself have changed.
void RecordStore::fill(std::size_t need) {
    if (read_buffer_.size() - read_pos_ >= need) return;
    read_buffer_.erase(0, read_pos_);
    read_pos_ = 0;
    while (read_buffer_.size() < need) {
        // Reads a block, or need if that is larger, but not past the end: with 100000 bytes left
        // and need 8 it asks for 65536, later for at most 34464.
        const std::size_t want = static_cast<std::size_t>(
            std::min<long long>(read_left_, static_cast<long long>(std::max<std::size_t>(need, READ_BLOCK))));
        // The record claims more bytes than the file has left.
        if (want == 0) unreadable();
        const std::size_t have = read_buffer_.size();
        read_buffer_.resize(have + want);
        const std::size_t got = std::fread(read_buffer_.data() + have, 1, want, file_.get());
        read_buffer_.resize(have + got);
        if (got == 0) unreadable();
        read_left_ -= static_cast<long long>(got);
    }
}

std::uint64_t RecordStore::read_u64() {
    fill(8);
    std::uint64_t v = 0;
    // Without the cast to unsigned char, a byte of 128 or more could be negative and would set the
    // higher bits as well.
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{static_cast<unsigned char>(read_buffer_[read_pos_ + i])} << (8 * i);
    read_pos_ += 8;
    return v;
}

void RecordStore::read_string(std::string& s) {
    const std::uint64_t n = read_u64();
    // Never more than this process wrote: anything else is a damaged file.
    if (n > (std::uint64_t{1} << 31)) unreadable();
    fill(static_cast<std::size_t>(n));
    s.assign(read_buffer_, read_pos_, static_cast<std::size_t>(n));
    read_pos_ += static_cast<std::size_t>(n);
}

// drain() reuses one record it has moved from, so each field is set anew here.
void RecordStore::read_record(MatchRecord& r) {
    read_string(r.location);
    r.count = static_cast<long long>(read_u64());
    read_string(r.preview);
}

}  // namespace lumerith
