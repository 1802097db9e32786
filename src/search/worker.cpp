#include "search/worker.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "platform/paths.h"
#include "platform/report.h"
#include "search/search.h"
#include "search/search_texts.h"

namespace lumerith {

namespace fs = std::filesystem;

namespace {

struct Listing {
    std::vector<std::string> files;
    std::vector<std::string> folders;  // real folders only: linked ones are not walked
};

// Lists one folder whole first, so that a listing failing part-way contributes
// nothing, as one that cannot start.
bool list_folder(const std::string& folder, Listing& out) {
    std::error_code ec;
    fs::directory_iterator it(fs_path(folder), ec);
    if (ec) return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        const fs::directory_entry& entry = *it;
        const auto u8name = entry.path().filename().u8string();
        std::string name(u8name.begin(), u8name.end());
        std::error_code type_ec;
        if (entry.is_directory(type_ec)) {
            // A link to a folder counts as a folder but is not walked.
            if (!entry.is_symlink(type_ec)) out.folders.push_back(std::move(name));
        } else {
            out.files.push_back(std::move(name));
        }
    }
    return !ec;
}

void walk(const std::string& folder, std::vector<std::string>& found, std::vector<std::string>* unlistable) {
    Listing listing;
    if (!list_folder(folder, listing)) {
        if (unlistable) unlistable->push_back(folder);
        return;
    }
    for (const std::string& name : listing.files) {
        if (TARGET_EXTS.contains(file_extension(name))) found.push_back(join_native(folder, name));
    }
    for (const std::string& name : listing.folders) walk(join_native(folder, name), found, unlistable);
}

std::vector<std::string> distinct_in_order(const std::vector<std::string>& keywords) {
    std::vector<std::string> out;
    for (const std::string& k : keywords) {
        if (std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
    }
    return out;
}

}  // namespace

std::vector<std::string> collect_files(const std::vector<std::string>& folders, std::vector<std::string>* unlistable) {
    std::vector<std::string> found;
    for (const std::string& folder : folders) walk(folder, found, unlistable);
    return found;
}

std::string progress_status_text(long long number, long long total) {
    return search_texts::STATUS_PROGRESS_PREFIX + std::to_string(number) + "/" + std::to_string(total) +
           search_texts::STATUS_PROGRESS_SUFFIX;
}

SearchResult combine_results(std::vector<SearchResult> results, bool several_keywords, bool and_mode) {
    if (!several_keywords) return results.empty() ? SearchResult{} : std::move(results.front());
    bool any = false;
    bool all = true;
    for (const SearchResult& r : results) {
        any = any || r.total > 0;
        all = all && r.total > 0;
    }
    if (!(and_mode ? all : any)) return {};

    SearchResult merged;
    std::unordered_map<std::string, std::size_t> index_of_label;
    for (SearchResult& r : results) {
        merged.total += r.total;
        for (MatchRecord& rec : r.records) {
            auto [it, fresh] = index_of_label.try_emplace(rec.location, merged.records.size());
            if (fresh) merged.records.push_back({rec.location, 0, std::move(rec.preview)});
            merged.records[it->second].count += rec.count;
        }
    }
    return merged;
}

void run_search_worker(std::vector<std::string> keywords, SearchMode mode, std::vector<std::string> file_list,
                       ResultQueue& queue, const std::atomic<bool>& cancel, const WorkerOptions& options) {
    const FileSearchFn search = options.search_file ? options.search_file : FileSearchFn(search_file_keywords);
    const bool several = keywords.size() != 1;
    const bool and_mode = mode == SearchMode::all_keywords;
    // A keyword named twice is searched once; its results count once.
    const std::vector<std::string> distinct = distinct_in_order(keywords);
    const long long total_files = static_cast<long long>(file_list.size());
    long long matched_files = 0;
    long long failed_files = 0;
    long long next_no = 1;
    long long number = 0;

    for (const std::string& path : file_list) {
        if (cancel.load()) break;
        ++number;
        FileResults found;
        try {
            found = search(path, distinct);
        } catch (...) {
            // Readers do not depend on the keyword, so a failure costs every keyword
            // of this file, exactly as searching each keyword on its own would.
            report_current_failure("search of " + path);
            found = FileResults(std::vector<SearchResult>(distinct.size()), true, true);
        }
        if (found.failed) {
            ++failed_files;
            if (!found.reported && options.report_quiet_failures)
                report_problem("search of " + path, "the file cannot be opened or read");
        }
        SearchResult file = combine_results(std::move(found.per_keyword), several, and_mode);
        if (file.total > 0) {
            ++matched_files;
            const std::string filename(base_name(path));
            if (file.records.empty()) {
                queue.put(SearchMessage::make_row({next_no++, filename, "-", file.total, file.total, {}, path}));
            }
            for (MatchRecord& rec : file.records) {
                queue.put(SearchMessage::make_row(
                    {next_no++, filename, std::move(rec.location), rec.count, file.total, std::move(rec.preview), path}));
            }
        }
        queue.put(SearchMessage::make_status(progress_status_text(number, total_files)));
    }
    queue.put(SearchMessage::make_done({total_files, matched_files, cancel.load(), failed_files}));
}

}  // namespace lumerith
