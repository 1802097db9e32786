// A stored file as one block of bytes, the value the shared index keeps per
// file: the whole entry in one value, so that a reader never sees half of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cache/unit_store.h"

namespace lumerith {

std::string encode_stored_file(const StoredFile& file);
// Nothing for bytes that are not a whole, well-formed entry of this layout
// (cut short, trailing bytes, another layout's tag): the caller treats that
// as a miss and reads the file.
std::optional<StoredFile> decode_stored_file(std::string_view bytes);

}  // namespace lumerith
