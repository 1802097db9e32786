// The keyword history: the last 20 keyword texts, newest first, in history.json.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumerith {

inline constexpr std::size_t HISTORY_LIMIT = 20;

std::string get_history_path();
// The stored list; empty when missing, and empty with a report on the error
// stream when unreadable or damaged. A valid non-array gives an empty list silently.
std::vector<std::string> load_history();
// Writes the whole list (temporary file, then rename); failures are reported only.
void save_history(const std::vector<std::string>& entries);
// Trims the text; if anything is left, moves it to the front (dropping the first
// equal entry) and keeps the first 20.
void add_history(std::string_view keyword);

}  // namespace lumerith
