// The text cache on this machine: one SQLite file in the cache folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cache/unit_store.h"

namespace lumerith {

inline constexpr std::uint64_t DEFAULT_CACHE_LIMIT = std::uint64_t{2} << 30;  // 2 GiB

// The file's name inside the cache folder.
inline constexpr const char* SQLITE_CACHE_FILE = "text-units.sqlite3";

// Opens the store in `folder` (created 0700, its files 0600), making or
// rebuilding the file as needed. Never throws and never fails: a store that
// cannot open is off (off_reason() says why).
// Entries past `size_limit` bytes go, the least recently used first.
std::shared_ptr<UnitStore> open_sqlite_store(const std::string& folder, std::uint64_t size_limit = DEFAULT_CACHE_LIMIT);

}  // namespace lumerith
