/*
 * Copies the matching rows in one pass and, in grouped mode, merges rows of one path into the
 * first of them. A map from path to index in `shown` finds that row again; an index stays valid
 * when the vector grows, where a pointer would not. Numbering comes last, once the list is final.
 */
#include "results/filter.h"

#include <unordered_map>

#include "platform/paths.h"
#include "text/text.h"

namespace lumerith {

std::vector<ResultRow> filter_rows(const std::vector<ResultRow>& results, std::string_view ext_choice,
                                   std::string_view name_text, bool one_per_file) {
    const bool by_ext = !ext_choice.empty() && ext_choice != ALL_EXTENSIONS;
    const std::string needle = to_lower(trim_view(name_text));

    std::vector<ResultRow> shown;
    std::unordered_map<std::string, std::size_t> group_of_path;
    for (const ResultRow& row : results) {
        if (by_ext && file_extension(row.path) != ext_choice) continue;
        if (!needle.empty() && to_lower(row.filename).find(needle) == std::string::npos) continue;
        if (!one_per_file) {
            shown.push_back(row);
            continue;
        }
        // Rows without a path cannot be grouped and are dropped, in this mode only.
        if (row.path.empty()) continue;
        auto [it, fresh] = group_of_path.try_emplace(row.path, shown.size());
        if (fresh) {
            shown.push_back(row);
            continue;
        }
        // A file with several places shows once: first place's count and preview,
        // the largest file count seen.
        ResultRow& group = shown[it->second];
        // File counts of 2, 5 and 3 leave 5.
        group.count_file = std::max(group.count_file, row.count_file);
        group.location = "複数箇所";
    }
    long long no = 0;
    for (ResultRow& row : shown) row.no = ++no;
    return shown;
}

}  // namespace lumerith
