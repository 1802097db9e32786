#include "storage/index_url.h"

#include <filesystem>

#include "platform/env.h"
#include "platform/paths.h"
#include "platform/report.h"
#include "storage/config.h"
#include "storage/stored_file.h"

namespace lumerith {

// Only read: looking for it neither makes the data folder nor complains of one
// this user may not enter (another user's home, as under `sudo -u` keeping
// HOME): such a folder holds no index.json of theirs.
std::string get_index_config_path() { return join_native(appdata_dir_path(), "index.json"); }

std::optional<std::string> shared_index_url(const std::optional<std::string>& flag) {
    if (flag && !flag->empty()) return flag;
    if (std::optional<std::string> env = get_env("LUMERITH_INDEX_URL"); env && !env->empty()) return env;
    const std::string path = get_index_config_path();
    std::error_code ec;
    (void)std::filesystem::status(fs_path(path), ec);
    if (ec == std::errc::permission_denied) return std::nullopt;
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
