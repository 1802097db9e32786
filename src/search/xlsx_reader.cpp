// Placeholder until the xlsx reader lands: a xlsx file gives no units.
#include "search/search.h"

namespace lumerith {

void read_xlsx_units(const std::string&, UnitSink&) {}

}  // namespace lumerith
