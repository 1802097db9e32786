// The one place where failures that the user is not to see are written: the
// standard error stream: one line with the operation and what went wrong.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace lumerith {

// The line without its line end: "Error in {operation}: {message}". One line,
// whatever the operation and the message hold: a path with a line feed or an
// escape sequence in it can neither split the line nor drive the terminal.
std::string report_line(std::string_view operation, std::string_view message);

void report_failure(std::string_view operation, const std::exception& e) noexcept;
// For use inside catch (...): reports the exception being handled.
void report_current_failure(std::string_view operation) noexcept;
// A failure known only by its description (no exception behind it).
void report_problem(std::string_view operation, std::string_view message) noexcept;

}  // namespace lumerith
