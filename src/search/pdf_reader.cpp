// Placeholder until the pdf reader lands: a pdf file gives no units.
#include "search/search.h"

namespace lumerith {

void read_pdf_units(const std::string&, UnitSink&) {}

}  // namespace lumerith
