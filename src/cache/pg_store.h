// The text cache on a PostgreSQL server that a team shares (docs/shared-index.md).
#pragma once

#include <memory>
#include <string>

#include "cache/unit_store.h"

namespace lumerith {

// The layout of the tables this program writes. A server holding a higher
// number was set up by a newer program: the store turns itself off rather
// than misread it.
inline constexpr int PG_SCHEMA_VERSION = 1;

// Connects to the server at `url` (a libpq URI or connection string:
// postgresql://user@host/db?sslmode=verify-full) and makes the tables if
// the server has none yet. Never fails: a server that cannot be reached, or
// that holds a newer layout, gives a store that is off, with its one line.
//
// Keys are the name every client agrees on (platform/shared_file_name()),
// size, modification time and the reader's format and version; the status
// change time and the file identity differ between machines and are left
// out. Callers pass stamps and folders as collected: the store translates.
// Safe to call from several threads; one connection, one query at a time.
// The entries of the files that expect() names come on a thread of the
// store's own, a bounded lead ahead of the finds.
std::unique_ptr<UnitStore> open_pg_store(const std::string& url);

}  // namespace lumerith
