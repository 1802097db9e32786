// What a search says, put into words for both front ends: the refusals, the
// progress after each file, the end of the search, and the troubles of the
// text cache and the shared index. The engine hands these over as data.
#pragma once

#include <optional>
#include <string>

#include "cache/unit_store.h"
#include "search/session.h"

namespace lumerith {

// The message of a refusal (empty for none).
const char* refusal_text(SearchRefusal refusal);

// The window's status after each file: "検索中... {files_done}/{total_files} ファイル".
std::string progress_status_text(const FileProgress& progress);
// The terminal's progress line: "{files_done}/{total_files} ファイル  ヒット {files_matched} ファイル",
// and while a page is read by character recognition
// "  文字認識 {page}/{pages} ページ: {file name}" behind it.
std::string progress_line_text(const SearchProgress& progress);
// The window's status while a page is read by character recognition: the
// counts of the last progress item, then
// "（文字認識 {page}/{pages} ページ: {file name}）". Without such a page, the
// status of the last progress item.
std::string ocr_page_status_text(const SearchProgress& progress);

// "検索完了: {total} ファイル中 {matched} ファイルにヒット", or the cancelled form.
std::string done_status_text(const SearchDone& done);
// The closing box's title and text for a search that gave `rows` rows.
std::string done_box_title(const SearchDone& done);
std::string done_box_text(const SearchDone& done, long long rows);

// The one plain line (English, for the error stream and the window's error
// box) that says what a store did or why it is off ("the text cache is off
// for this search: cannot open ...: ..."). Empty for nothing.
std::string store_trouble_line(const StoreTrouble& trouble);
std::string store_trouble_line(const std::optional<StoreTrouble>& trouble);

}  // namespace lumerith
