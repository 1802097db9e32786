// Which shared index (a team's server holding the text cache) a search
// uses, if any. Never from config.json: its bytes are the settings window's.
#pragma once

#include <optional>
#include <string>

namespace lumerith {

// index.json in the data folder, beside config.json: {"url": "postgresql://…"}.
std::string get_index_config_path();

// The server's URL: `flag` (lumerith-search --index URL) when given, else
// LUMERITH_INDEX_URL, else index.json's "url"; nothing means the local cache.
// An empty value counts as not given. An index.json that cannot be read, is
// not JSON or has no text "url" is reported on the error stream and gives
// nothing: the search goes on with the local cache.
std::optional<std::string> shared_index_url(const std::optional<std::string>& flag = std::nullopt);

// The server's address as it may be shown: a URL without the password of its
// user part or of a password= parameter, or key=value connection settings
// without their password pair. Everything else stays as written.
std::string index_address_without_password(const std::string& address);

}  // namespace lumerith
