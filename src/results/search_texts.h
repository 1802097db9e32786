// The texts of a search that the window and the command line both show: the
// refusals, the progress line and the closing status. Defined here once; put
// together in results/search_wording.h.
#pragma once

namespace lumerith::search_texts {

// Refusals, in the order they are checked.
inline constexpr const char* MSG_NO_KEYWORD = "検索キーワードを入力してください。";
inline constexpr const char* MSG_NO_FOLDER = "少なくとも1つの検索対象フォルダを指定してください。";
inline constexpr const char* MSG_ALREADY_RUNNING = "検索処理が既に実行中です。";
inline constexpr const char* MSG_NO_FILES = "対象ファイルが見つかりませんでした。";

// "検索中... {number}/{total} ファイル" after each file; on a terminal
// "{number}/{total} ファイル  ヒット {matched} ファイル".
inline constexpr const char* STATUS_SEARCHING = "検索中...";
inline constexpr const char* STATUS_PROGRESS_PREFIX = "検索中... ";
inline constexpr const char* STATUS_PROGRESS_SUFFIX = " ファイル";
inline constexpr const char* PROGRESS_HITS = "  ヒット ";
inline constexpr const char* STATUS_CANCEL_REQUESTED = "検索中止要求中...";

// While a page is read by character recognition, behind the file counts:
// "（文字認識 {page}/{pages} ページ: {file name}）" in the window, and
// "  文字認識 {page}/{pages} ページ: {file name}" on a terminal.
inline constexpr const char* STATUS_OCR_OPEN = "（文字認識 ";
inline constexpr const char* PROGRESS_OCR = "  文字認識 ";
inline constexpr const char* STATUS_OCR_PAGES = " ページ: ";
inline constexpr const char* STATUS_OCR_CLOSE = "）";
// What stands for the middle of a file name too long to show whole.
inline constexpr const char* NAME_CUT = "…";

// "検索完了: {total} ファイル中 {matched} ファイルにヒット", and the same after
// a cancel with "検索中止: " in front and "（中断時点）" behind.
inline constexpr const char* STATUS_DONE_1 = "検索完了: ";
inline constexpr const char* STATUS_CANCELLED_1 = "検索中止: ";
inline constexpr const char* STATUS_FILES_OF = " ファイル中 ";
inline constexpr const char* STATUS_FILES_HIT = " ファイルにヒット";
inline constexpr const char* STATUS_CANCELLED_TAIL = "（中断時点）";

// The closing box: title, then text ending in "{rows} 件".
inline constexpr const char* TITLE_SEARCH_DONE = "検索完了";
inline constexpr const char* TITLE_SEARCH_CANCELLED = "検索中止";
inline constexpr const char* MSG_DONE_PREFIX = "検索が完了しました。\nヒット件数: ";
inline constexpr const char* MSG_CANCELLED_PREFIX = "検索を中断しました。\n現在のヒット件数: ";
inline constexpr const char* MSG_ROWS_SUFFIX = " 件";

}  // namespace lumerith::search_texts
