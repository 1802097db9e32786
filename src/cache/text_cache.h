// The layer above every store: reads a file through the cache. A file whose
// state the store holds is replayed from its stored units; any other is read
// by its reader while a recording sink keeps what it gives. The rows are the
// same either way: the same units reach the same sink in the same order, and
// the same failure ends them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cache/encoding.h"
#include "cache/unit_store.h"
#include "formats/formats.h"
#include "formats/units.h"
#include "platform/file_stamp.h"

namespace lumerith {

// The stored form of one file's reading, built while the reader runs: passes
// every unit and failure on to the real sink, with the real sink's answer, and
// keeps a copy (of no PAUSE).
class RecordingSink final : public UnitSink {
public:
    // Past this many bytes of text a file is not kept (its reading goes on).
    static constexpr std::uint64_t RECORD_LIMIT = 64u << 20;

    explicit RecordingSink(UnitSink& real) : real_(real) {}

    bool on_unit(const TextUnit& unit) override;
    void on_failure(const FileFailure& failure) noexcept override;

    // The reader left by this failure, which cost the whole file.
    void failed_whole(const FileFailure& failure);
    // Whether what was recorded is the whole of a finished reading that may
    // be kept: not stopped by the real sink, not past the limit, and not
    // ended by a refusal of the system (which may pass).
    bool keepable() const;
    // The entry's bytes (cache/encoding.h), nothing when there is no memory
    // for them; and the same decoded.
    std::optional<std::string> bytes() const noexcept;
    StoredFile file() const;

private:
    UnitSink& real_;
    EntryEncoder encoder_;
    std::optional<FileFailure> failure_;
    bool swallowed_ = false;
    bool too_large_ = false;
    bool stopped_ = false;
};

// Hands a stored file to `sink` as its reader would: the units in order, then
// its failure (with `path` as the file's): one that the reader swallowed goes
// to sink.on_failure, one that cost the whole file is thrown as the reader
// threw it. Stops at once, with nothing more, when the sink says to.
void replay_stored_file(const StoredFile& file, const std::string& path, UnitSink& sink);
// The same from an entry's bytes, copying nothing; false, with nothing handed
// over, when the bytes do not check out.
bool replay_entry(std::string_view bytes, const std::string& path, UnitSink& sink);

// The reader's version that entries of `format` are kept under, or nothing
// when files of the format are read directly.
std::optional<ReaderId> reader_id(const Format& format);
// The same for a reading whose pictures are recognised with the language data
// in `ocr_data` (a PDF, an image): a version of its own, from the reader's and
// the recognition engine's and its data's, so that a reading by another
// engine or other data is never served. Empty `ocr_data`: reader_id(format).
std::optional<ReaderId> reader_id(const Format& format, const std::string& ocr_data);

class TextCache {
public:
    explicit TextCache(std::shared_ptr<UnitStore> store) : store_(std::move(store)) {}

    // Reads the file at `path` of `format` into `sink`, from the store when it
    // holds this state of the file, made by this version of the reader, and
    // the file still opens for reading by this user; otherwise by its reader,
    // keeping what it gave. Throws what the reader throws, replayed or not.
    // A format that is never kept is read with the request as it is, its
    // matcher included.
    void read(const std::string& path, const Format& format, UnitSink& sink, const ReadRequest& request = {});

    // A search collected `files` below `folders`: entries of files no longer
    // there go.
    void walked(std::span<const std::string> folders, std::span<const std::string> files) noexcept;
    // Writes what was batched; at the end of each search.
    void flush() noexcept { store_->flush(); }

    // What the front end is to say, each once: what the store did about
    // trouble, and why it turned off.
    std::vector<StoreTrouble> take_troubles();

    UnitStore& store() { return *store_; }
    std::uint64_t hits() const { return hits_.load(); }
    std::uint64_t misses() const { return misses_.load(); }

private:
    // Puts what `recording` holds into the store when it may be kept and the
    // file is still in the state it was read in.
    void keep(const RecordingSink& recording, const std::string& path, const FileStamp& stamp, const ReaderId& id,
              const FileState& before) noexcept;

    std::shared_ptr<UnitStore> store_;
    std::atomic<std::uint64_t> hits_{0};
    std::atomic<std::uint64_t> misses_{0};
    bool off_said_ = false;
};

// Whether the environment turns the cache off: LUMERITH_CACHE=off.
bool cache_off_by_environment();

// The one way the front ends open the cache: the store in the cache folder
// (or in `folder`), or nothing when the environment turns the cache off
// (unless `despite_environment`: to clear it). A store that cannot open comes
// back off; take_troubles() says why.
std::shared_ptr<TextCache> open_text_cache(const std::optional<std::string>& folder = std::nullopt,
                                           bool despite_environment = false);

}  // namespace lumerith
