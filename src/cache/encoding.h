// One file's stored units as bytes, and back: the one serialisation of
// StoredFile, shared by every store. The bytes end in a checksum, so that an
// entry damaged on disk is found out instead of served.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cache/unit_store.h"

namespace lumerith {

std::string encode_stored_file(const StoredFile& file);
// Nothing when the bytes are not exactly what encode_stored_file gives for
// some file (truncated, flipped, another layout).
std::optional<StoredFile> decode_stored_file(std::string_view bytes);

// The text bytes an entry holds (labels, texts, extras), for measuring.
std::uint64_t stored_text_bytes(const StoredFile& file) noexcept;

}  // namespace lumerith
