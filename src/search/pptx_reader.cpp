// Placeholder until the pptx reader lands: a pptx file gives no units.
#include "search/search.h"

namespace lumerith {

void read_pptx_units(const std::string&, UnitSink&) {}

}  // namespace lumerith
