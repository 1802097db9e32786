// File collection: the candidate files below the folders of a search.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace lumerith {

// Walks each folder depth first (a folder's files before its sub-folders, in the
// order the file system lists them) and returns the paths of the files whose
// extension is a target (with `ocr`, image files too). Unlistable folders contribute nothing, silently (their
// paths go to `unlistable` when given); linked folders are not walked;
// duplicates are kept. A walk stops at the next folder once `cancel` is set
// (the search is going): what it found so far is returned.
std::vector<std::string> collect_files(const std::vector<std::string>& folders,
                                       std::vector<std::string>* unlistable = nullptr,
                                       const std::atomic<bool>* cancel = nullptr, bool ocr = false);

}  // namespace lumerith
