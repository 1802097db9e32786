#include "search/record_store.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/scratch_file.h"

namespace lumerith {

namespace {

// What a record costs in memory, near enough to keep the bound.
std::size_t bytes_of(const MatchRecord& r) noexcept {
    return sizeof(MatchRecord) + r.location.size() + r.preview.size();
}

bool put_u64(std::FILE* f, std::uint64_t v) noexcept {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    return std::fwrite(b, 1, 8, f) == 8;
}
bool put_string(std::FILE* f, const std::string& s) noexcept {
    return put_u64(f, s.size()) && (s.empty() || std::fwrite(s.data(), 1, s.size(), f) == s.size());
}

[[noreturn]] void unreadable() { throw std::runtime_error("cannot read back the rows kept in a temporary file"); }

std::uint64_t get_u64(std::FILE* f) {
    unsigned char b[8];
    if (std::fread(b, 1, 8, f) != 8) unreadable();
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{b[i]} << (8 * i);
    return v;
}
void get_string(std::FILE* f, std::string& s) {
    const std::uint64_t n = get_u64(f);
    // Never more than this process wrote: anything else is a damaged file.
    if (n > (std::uint64_t{1} << 31)) unreadable();
    s.resize(static_cast<std::size_t>(n));
    if (n > 0 && std::fread(s.data(), 1, s.size(), f) != s.size()) unreadable();
}

}  // namespace

RecordStore::RecordStore(std::vector<MatchRecord> records) : held_(std::move(records)) {
    for (const MatchRecord& r : held_) held_bytes_ += bytes_of(r);
}

RecordStore& RecordStore::operator=(RecordStore&& other) noexcept {
    if (this == &other) return *this;
    bound_ = other.bound_;
    held_ = std::move(other.held_);
    held_bytes_ = std::exchange(other.held_bytes_, 0);
    file_ = std::move(other.file_);
    written_ = std::exchange(other.written_, 0);
    written_end_ = std::exchange(other.written_end_, 0);
    spill_failed_ = std::exchange(other.spill_failed_, false);
    other.held_.clear();
    return *this;
}

void RecordStore::push_back(MatchRecord record) {
    held_bytes_ += bytes_of(record);
    held_.push_back(std::move(record));
    if (bound_ != 0 && held_bytes_ > bound_ && !spill_failed_) spill();
}

void RecordStore::append(RecordStore&& other) {
    if (&other == this || other.empty()) return;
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
}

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
    for (const MatchRecord& r : held_) {
        ok = put_string(f, r.location) && put_u64(f, static_cast<std::uint64_t>(r.count)) && put_string(f, r.preview);
        if (!ok) break;
    }
    if (ok) ok = std::fflush(f) == 0;
    const long long end = ok ? tell_file(f) : -1;
    if (end < 0) {
        spill_failed_ = true;
        std::clearerr(f);
        return;
    }
    written_ += held_.size();
    written_end_ = end;
    held_.clear();
    held_bytes_ = 0;
}

void RecordStore::rewind_for_reading() {
    if (!file_ || std::fflush(file_.get()) != 0 || seek_file(file_.get(), 0) != 0) unreadable();
}

void RecordStore::read_record(MatchRecord& r) {
    std::FILE* f = file_.get();
    get_string(f, r.location);
    r.count = static_cast<long long>(get_u64(f));
    get_string(f, r.preview);
}

}  // namespace lumerith
