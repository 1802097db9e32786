// The line on the error stream for a file that could not be searched:
// "Error in {operation} of {path}: {reason}", with control characters in the
// path or the reason escaped so that the line stays one line.
#pragma once

#include <string>

#include "formats/failure.h"

namespace lumerith {

// What the line says failed: "{operation} of {path}" ("search worker" alone
// for a failure of no one file).
std::string failed_operation(const FileFailure& failure);
// The whole line, without its line end.
std::string failure_line(const FileFailure& failure);

}  // namespace lumerith
