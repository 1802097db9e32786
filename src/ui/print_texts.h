// The texts of the two print commands' boxes. The mode labels written into the
// print log, and the error-stream text of a file that is gone, are the
// printing library's (printing/print_log.h, printing/print_batch.h); the error
// box's title is the main window's (ui/texts.h).
#pragma once

namespace lumerith::print_texts {

inline constexpr const char* TITLE_PRINT = "印刷";
inline constexpr const char* TITLE_CONFIRM = "印刷確認";

// The selected rows.
inline constexpr const char* MSG_SELECT_ROWS = "印刷する行を選択してください。";
inline constexpr const char* MSG_NO_VALID_SELECTED = "選択された行に有効なファイルがありません。";
inline constexpr const char* ASK_SELECTED_SUFFIX =
    "件のファイルを印刷しますか？";  // "{count}件のファイルを印刷しますか？"

// Every listed row.
inline constexpr const char* MSG_NOTHING_LISTED = "印刷対象のファイルがありません。";
inline constexpr const char* MSG_NO_VALID_LISTED = "有効なファイルがありません。";
inline constexpr const char* ASK_ALL_PREFIX =
    "一覧に表示されている ";  // "一覧に表示されている {count}件のファイルを一括印刷しますか？"
inline constexpr const char* ASK_ALL_SUFFIX = "件のファイルを一括印刷しますか？";

// The closing boxes.
inline constexpr const char* MSG_SOME_FAILED =
    "一部のファイルの印刷に失敗しました。\n\n";  // then the failed paths, one a line
inline constexpr const char* MSG_STARTED_SUFFIX =
    "件のファイルの印刷を開始しました。";  // "{count}件のファイルの印刷を開始しました。"

}  // namespace lumerith::print_texts
