#include "search/search.h"

#include "platform/paths.h"

namespace lumerith {

namespace {
std::set<std::string, std::less<>> make_target_exts() {
    std::set<std::string, std::less<>> exts{".pdf", ".docx", ".xlsx", ".csv", ".txt", ".md", ".html", ".htm", ".xml"};
    if (HAS_PPTX) exts.insert(".pptx");
    return exts;
}

SearchResult search_one(UnitReader reader, const std::string& path, const std::string& keyword) {
    return std::move(search_units(reader, path, std::span<const std::string>(&keyword, 1)).per_keyword.front());
}
}  // namespace

const std::set<std::string, std::less<>> TARGET_EXTS = make_target_exts();

UnitReader reader_for(std::string_view path) {
    const std::string ext = file_extension(path);
    if (ext == ".pdf") return read_pdf_units;
    if (ext == ".docx") return read_docx_units;
    if (ext == ".xlsx") return read_xlsx_units;
    if (ext == ".pptx" && HAS_PPTX) return read_pptx_units;
    if (ext == ".csv" || ext == ".txt" || ext == ".md" || ext == ".html" || ext == ".htm" || ext == ".xml")
        return read_text_units;
    return nullptr;
}

FileResults search_file_keywords(const std::string& path, std::span<const std::string> keywords) {
    const UnitReader reader = reader_for(path);
    if (!reader) return std::vector<SearchResult>(keywords.size());
    return search_units(reader, path, keywords);
}

FileResults search_file_combined(const std::string& path, std::span<const std::string> keywords, CombineRule rule,
                                 const std::atomic<bool>* cancel) {
    const UnitReader reader = reader_for(path);
    if (!reader) {
        FileResults none;
        none.combined = SearchResult{};
        return none;
    }
    return search_units_combined(reader, path, keywords, rule, cancel);
}

std::vector<SearchResult> search_in_file_multi(const std::string& path, std::span<const std::string> keywords) {
    return search_file_keywords(path, keywords).per_keyword;
}

SearchResult search_in_file(const std::string& path, const std::string& keyword) {
    return std::move(search_in_file_multi(path, std::span<const std::string>(&keyword, 1)).front());
}

SearchResult search_in_text_based(const std::string& path, const std::string& keyword) {
    return search_one(read_text_units, path, keyword);
}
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
    if (!HAS_PPTX) return {};
    return search_one(read_pptx_units, path, keyword);
}

}  // namespace lumerith
