#include "storage/index_url.h"

#include "platform/env.h"
#include "platform/paths.h"
#include "platform/report.h"
#include "storage/config.h"
#include "storage/stored_file.h"

namespace lumerith {

std::string get_index_config_path() { return join_native(get_appdata_dir(), "index.json"); }

std::optional<std::string> shared_index_url(const std::optional<std::string>& flag) {
    if (flag && !flag->empty()) return flag;
    if (std::optional<std::string> env = get_env("LUMERITH_INDEX_URL"); env && !env->empty()) return env;
    const std::string path = get_index_config_path();
    try {
        const std::optional<std::string> bytes = read_stored_file(path);
        if (!bytes) return std::nullopt;
        const nlohmann::ordered_json json = parse_stored_json(*bytes);
        const auto url = json.is_object() ? json.find("url") : json.end();
        if (url == json.end() || !url->is_string()) {
            report_problem("reading index.json", "no text \"url\" in it; using the local cache");
            return std::nullopt;
        }
        std::string value = url->get<std::string>();
        if (value.empty()) return std::nullopt;
        return value;
    } catch (const std::exception& e) {
        report_problem("reading index.json", std::string(e.what()) + "; using the local cache");
        return std::nullopt;
    }
}

}  // namespace lumerith
