/*
 * Keeps the recent keywords as a JSON array of texts. Each addition loads the list, reorders it
 * and writes it back whole, with no copy held in memory between calls; load and save failures are
 * reported and not passed on to the caller.
 */
#include "storage/history.h"

#include <algorithm>
#include <optional>

#include "platform/paths.h"
#include "platform/report.h"
#include "storage/config.h"
#include "storage/stored_file.h"
#include "text/text.h"

namespace lumerith {

std::string get_history_path() { return join_native(get_appdata_dir(), "history.json"); }

std::vector<std::string> load_history() {
    try {
        const std::optional<std::string> bytes = read_stored_file(get_history_path());
        if (!bytes) return {};
        const nlohmann::ordered_json value = parse_stored_json(*bytes);
        std::vector<std::string> entries;
        if (!value.is_array()) return entries;
        // Only texts are entries; anything else in a hand-edited file is skipped.
        for (const auto& element : value)
            if (element.is_string()) entries.push_back(element.get<std::string>());
        return entries;
    } catch (...) {
        report_current_failure("reading history.json");
        return {};
    }
}

void save_history(const std::vector<std::string>& entries) {
    try {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const std::string& entry : entries) list.push_back(entry);
        replace_stored_file(get_history_path(), to_stored_json(list));
    } catch (...) {
        report_current_failure("writing history.json");
    }
}

void add_history(std::string_view keyword) {
    const std::string entry = trim(keyword);
    // Blank input returns before the file is read or written.
    if (entry.empty()) return;
    std::vector<std::string> entries = load_history();
    // Removed before the insert, so a repeated keyword moves instead of doubling: adding "c" to a,
    // b, c gives c, a, b. The comparison is exact, so "Foo" and "foo" are separate entries.
    if (const auto it = std::find(entries.begin(), entries.end(), entry); it != entries.end()) entries.erase(it);
    entries.insert(entries.begin(), entry);
    // A new keyword on a full list makes 21 entries; the resize drops the last, which is the
    // oldest.
    if (entries.size() > HISTORY_LIMIT) entries.resize(HISTORY_LIMIT);
    save_history(entries);
}

}  // namespace lumerith
