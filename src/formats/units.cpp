/*
 * Supplies the default for sinks that ignore swallowed failures.
 */
#include "formats/units.h"

namespace lumerith {

// Drops the failure; override it to notice partial reads.
void UnitSink::on_failure(const FileFailure&) noexcept {}

}  // namespace lumerith
