// One file's stored units as bytes, and back: the one serialisation of
// StoredFile, shared by every store. The bytes end in a checksum, so that an
// entry damaged on disk is found out instead of served.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "cache/unit_store.h"

namespace lumerith {

// Builds an entry's bytes unit by unit, as a reader gives them: no copy of a
// unit is kept apart from the bytes.
class EntryEncoder {
public:
    EntryEncoder();
    // Adds the whole unit or, when memory runs out, nothing (and throws).
    void add_unit(std::string_view label, std::string_view text, std::span<const std::string> extra);
    // Drops the units added so far.
    void clear_units();
    // The text bytes (labels, texts, extras) added so far.
    std::uint64_t text_bytes() const { return text_bytes_; }
    // The entry's bytes, ending with the failure (if any) and the checksum.
    std::string finish(const std::optional<FileFailure>& failure, bool failure_swallowed) const;

private:
    std::string units_;
    std::uint64_t text_bytes_ = 0;
};

std::string encode_stored_file(const StoredFile& file);
// Nothing when the bytes are not exactly what encode_stored_file gives for
// some file (truncated, flipped, another layout).
std::optional<StoredFile> decode_stored_file(std::string_view bytes);

// What an entry's bytes hold, unit by unit, without a copy: `on_unit(label,
// text, extras)` for each unit in order, then the failure (if any) and
// whether it was swallowed. False, with no unit handed over, when the bytes
// do not check out: the checksum and then the whole layout are checked
// before the first unit goes out, since units handed to a search cannot be
// taken back when the file is then read afresh.
template <class OnUnit>
bool walk_entry(std::string_view bytes, OnUnit&& on_unit, std::optional<FileFailure>& failure, bool& swallowed);
// The same for bytes whose checksum was just checked (a store's
// find_encoded): the layout is still checked whole first. The checksum is the
// dearest part of a warm search; once per entry is enough.
template <class OnUnit>
bool walk_checked_entry(std::string_view bytes, OnUnit&& on_unit, std::optional<FileFailure>& failure, bool& swallowed);
bool entry_checks_out(std::string_view bytes) noexcept;

namespace entry_detail {
// Hands each unit from the byte `from` on (0: the whole entry, its layout
// byte first) to `on_unit` as it is read, when there is one; false as soon as
// the layout does not hold.
bool parse(std::string_view bytes, std::size_t from,
           void (*on_unit)(void*, std::string_view, std::string_view, std::span<const std::string>), void* context,
           std::optional<FileFailure>& failure, bool& swallowed);

// Where the units of an entry stand in its bytes, read and checked in one pass.
struct EntryViews {
    struct Place {
        std::uint32_t at = 0;
        std::uint32_t size = 0;
    };
    struct Unit {
        Place label;
        Place text;
        std::uint32_t first_extra = 0;  // in extras
        std::uint32_t extra_count = 0;
    };
    std::vector<Unit> units;
    std::vector<Place> extras;
    // Where the units not kept here begin, or 0: an entry of very many units
    // keeps the places of its first ones only, and its rest is read again.
    std::size_t rest = 0;
};
inline constexpr std::size_t MAX_VIEWED_UNITS = std::size_t{1} << 16;
// Checks the whole entry and keeps the places of its first units; false
// when the layout does not hold (what `views` holds then means nothing).
bool collect(std::string_view bytes, EntryViews& views, std::optional<FileFailure>& failure, bool& swallowed);
}  // namespace entry_detail

template <class OnUnit>
bool walk_checked_entry(std::string_view bytes, OnUnit&& on_unit, std::optional<FileFailure>& failure,
                        bool& swallowed) {
    // Checked while the places are kept, handed over only after: the entry
    // is read once, and one that does not check out hands over nothing.
    entry_detail::EntryViews views;
    if (!entry_detail::collect(bytes, views, failure, swallowed)) return false;
    const auto at = [&](entry_detail::EntryViews::Place p) { return bytes.substr(p.at, p.size); };
    std::vector<std::string> extras;
    for (const entry_detail::EntryViews::Unit& u : views.units) {
        extras.resize(u.extra_count);
        for (std::uint32_t i = 0; i < u.extra_count; ++i) extras[i].assign(at(views.extras[u.first_extra + i]));
        on_unit(at(u.label), at(u.text), std::span<const std::string>(extras));
    }
    if (views.rest == 0) return true;
    return entry_detail::parse(
        bytes, views.rest,
        [](void* c, std::string_view label, std::string_view text, std::span<const std::string> extra) {
            (*static_cast<std::remove_reference_t<OnUnit>*>(c))(label, text, extra);
        },
        &on_unit, failure, swallowed);
}

template <class OnUnit>
bool walk_entry(std::string_view bytes, OnUnit&& on_unit, std::optional<FileFailure>& failure, bool& swallowed) {
    return entry_checks_out(bytes) && walk_checked_entry(bytes, std::forward<OnUnit>(on_unit), failure, swallowed);
}

// The text bytes an entry holds (labels, texts, extras), for measuring.
std::uint64_t stored_text_bytes(const StoredFile& file) noexcept;

}  // namespace lumerith
