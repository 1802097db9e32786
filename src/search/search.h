// Format dispatch: which reader searches a file, chosen by its extension.
#pragma once

#include <atomic>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "search/match.h"
#include "search/text_units.h"

namespace lumerith {

// Presentation support is part of the build.
inline constexpr bool HAS_PPTX = true;

// The lower-case extensions that a search collects (".pptx" only with HAS_PPTX).
extern const std::set<std::string, std::less<>> TARGET_EXTS;

// The reader for a path's extension, or nullptr when no reader takes it.
UnitReader reader_for(std::string_view path);

// One file, one keyword (never empty, free of white space). Catches nothing
// itself: what a reader lets through reaches the caller.
SearchResult search_in_file(const std::string& path, const std::string& keyword);
// One file, several keywords, read once: one result per keyword, in order,
// and whether a failure cut the reading short.
FileResults search_file_keywords(const std::string& path, std::span<const std::string> keywords);
// The same, combined by the worker's rule as the units arrive; stops reading
// (and marks the file abandoned) when `cancel` is set part-way.
FileResults search_file_combined(const std::string& path, std::span<const std::string> keywords, CombineRule rule,
                                 const std::atomic<bool>* cancel);
// The same, results only.
std::vector<SearchResult> search_in_file_multi(const std::string& path, std::span<const std::string> keywords);

// The readers. Each search_in_* is the single-keyword form of its read_*_units.
void read_text_units(const std::string& path, UnitSink& sink);
// The text reader with blocks of `block_size` bytes (0: the usual size); for
// tests of what happens at block boundaries.
void read_text_units_in_blocks(const std::string& path, UnitSink& sink, std::size_t block_size);
void read_pdf_units(const std::string& path, UnitSink& sink);
void read_docx_units(const std::string& path, UnitSink& sink);
void read_xlsx_units(const std::string& path, UnitSink& sink);
void read_pptx_units(const std::string& path, UnitSink& sink);

SearchResult search_in_text_based(const std::string& path, const std::string& keyword);
SearchResult search_in_pdf(const std::string& path, const std::string& keyword);
SearchResult search_in_docx(const std::string& path, const std::string& keyword);
SearchResult search_in_xlsx(const std::string& path, const std::string& keyword);
SearchResult search_in_pptx(const std::string& path, const std::string& keyword);

}  // namespace lumerith
