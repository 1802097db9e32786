// The one choice of store for a search, shared by the front ends: the team's
// server when one is set, else the text cache on this machine.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cache/text_cache.h"

namespace lumerith {

// The text cache for one search: on the server at `index_url` when given
// (the server is then the cache, and the local one is left alone), otherwise
// the local store. Nothing when LUMERITH_CACHE=off: then no index is used
// either and every file is read. A store that cannot open, or goes off
// later, says why once through take_troubles().
std::shared_ptr<TextCache> open_search_cache(const std::optional<std::string>& index_url);

// Empties the text cache on this machine, whatever LUMERITH_CACHE says; never
// a team's index. What the store said on the way, and whether the documents'
// text is gone from the disk (when not, the last trouble says why).
struct CacheClearing {
    bool cleared = true;
    std::vector<StoreTrouble> troubles;
};
CacheClearing clear_local_text_cache();

}  // namespace lumerith
