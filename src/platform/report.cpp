#include "platform/report.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#if defined(__GNUC__)
#include <cxxabi.h>
#endif

namespace lumerith {

namespace {
std::string type_name(const std::type_info& t) {
#if defined(__GNUC__)
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && name) return name.get();
#endif
    return t.name();
}

void write_line(std::string_view operation, std::string_view type, std::string_view message) noexcept {
    try {
        std::string line = "Error in ";
        line.append(operation).append(": ").append(type).append(": ").append(message).append("\n");
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    } catch (...) {
    }
}
}  // namespace

void report_failure(std::string_view operation, const std::exception& e) noexcept {
    try {
        write_line(operation, type_name(typeid(e)), e.what());
    } catch (...) {
    }
}

void report_problem(std::string_view operation, std::string_view message) noexcept {
    try {
        std::string line = "Error in ";
        line.append(operation).append(": ").append(message).append("\n");
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    } catch (...) {
    }
}

void report_current_failure(std::string_view operation) noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        report_failure(operation, e);
    } catch (...) {
        write_line(operation, "unknown exception", "");
    }
}

}  // namespace lumerith
