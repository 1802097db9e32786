// A file's records, in the order they are to be posted, held in memory up to
// a byte bound and past it in a scratch file: a text file with a hit on every
// one of its million lines costs the bound in memory, not its rows. Each row
// carries the file's total, known only when the file ends, so its rows wait
// somewhere until then. Records are packed one after the other in one block of
// bytes, in memory and in the scratch file alike: adding one costs no
// allocation of its own, and spilling or reading back is a copy of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/file_open.h"
#include "search/match.h"

namespace lumerith {

// A record as the store hands it back: valid only during the call it is given to.
struct RecordView {
    std::string_view location;
    long long count = 0;
    std::string_view preview;
};

class RecordStore {
public:
    RecordStore() = default;
    // Past `memory_bound` bytes of records a scratch file takes them; 0:
    // every record stays in memory.
    explicit RecordStore(std::size_t memory_bound) : bound_(memory_bound) {}
    // Records already in order, all held.
    explicit RecordStore(std::vector<MatchRecord> records);
    // The store moved from is left empty.
    RecordStore(RecordStore&& other) noexcept { *this = std::move(other); }
    RecordStore& operator=(RecordStore&& other) noexcept;

    void push_back(const MatchRecord& record) { add(record.location, record.count, record.preview); }
    void add(std::string_view location, long long count, std::string_view preview) {
        add_with(location, count, [&](std::string& out) { out.append(preview); });
    }
    // A record whose preview `write(std::string&)` appends to the string it is
    // given, straight into the store.
    template <class Write>
    void add_with(std::string_view location, long long count, Write&& write) {
        if (!tail_.empty()) return tail_.back().add_with(location, count, std::forward<Write>(write));
        const std::size_t at = held_.size();
        held_.resize(at + HEADER);
        held_.append(location);
        const std::size_t preview_at = held_.size();
        try {
            write(held_);
        } catch (...) {
            held_.resize(at);  // no half record
            throw;
        }
        put_header(held_, at, location.size(), held_.size() - preview_at, count);
        ++held_count_;
        if (bound_ != 0 && held_.size() > bound_ && !spill_failed_) spill();
    }
    // Every record of `other` after this store's own, in their order. Its
    // records stay where they are, in its memory or its scratch file, and
    // are drained after this store's own: none is copied or written again.
    void append(RecordStore&& other);

    std::size_t size() const noexcept {
        std::size_t n = written_ + held_count_;
        for (const RecordStore& t : tail_) n += t.size();
        return n;
    }
    bool empty() const noexcept { return size() == 0; }
    // Records kept in scratch files.
    std::size_t spilled() const noexcept {
        std::size_t n = written_;
        for (const RecordStore& t : tail_) n += t.spilled();
        return n;
    }
    // Bytes of the records held in memory.
    std::size_t held_bytes() const noexcept {
        std::size_t n = held_.size();
        for (const RecordStore& t : tail_) n += t.held_bytes();
        return n;
    }
    void clear() noexcept;

    // Hands every record to fn(const RecordView&), in order, and leaves the
    // store empty. `fn` may answer whether to go on: once it says no, the
    // rest are dropped and this returns false. Throws std::runtime_error when
    // the scratch file cannot be read back.
    template <class Fn>
    bool drain(Fn&& fn) {
        return drain_packed([&](const RecordView& r, std::string_view) { return fn(r); });
    }
    // The same, each record with its packed bytes as pack() writes them (its
    // head and texts lie together): fn(const RecordView&, std::string_view).
    template <class Fn>
    bool drain_packed(Fn&& fn) {
        const auto give = [&](const RecordView& r) {
            const std::string_view packed(r.location.data() - HEADER, HEADER + r.location.size() + r.preview.size());
            if constexpr (std::is_void_v<decltype(fn(r, packed))>) {
                fn(r, packed);
                return true;
            } else {
                return static_cast<bool>(fn(r, packed));
            }
        };
        bool whole = true;
        if (written_ > 0) {
            rewind_for_reading();
            for (std::size_t i = 0; whole && i < written_; ++i) whole = give(read_record());
        }
        for (std::size_t pos = 0; whole && pos < held_.size();) whole = give(view_at(held_, pos));
        for (std::size_t t = 0; whole && t < tail_.size(); ++t) whole = tail_[t].drain_packed(fn);
        clear();
        return whole;
    }
    std::vector<MatchRecord> take_all();

    // One record packed onto the end of `out`, as the store keeps it, and
    // the record at out[pos] read back (pos moved past it).
    static void pack(std::string& out, std::string_view location, long long count, std::string_view preview);
    static RecordView unpack(const std::string& bytes, std::size_t& pos) noexcept { return view_at(bytes, pos); }

private:
    // A record's head: the lengths of its location and preview (32 bits
    // each) and its count (64 bits), then the two texts.
    static constexpr std::size_t HEADER = 16;
    static void put_header(std::string& bytes, std::size_t at, std::size_t location, std::size_t preview,
                           long long count) noexcept;
    // The record at bytes[pos], which is moved past it.
    static RecordView view_at(const std::string& bytes, std::size_t& pos) noexcept;
    void spill() noexcept;
    void rewind_for_reading();
    RecordView read_record();
    // Reading back goes through a buffer of its own, a block at a time.
    void fill(std::size_t need);

    std::size_t bound_ = 0;
    std::string held_;  // the records in memory, packed
    std::size_t held_count_ = 0;
    FilePtr file_;
    std::size_t written_ = 0;    // records safely in the file, from its start
    long long written_end_ = 0;  // where they end
    bool spill_failed_ = false;  // the disk refused once: hold the rest in memory
    static constexpr std::size_t READ_BLOCK = 64 * 1024;
    std::string read_buffer_;
    std::size_t read_pos_ = 0;
    long long read_left_ = 0;  // file bytes not read yet
    // Stores appended behind this one, drained after it in order; records
    // added later go to the last of them.
    std::vector<RecordStore> tail_;
};

}  // namespace lumerith
