/*
 * Joins a failure's operation and path into one phrase and passes it with the detail to
 * report_line for the finished line.
 */
#include "results/failure_line.h"

#include "platform/report.h"

namespace lumerith {

std::string failed_operation(const FileFailure& failure) {
    return failure.path.empty() ? failure.operation : failure.operation + " of " + failure.path;
}

std::string failure_line(const FileFailure& failure) { return report_line(failed_operation(failure), failure.detail); }

}  // namespace lumerith
