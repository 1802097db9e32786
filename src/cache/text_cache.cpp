#include "cache/text_cache.h"

#include <algorithm>

#include "cache/sqlite_store.h"
#include "formats/unreadable.h"
#include "platform/env.h"
#include "platform/file_stamp.h"

namespace lumerith {

void RecordingSink::on_unit(const TextUnit& unit) {
    if (!too_large_) {
        std::uint64_t n = unit.label.size() + unit.text.size();
        for (const std::string& e : unit.extra) n += e.size();
        bytes_ += n;
        if (bytes_ > RECORD_LIMIT) {
            too_large_ = true;
            StoredFile().units.swap(file_.units);
        } else {
            file_.units.push_back({std::string(unit.label), std::string(unit.text),
                                   std::vector<std::string>(unit.extra.begin(), unit.extra.end())});
        }
    }
    try {
        real_.on_unit(unit);
    } catch (const SearchCancelled&) {
        cancelled_ = true;
        throw;
    }
}

void RecordingSink::on_failure(const FileFailure& failure) noexcept {
    if (!file_.failure) {
        try {
            file_.failure = failure;
            file_.failure->path.clear();
            file_.failure_swallowed = true;
        } catch (...) {
            too_large_ = true;  // cannot keep it whole: not kept
        }
    }
    real_.on_failure(failure);
}

bool RecordingSink::cancelled() const {
    const bool c = real_.cancelled();
    if (c) cancelled_ = true;
    return c;
}

void RecordingSink::failed_whole(const FileFailure& failure) {
    // The units before it never reach a row: the file counts as unread.
    file_.units.clear();
    file_.failure = failure;
    file_.failure->path.clear();
    file_.failure_swallowed = false;
}

bool RecordingSink::keepable() const {
    if (cancelled_ || too_large_) return false;
    return !file_.failure || file_.failure->kind != FailureKind::unreadable;
}

void replay_stored_file(const StoredFile& file, const std::string& path, UnitSink& sink) {
    std::size_t n = 0;
    for (const StoredUnit& u : file.units) {
        // Readers ask between pages and sheets; a replay asks every so often.
        if ((++n & 1023) == 0 && sink.cancelled()) return;
        sink.on_unit({u.label, u.text, u.extra});
    }
    if (!file.failure) return;
    if (file.failure_swallowed) {
        FileFailure f = *file.failure;
        f.path = path;
        sink.on_failure(f);
        return;
    }
    throw UnreadableFile(PlainReason{file.failure->kind, file.failure->detail});
}

std::optional<ReaderId> reader_id(const Format& format) {
    if (format.cache_version == 0) return std::nullopt;
    std::string_view name = format.extension;
    if (name.starts_with('.')) name.remove_prefix(1);
    return ReaderId{name, format.cache_version};
}

namespace {
FileStamp stamp_of(const std::string& path, const FileState& s) {
    return {path, s.size, s.mtime_ns, s.ctime_ns, s.device, s.inode};
}
}  // namespace

void TextCache::read(const std::string& path, const Format& format, UnitSink& sink) {
    const std::optional<ReaderId> id = reader_id(format);
    const std::optional<FileState> before = id && !store_->off() ? file_state(path) : std::nullopt;
    // A file this user can no longer open is read as if there were no cache,
    // so that it fails exactly as it would; nothing stored is ever shown.
    if (!before || !opens_for_reading(path)) {
        format.reader(path, sink);
        return;
    }
    const FileStamp stamp = stamp_of(path, *before);
    if (std::optional<StoredFile> stored = store_->find(stamp, *id)) {
        hits_.fetch_add(1, std::memory_order_relaxed);
        replay_stored_file(*stored, path, sink);
        return;
    }
    misses_.fetch_add(1, std::memory_order_relaxed);
    RecordingSink recording(sink);
    try {
        format.reader(path, recording);
    } catch (const UnreadableFile& e) {
        // A failure in plain words is the file's own and comes again: kept.
        // Anything else (no memory, a cancel) may not: not kept.
        try {
            recording.failed_whole(FileFailure{path, e.kind, e.what(), "search", false});
            if (recording.keepable() && file_state(path) == before) store_->put(stamp, *id, recording.file());
        } catch (...) {
        }
        throw;
    }
    // A file changed while it was read may hold a mix of both states.
    if (recording.keepable() && file_state(path) == before) store_->put(stamp, *id, recording.file());
}

void TextCache::walked(std::span<const std::string> folders, std::span<const std::string> files) noexcept {
    for (const std::string& folder : folders) store_->drop_missing(folder, files);
}

std::vector<std::string> TextCache::take_lines() {
    std::vector<std::string> lines = store_->take_notices();
    if (store_->off() && !off_said_) {
        off_said_ = true;
        lines.push_back(store_->off_reason());
    }
    return lines;
}

bool cache_off_by_environment() {
    std::optional<std::string> v = get_env("LUMERITH_CACHE");
    if (!v) return false;
    std::transform(v->begin(), v->end(), v->begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return *v == "off" || *v == "0" || *v == "no" || *v == "false";
}

std::shared_ptr<TextCache> open_text_cache(const std::optional<std::string>& folder, bool despite_environment) {
    if (!despite_environment && cache_off_by_environment()) return nullptr;
    return std::make_shared<TextCache>(open_sqlite_store(folder ? *folder : cache_folder()));
}

}  // namespace lumerith
