// Runs a program from an argument vector and captures what it prints.
#pragma once

#include <string>
#include <vector>

namespace lumerith::testing {

struct ProcessResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

ProcessResult run_process(const std::vector<std::string>& argv);

}  // namespace lumerith::testing
