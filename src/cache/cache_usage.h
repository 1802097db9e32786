// How much room the text cache on this machine takes, for the window to show,
// measured without opening (or making) the store.
#pragma once

#include <cstdint>
#include <string>

namespace lumerith {

// The bytes of every file below `folder` (the cache folder, when not given):
// the store, its log of recent writes, a damaged file moved aside. 0 when the
// folder is not there or cannot be read.
std::uint64_t text_cache_bytes(const std::string& folder);
std::uint64_t text_cache_bytes();

}  // namespace lumerith
