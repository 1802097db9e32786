/*
 * Turns a failure into one escaped line and writes it to standard error. The reporting functions
 * all end in write_line, which takes its text from report_line, so the escaping covers each route.
 */
#include "platform/report.h"

#include <cstdio>
#include <string>

#include "text/escape.h"

namespace lumerith {

std::string report_line(std::string_view operation, std::string_view message) {
    std::string line = "Error in ";
    line.append(escape_controls(operation)).append(": ").append(escape_controls(message));
    return line;
}

namespace {
void write_line(std::string_view operation, std::string_view message) noexcept {
    // Building the string can run out of memory; the exception is swallowed to keep the noexcept
    // promise, and the line is lost.
    try {
        std::string line = report_line(operation, message);
        line.append("\n");
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    } catch (...) {
    }
}
}  // namespace

void report_failure(std::string_view operation, const std::exception& e) noexcept { write_line(operation, e.what()); }

void report_problem(std::string_view operation, std::string_view message) noexcept { write_line(operation, message); }

void report_current_failure(std::string_view operation) noexcept {
    try {
        // Rethrows the exception being handled so that the clauses below can sort it by type. With
        // none being handled, this ends the program.
        throw;
    } catch (const std::exception& e) {
        report_failure(operation, e);
    } catch (...) {
        write_line(operation, "an unknown failure");
    }
}

}  // namespace lumerith
