#include "results/filter.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "platform/paths.h"
#include "text/text.h"

namespace lumerith {

namespace {

// The groups of one row per file, by path: open addressing sized once for
// every file of the store, so that a million files cost no allocation each.
class PathGroups {
public:
    PathGroups(const RowStore& results, const std::vector<ShownRow>& shown, std::size_t files)
        : results_(results), shown_(shown) {
        std::size_t size = 16;
        while (size < 2 * files) size *= 2;
        slots_.assign(size, Slot{});
    }

    // The group of `path`; `fresh` (the group it starts) when it has none yet.
    std::size_t find_or_add(std::string_view path, std::size_t fresh) {
        const std::size_t hash = std::hash<std::string_view>{}(path);
        const auto tag = static_cast<std::uint32_t>(hash >> 32) | 1u;  // 0: empty
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.tag == 0) {
                slot = {tag, static_cast<std::uint32_t>(fresh)};
                return fresh;
            }
            if (slot.tag == tag && path_of(slot.group) == path) return slot.group;
        }
    }

private:
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t group = 0;
    };
    std::string_view path_of(std::size_t group) const {
        return results_.file_path(results_.file_of(shown_[group].index));
    }

    const RowStore& results_;
    const std::vector<ShownRow>& shown_;
    std::vector<Slot> slots_;
};

}  // namespace

RowView shown_view(const RowStore& results, const ShownRow& shown, long long no) {
    RowView v = results.view(shown.index);
    v.no = no;
    v.count_file = shown.count_file;
    if (shown.several) v.location = SEVERAL_PLACES;
    return v;
}

std::vector<ShownRow> filter_store(const RowStore& results, std::string_view ext_choice, std::string_view name_text,
                                   bool one_per_file) {
    const bool by_ext = !ext_choice.empty() && ext_choice != ALL_EXTENSIONS;
    const std::string needle = to_lower(trim_view(name_text));
    // Both tests look only at the file name and path, which a file's rows
    // share: each is made once per file.
    auto file_passes = [&](std::size_t f) {
        if (by_ext && file_extension(results.file_path(f)) != ext_choice) return false;
        return needle.empty() || to_lower(results.file_name(f)).find(needle) != std::string::npos;
    };

    std::vector<ShownRow> shown;
    std::optional<PathGroups> groups;
    if (one_per_file) groups.emplace(results, shown, results.file_count());
    std::size_t file = SIZE_MAX;
    bool passes = false;
    std::size_t group = 0;  // of `file`, when one_per_file
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results.file_of(i) != file) {
            file = results.file_of(i);
            passes = file_passes(file);
            if (passes && one_per_file) {
                const std::string_view path = results.file_path(file);
                if (path.empty()) {
                    passes = false;  // no file to stand for
                } else {
                    group = groups->find_or_add(path, shown.size());
                    if (group == shown.size()) {
                        shown.push_back({static_cast<std::uint32_t>(i), false, results.view(i).count_file});
                        continue;
                    }
                }
            }
        }
        if (!passes) continue;
        const RowView row = results.view(i);
        if (!one_per_file) {
            shown.push_back({static_cast<std::uint32_t>(i), false, row.count_file});
            continue;
        }
        // A file with several places shows once: first place's count and preview,
        // the largest file count seen.
        ShownRow& g = shown[group];
        g.count_file = std::max(g.count_file, row.count_file);
        g.several = true;
    }
    return shown;
}

std::vector<ResultRow> filter_rows(const std::vector<ResultRow>& results, std::string_view ext_choice,
                                   std::string_view name_text, bool one_per_file) {
    RowStore store;
    for (const ResultRow& r : results) store.append(r);
    const std::vector<ShownRow> shown = filter_store(store, ext_choice, name_text, one_per_file);
    std::vector<ResultRow> out;
    out.reserve(shown.size());
    for (std::size_t k = 0; k < shown.size(); ++k)
        out.push_back(shown_view(store, shown[k], static_cast<long long>(k) + 1).to_row());
    return out;
}

}  // namespace lumerith
