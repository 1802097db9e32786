// The result CSV: UTF-8 without a byte-order mark, every field quoted, CR LF
// after every record.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "results/row_store.h"
#include "search/messages.h"

namespace lumerith {

// Record 1 (keyword text and time) and record 2 (headings).
std::string csv_head_records(std::string_view keyword_text, std::string_view time_text);
// One row's record.
std::string csv_row_record(const ResultRow& row);
// The same, added to `out`.
void append_csv_row_record(std::string& out, const ResultRow& row);
void append_csv_row_record(std::string& out, const RowView& row);
// Every row of a chunk, in order: the same records as one call per row.
void append_csv_chunk_records(std::string& out, const RowChunk& chunk);

// The head records, then one record per row.
void write_results_csv(std::ostream& out, std::string_view keyword_text, std::string_view time_text,
                       const std::vector<ResultRow>& rows);

// Creates or replaces the file at `path` and writes the CSV with the current
// local time. Throws std::system_error (its what() is the reason shown to the
// user) when the file cannot be created or written; what was written stays.
void export_results_csv(const std::string& path, std::string_view keyword_text, const std::vector<ResultRow>& rows);
void export_stored_results_csv(const std::string& path, std::string_view keyword_text, const RowStore& rows);

}  // namespace lumerith
