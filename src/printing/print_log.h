// The print log, print_history.csv in the data folder: one record per printed
// file, only ever appended. UTF-8, a byte-order mark only at the start of an
// empty file, the header only in a file that did not exist, minimal quoting,
// CR LF after every record.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumerith {

// Which command printed: the log's "モード" field.
namespace print_modes {
inline constexpr const char* SELECTED = "個別印刷";
inline constexpr const char* ALL = "一括印刷";
inline constexpr const char* WATERMARK_ALL = "透かしオーバーレイ一括印刷";
inline constexpr const char* TEMPLATE_ALL = "テンプレオーバーレイ一括印刷";
inline constexpr const char* WATERMARK_TEMPLATE_ALL = "透かし＋テンプレオーバーレイ一括印刷";
}  // namespace print_modes

// The paths to print from the paths of table rows, in order: each text once
// (exact comparison), empty ones and those where nothing exists now left out.
std::vector<std::string> collect_existing_paths(std::span<const std::string> row_paths);

// One record: a field is quoted only when it holds a comma, a double quote, a
// carriage return or a line feed, with inner double quotes doubled. A field
// marked in `text_fields` that a spreadsheet would run as a formula is quoted
// with a leading apostrophe.
std::string print_log_record(std::span<const std::string> fields, std::span<const bool> text_fields = {});

// Appends one record per path (time, mode, keyword, file name, extension,
// path) to the log at `log_path`, in one write. Nothing happens for no paths.
// Throws std::system_error when the file cannot be opened or written; records
// are then either all there or none is.
void append_print_log(const std::string& log_path, std::span<const std::string> paths, std::string_view mode,
                      std::string_view keyword, std::string_view time_text);

}  // namespace lumerith
