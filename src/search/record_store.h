// A file's records, in the order they are to be posted, held in memory up to
// a byte bound and past it in a scratch file: a text file with a hit on every
// one of its million lines costs the bound in memory, not its rows. Each row
// carries the file's total, known only when the file ends, so its rows wait
// somewhere until then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "search/match.h"

namespace lumerith {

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

    void push_back(MatchRecord record);
    // Every record of `other` after this store's own, in their order.
    void append(RecordStore&& other);

    std::size_t size() const noexcept { return written_ + held_.size(); }
    bool empty() const noexcept { return size() == 0; }
    // Records kept in the scratch file.
    std::size_t spilled() const noexcept { return written_; }
    // Bytes of the records held in memory.
    std::size_t held_bytes() const noexcept { return held_bytes_; }
    void clear() noexcept;

    // Hands every record to fn(MatchRecord&&), in order, and leaves the store
    // empty. Throws std::runtime_error when the scratch file cannot be read back.
    template <class Fn>
    void drain(Fn&& fn) {
        if (written_ > 0) {
            rewind_for_reading();
            MatchRecord r;
            for (std::size_t i = 0; i < written_; ++i) {
                read_record(r);
                fn(std::move(r));
            }
        }
        for (MatchRecord& r : held_) fn(std::move(r));
        clear();
    }
    std::vector<MatchRecord> take_all();

private:
    struct FileCloser {
        void operator()(std::FILE* f) const noexcept { std::fclose(f); }
    };
    void spill() noexcept;
    void rewind_for_reading();
    void read_record(MatchRecord& r);
    // Reading back goes through a buffer of its own, a block at a time.
    void fill(std::size_t need);
    std::uint64_t read_u64();
    void read_string(std::string& s);

    std::size_t bound_ = 0;
    std::vector<MatchRecord> held_;
    std::size_t held_bytes_ = 0;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::size_t written_ = 0;   // records safely in the file, from its start
    long long written_end_ = 0; // where they end
    bool spill_failed_ = false; // the disk refused once: hold the rest in memory
    static constexpr std::size_t READ_BLOCK = 64 * 1024;
    std::string read_buffer_;
    std::size_t read_pos_ = 0;
    long long read_left_ = 0;   // file bytes not read yet
};

// A file's records and total, as the worker posts them.
struct FileRecords {
    RecordStore records;
    long long total = 0;
};

}  // namespace lumerith
