/*
 * Runs one format's reader over one file with a single keyword and returns the outcome as a
 * SearchResult; the four public functions differ only in the reader they pass.
 */
#include "support/single_search.h"

#include <span>

#include "formats/formats.h"
#include "formats/readers.h"
#include "search/matcher.h"
#include "support/per_keyword.h"

namespace lumerith {

namespace {
SearchResult search_one(UnitReader reader, const std::string& path, const std::string& keyword) {
    // The span views the caller's string directly, which outlives the matcher.
    KeywordMatcher matcher(std::span<const std::string>(&keyword, 1));
    reader(path, matcher, {.lines = &matcher});
    FileOutcome found = matcher.take_outcome();
    return testing::result_of(found);
}
}  // namespace

SearchResult search_in_pdf(const std::string& path, const std::string& keyword) {
    return search_one(read_pdf_units, path, keyword);
}
SearchResult search_in_docx(const std::string& path, const std::string& keyword) {
    return search_one(read_docx_units, path, keyword);
}
SearchResult search_in_xlsx(const std::string& path, const std::string& keyword) {
    return search_one(read_xlsx_units, path, keyword);
}
SearchResult search_in_pptx(const std::string& path, const std::string& keyword) {
    // Without PPTX support the file is not opened and a default result comes back.
    if (!HAS_PPTX) return {};
    return search_one(read_pptx_units, path, keyword);
}

}  // namespace lumerith
