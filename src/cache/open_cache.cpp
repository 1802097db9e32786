#include "cache/open_cache.h"

#include "cache/pg_store.h"

namespace lumerith {

std::shared_ptr<TextCache> open_search_cache(const std::optional<std::string>& index_url) {
    if (cache_off_by_environment()) return nullptr;
    if (index_url) return std::make_shared<TextCache>(std::shared_ptr<UnitStore>(open_pg_store(*index_url)));
    return open_text_cache();
}

CacheClearing clear_local_text_cache() {
    CacheClearing out;
    const std::shared_ptr<TextCache> cache = open_text_cache(std::nullopt, true);
    out.cleared = cache->store().clear();
    // Cleared: a file that could not be opened is gone with the rest, and
    // only what was done on the way is said; otherwise also why it is off.
    out.troubles = out.cleared ? cache->store().take_notices() : cache->take_troubles();
    return out;
}

}  // namespace lumerith
