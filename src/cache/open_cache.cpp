/*
 * The off switch is checked first, so a named server is not even contacted when the cache is off.
 */
#include "cache/open_cache.h"

#include "cache/pg_store.h"

namespace lumerith {

std::shared_ptr<TextCache> open_search_cache(const std::optional<std::string>& index_url) {
    if (cache_off_by_environment()) return nullptr;
    if (index_url) return std::make_shared<TextCache>(std::shared_ptr<UnitStore>(open_pg_store(*index_url)));
    return open_text_cache();
}

}  // namespace lumerith
