// The texts of the result table's row menu and of its commands; the error
// box's title is the main window's (ui/texts.h).
#pragma once

namespace lumerith::row_texts {

inline constexpr const char* MENU_OPEN = "開く";
inline constexpr const char* MENU_OPEN_FOLDER = "フォルダを開く";
inline constexpr const char* MENU_COPY_PATHS = "パスをコピー";

inline constexpr const char* MSG_FOLDER_OPEN_FAILED = "フォルダを開けませんでした。\n";  // then the reason

}  // namespace lumerith::row_texts
