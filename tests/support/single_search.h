// One reader, one keyword: what each format's tests search with. The program
// itself searches through search_in_file and the worker.
#pragma once

#include <string>

#include "search/match.h"

namespace lumerith {

SearchResult search_in_pdf(const std::string& path, const std::string& keyword);
SearchResult search_in_docx(const std::string& path, const std::string& keyword);
SearchResult search_in_xlsx(const std::string& path, const std::string& keyword);
SearchResult search_in_pptx(const std::string& path, const std::string& keyword);

}  // namespace lumerith
