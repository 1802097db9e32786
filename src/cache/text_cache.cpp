#include "cache/text_cache.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "cache/sqlite_store.h"
#include "formats/unreadable.h"
#include "ocr/ocr.h"
#include "platform/env.h"
#include "platform/file_stamp.h"

namespace lumerith {

bool RecordingSink::on_unit(const TextUnit& unit) {
    if (!too_large_ && !is_pause(unit)) {
        try {
            encoder_.add_unit(unit.label, unit.text, unit.extra);
        } catch (...) {
            // No memory for the copy: the search goes on, the entry is not kept.
            too_large_ = true;
        }
        if (too_large_ || encoder_.text_bytes() > RECORD_LIMIT) {
            too_large_ = true;
            encoder_.clear_units();
        }
    }
    if (real_.on_unit(unit)) return true;
    stopped_ = true;
    return false;
}

void RecordingSink::on_failure(const FileFailure& failure) noexcept {
    if (!failure_) {
        try {
            failure_ = failure;
            failure_->path.clear();
            swallowed_ = true;
        } catch (...) {
            too_large_ = true;  // cannot keep it whole: not kept
        }
    }
    real_.on_failure(failure);
}

void RecordingSink::failed_whole(const FileFailure& failure) {
    // The units before it never reach a row: the file counts as unread.
    encoder_.clear_units();
    failure_ = failure;
    failure_->path.clear();
    swallowed_ = false;
}

bool RecordingSink::keepable() const {
    if (stopped_ || too_large_) return false;
    return !failure_ || (failure_->kind != FailureKind::unreadable && !failure_->transient);
}

std::optional<std::string> RecordingSink::bytes() const noexcept {
    try {
        return encoder_.finish(failure_, swallowed_);
    } catch (...) {
        return std::nullopt;  // no memory for the whole entry: none is kept
    }
}

StoredFile RecordingSink::file() const {
    const std::optional<std::string> b = bytes();
    return b ? decode_stored_file(*b).value_or(StoredFile{}) : StoredFile{};
}

namespace {
// The failure that ended a stored file, handed over as its reader did.
void replay_failure(const std::optional<FileFailure>& failure, bool swallowed, const std::string& path,
                    UnitSink& sink) {
    if (!failure) return;
    if (swallowed) {
        FileFailure f = *failure;
        f.path = path;
        sink.on_failure(f);
        return;
    }
    throw UnreadableFile(PlainReason{failure->kind, failure->detail});
}
}  // namespace

void replay_stored_file(const StoredFile& file, const std::string& path, UnitSink& sink) {
    for (const StoredUnit& u : file.units)
        if (!sink.on_unit({u.label, u.text, u.extra})) return;
    replay_failure(file.failure, file.failure_swallowed, path, sink);
}

namespace {
// `checksum_checked`: the store checked it as it gave the bytes.
bool replay(std::string_view bytes, const std::string& path, UnitSink& sink, bool checksum_checked) {
    std::optional<FileFailure> failure;
    bool swallowed = false;
    bool stopped = false;
    if (!checksum_checked && !entry_checks_out(bytes)) return false;
    const bool ok = walk_checked_entry(
        bytes,
        [&](std::string_view label, std::string_view text, std::span<const std::string> extra) {
            // The walk checks the rest of the entry; nothing more is handed over.
            if (!stopped) stopped = !sink.on_unit({label, text, extra});
        },
        failure, swallowed);
    if (!ok) return false;
    if (!stopped) replay_failure(failure, swallowed, path, sink);
    return true;
}
}  // namespace

bool replay_entry(std::string_view bytes, const std::string& path, UnitSink& sink) {
    return replay(bytes, path, sink, false);
}

std::optional<ReaderId> reader_id(const Format& format) {
    if (format.cache_version == 0) return std::nullopt;
    std::string_view name = format.extension;
    if (name.starts_with('.')) name.remove_prefix(1);
    return ReaderId{name, format.cache_version};
}

std::optional<ReaderId> reader_id(const Format& format, const std::string& ocr_data) {
    std::optional<ReaderId> id = reader_id(format);
    if (!id || ocr_data.empty() || (format.kind != FileKind::pdf && format.kind != FileKind::image)) return id;
    // The engine's name is looked up once per data folder; a file's stamp is
    // read on every search, but the language data changes only with an update.
    static std::mutex lock;
    static std::map<std::string, std::string, std::less<>> engines;
    std::string engine;
    {
        const std::lock_guard<std::mutex> held(lock);
        auto it = engines.find(ocr_data);
        if (it == engines.end()) it = engines.emplace(ocr_data, ocr::engine_id(ocr_data)).first;
        engine = it->second;
    }
    // FNV-1a over the engine's name and the reader's version, within 31 bits
    // (a signed column keeps it) and above 2^30, apart from every plain version.
    std::uint32_t h = 2166136261u;
    auto mix = [&h](std::string_view s) {
        for (unsigned char c : s) h = (h ^ c) * 16777619u;
    };
    mix(engine);
    mix(std::to_string(id->version));
    id->version = (h & 0x3FFFFFFFu) | 0x40000000u;
    return id;
}

namespace {
FileStamp stamp_of(const std::string& path, const FileState& s) {
    return {path, s.size, s.mtime_ns, s.ctime_ns, s.device, s.inode};
}
}  // namespace

void TextCache::read(const std::string& path, const Format& format, UnitSink& sink, const ReadRequest& request) {
    const std::optional<ReaderId> id = reader_id(format, request.ocr_data);
    // A file this user can no longer open is read as if there were no cache,
    // so that it fails exactly as it would; nothing stored is ever shown.
    const std::optional<FileState> before = id && !store_->off() ? readable_file_state(path) : std::nullopt;
    if (!before) {
        format.reader(path, sink, request);
        return;
    }
    const FileStamp stamp = stamp_of(path, *before);
    // The store gives only bytes whose checksum holds, and the replay checks
    // their layout before it hands over any unit: an entry that does not is
    // read afresh.
    if (std::optional<std::string> stored = store_->find_encoded(stamp, *id)) {
        // Counted first: a replay that ends by throwing the file's failure is a hit too.
        hits_.fetch_add(1, std::memory_order_relaxed);
        if (replay(*stored, path, sink, true)) return;
        hits_.fetch_sub(1, std::memory_order_relaxed);
    }
    misses_.fetch_add(1, std::memory_order_relaxed);
    RecordingSink recording(sink);
    // An entry must hold every unit, whatever the keywords: the reading that
    // is kept goes without the search's matcher, which would skip lines.
    ReadRequest whole = request;
    whole.lines = nullptr;
    try {
        format.reader(path, recording, whole);
    } catch (const UnreadableFile& e) {
        // A failure in plain words is the file's own and comes again: kept.
        // Anything else (no memory) may not: not kept.
        try {
            FileFailure f{path, e.kind, e.what(), "search", false};
            f.transient = e.transient;
            recording.failed_whole(f);
            keep(recording, path, stamp, *id, *before);
        } catch (...) {
        }
        throw;
    }
    keep(recording, path, stamp, *id, *before);
}

void TextCache::keep(const RecordingSink& recording, const std::string& path, const FileStamp& stamp,
                     const ReaderId& id, const FileState& before) noexcept {
    try {
        // A file changed while it was read may hold a mix of both states.
        if (!recording.keepable() || file_state(path) != before) return;
        if (std::optional<std::string> bytes = recording.bytes()) store_->put_encoded(stamp, id, std::move(*bytes));
    } catch (...) {
    }
}

void TextCache::walked(std::span<const std::string> folders, std::span<const std::string> files) noexcept {
    for (const std::string& folder : folders) store_->drop_missing(folder, files);
}

std::vector<StoreTrouble> TextCache::take_troubles() {
    std::vector<StoreTrouble> troubles = store_->take_notices();
    if (store_->off() && !off_said_) {
        off_said_ = true;
        if (std::optional<StoreTrouble> why = store_->off_reason()) troubles.push_back(std::move(*why));
    }
    return troubles;
}

bool cache_off_by_environment() {
    std::optional<std::string> v = get_env("LUMERITH_CACHE");
    if (!v) return false;
    std::transform(v->begin(), v->end(), v->begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return *v == "off" || *v == "0" || *v == "no" || *v == "false";
}

std::shared_ptr<TextCache> open_text_cache(const std::optional<std::string>& folder, bool despite_environment) {
    if (!despite_environment && cache_off_by_environment()) return nullptr;
    return std::make_shared<TextCache>(open_sqlite_store(folder ? *folder : cache_folder()));
}

}  // namespace lumerith
