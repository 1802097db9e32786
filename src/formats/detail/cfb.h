// Read-only access to the streams of a compound file, the container of the
// Office 97-2003 formats (.doc, .xls, .ppt).
//
// The file is read through its sector chains, never whole: a stream is read in
// bounded pieces, or at any offset, whatever its size. Every chain is checked
// as it is followed: a loop, a sector past the end of the file, a stream that
// claims more than its chain holds, or a directory whose links lead back into
// themselves is a failure of the file, never a hang or a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/failure.h"

namespace lumerith {

// What is wrong with the container, in words that follow "the file is
// damaged: ", such as "the chain of its stream WordDocument loops".
// `reason` is not_this_kind when the file is no compound file at all;
// `transient` as for ZipError: the system refused for the moment.
struct CfbError : std::runtime_error {
    explicit CfbError(const std::string& detail, FailureKind why = FailureKind::damaged, bool transient = false)
        : std::runtime_error(detail), reason(why), transient(transient) {}
    FailureKind reason;
    bool transient = false;
};

// Whether `head` (the first bytes of a file, at least 8) starts with the
// compound file signature.
bool is_compound_file(std::string_view head) noexcept;

class CompoundFile {
public:
    static constexpr std::size_t NO_LIMIT = std::numeric_limits<std::size_t>::max();

    // One stream or storage of the directory.
    struct Entry {
        std::string name;  // UTF-8
        bool is_stream = false;
        std::uint64_t size = 0;  // streams only
        // The storage that holds it: "" for the root storage, else the
        // storage's name path joined with '/' ("ObjectPool/_1234").
        std::string parent;
    };

    // One stream opened for reading at any offset. It keeps its sector chain
    // (4 bytes per sector), not its bytes; it stays valid while its
    // CompoundFile lives.
    class Stream {
    public:
        std::uint64_t size() const noexcept { return size_; }
        // `n` bytes from `offset`; throws CfbError when they pass the end of
        // the stream or a sector cannot be read.
        std::string read_at(std::uint64_t offset, std::size_t n) const;
        // Same, into `out` (resized to n), to reuse its buffer.
        void read_at(std::uint64_t offset, std::size_t n, std::string& out) const;

    private:
        friend class CompoundFile;
        const CompoundFile* file_ = nullptr;
        std::uint64_t size_ = 0;
        bool in_mini_stream_ = false;
        std::vector<std::uint32_t> sectors_;
    };

    // Throws CfbError (not_this_kind) when the file is no compound file,
    // CfbError (damaged) when its header, FAT or directory is broken, and
    // TooLargeError when they pass formats/limits.h.
    explicit CompoundFile(const std::string& path);
    ~CompoundFile();
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    // Every stream and storage but the root, each once, in directory order.
    const std::vector<Entry>& entries() const noexcept;
    // Whether the root storage holds a stream of this name (compared without
    // regard to ASCII case, as the format compares names).
    bool contains(std::string_view name) const;
    // A stream of the root storage, or of a storage given as "Storage/Name".
    // Throws CfbError when it is missing or its chain is broken.
    Stream open(std::string_view name) const;
    // The whole stream; TooLargeError when it holds more than `max_bytes`.
    std::string read(std::string_view name, std::size_t max_bytes) const;
    // The stream in pieces of at most 64 KiB, each answered by `on_chunk`
    // with whether to go on; false when it said no before the end.
    bool read_chunks(std::string_view name, const std::function<bool(std::string_view)>& on_chunk) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumerith
