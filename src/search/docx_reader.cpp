// Placeholder until the docx reader lands: a docx file gives no units.
#include "search/search.h"

namespace lumerith {

void read_docx_units(const std::string&, UnitSink&) {}

}  // namespace lumerith
