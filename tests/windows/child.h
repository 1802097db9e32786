// The child mode of the test executable (see main.cpp).
#pragma once

namespace lumerith::testing {

inline constexpr const char* REPORT_START_FLAG = "--report-start";

}  // namespace lumerith::testing
