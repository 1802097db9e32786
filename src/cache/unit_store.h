// What the text cache keeps of one file, and the store that keeps it: an
// embedded database on this machine, or a server that a team shares. The
// layer above (the recording sink and the replaying reader) is the same for
// every store; it also checks, before serving an entry, that the file still
// opens for reading by this user.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/failure.h"

namespace lumerith {

// One state of one file. An entry is served only when every field that the
// store keys on matches; a shared store leaves out what differs between
// machines (ctime, device, inode).
struct FileStamp {
    std::string path;  // as collected (on a shared store: the name every client agrees on)
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;  // modification time, full resolution
    std::int64_t ctime_ns = 0;  // status change (ChangeTime on Windows): no program can set it back
    std::uint64_t device = 0;   // file identity: device and inode (volume serial and file index)
    std::uint64_t inode = 0;

    bool operator==(const FileStamp&) const = default;
};

// Which reader made an entry. Bumped whenever a reader's output changes, so
// that an upgrade never serves stale units.
struct ReaderId {
    std::string_view format;  // "pdf", "docx", "xlsx", "pptx"
    std::uint32_t version = 0;
};

struct StoredUnit {
    std::string label;
    std::string text;
    std::vector<std::string> extra;  // counted, never previewed (a PDF page's annotations)

    bool operator==(const StoredUnit&) const = default;
};

// What a reader gave for one file: its units in order and the failure that
// ended it, if any (its path left empty; the replay puts the file's own).
struct StoredFile {
    std::vector<StoredUnit> units;
    std::optional<FileFailure> failure;
    // True: the reader swallowed the failure and the units stand (partial
    // records). False with a failure: it cost the whole file.
    bool failure_swallowed = false;

    bool operator==(const StoredFile&) const = default;
};

// What went wrong with a store, as data: the front ends put it into words.
enum class StoreTroubleKind {
    // The text cache on this machine turned off for the search.
    cache_lock_timeout,  // another search held the lock of `file` too long
    cache_open_failed,   // `file` did not open: `detail` (the database's words)
    cache_read_failed,   // reading `file` failed: `detail`
    cache_write_failed,  // writing `file` failed: `detail`
    // What it did about trouble without turning off.
    cache_moved_aside,    // `file` was damaged: moved aside to `other`, started afresh
    cache_remove_failed,  // a clear could not remove `other`: `detail` (the system's words)
    cache_not_emptied,    // a clear could not delete the entries
    // The shared index turned off for the search.
    // Not the store's: the search reads no pictures.
    ocr_data_missing,      // the language file `file` of the character recognition is missing
    ocr_engine_failed,     // the character recognition's engine does not load: `detail`
    index_failed,          // `detail`: the first line of the server's or the client library's words
    index_out_of_memory,   // no memory for a connection
    index_newer_tables,    // the server's tables are of version `detail`, newer than PG_SCHEMA_VERSION
    index_unknown_tables,  // the server's tables are of version `detail`, which means nothing here
    index_not_allowed,     // the server has no index yet, and this role may not make one
    index_timeout,         // the server did not answer in time
    index_no_answer,       // the server sent no answer
};

struct StoreTrouble {
    StoreTroubleKind kind = StoreTroubleKind::index_failed;
    std::string file;   // the store's file on this machine
    std::string other;  // the damaged copy; the file a clear could not remove
    std::string detail;

    bool operator==(const StoreTrouble&) const = default;
};

struct StoreStats {
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
};

// A store never throws and never fails a search: when it cannot do its work
// (cannot open, damaged, server gone) it turns itself off, keeps why, and
// from then on finds nothing and keeps nothing.
class UnitStore {
public:
    virtual ~UnitStore() = default;

    // The entry for exactly this state of the file, made by this reader.
    virtual std::optional<StoredFile> find(const FileStamp& stamp, const ReaderId& reader) noexcept = 0;
    // Keeps a file's entry, replacing any older one of the same path. May be
    // batched until flush(); a reader never sees half a file's units.
    virtual void put(const FileStamp& stamp, const ReaderId& reader, const StoredFile& file) noexcept = 0;
    // A search walked `folder` and found `present` there (paths as
    // collected): entries under the folder of files not among them go.
    virtual void drop_missing(const std::string& folder, std::span<const std::string> present) noexcept = 0;
    // Writes what put() batched.
    virtual void flush() noexcept = 0;
    // Forgets every entry. False when some may still be kept (why then comes
    // through take_notices() or off_reason()).
    virtual bool clear() noexcept = 0;
    virtual StoreStats stats() noexcept = 0;

    // Whether the store turned itself off, and why (nothing while it is on).
    virtual bool off() const noexcept = 0;
    virtual std::optional<StoreTrouble> off_reason() const = 0;
    // The entry as its bytes (cache/encoding.h), their checksum checked (the
    // replay does not check it again), for a replay that copies nothing. The
    // default encodes what find() gives.
    virtual std::optional<std::string> find_encoded(const FileStamp& stamp, const ReaderId& reader) noexcept;
    // Keeps an entry given as its bytes. The default decodes them for put().
    virtual void put_encoded(const FileStamp& stamp, const ReaderId& reader, std::string bytes) noexcept;
    // The files that finds will ask about next, in about this order (only
    // those of formats that are kept): a store that pays a round trip per
    // question may fetch their entries ahead, a batch at a time.
    virtual void expect(std::span<const std::string> paths) noexcept { (void)paths; }
    // For the front end to say once, each taken once: what the store did
    // about trouble without turning off (a damaged file moved aside).
    virtual std::vector<StoreTrouble> take_notices() { return {}; }
};

// A store that keeps each entry as its bytes: find() decodes what
// find_encoded() finds.
class EncodedUnitStore : public UnitStore {
public:
    std::optional<StoredFile> find(const FileStamp& stamp, const ReaderId& reader) noexcept final;
    std::optional<std::string> find_encoded(const FileStamp& stamp, const ReaderId& reader) noexcept override = 0;
};

}  // namespace lumerith
