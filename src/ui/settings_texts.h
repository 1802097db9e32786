// The Japanese texts of the display settings window and of its commands. The
// placeholders, the error box, "フォント:", "閉じる" and "すべてのファイル" are
// the main window's (ui/texts.h), since every window must say the same.
#pragma once

namespace lumerith::settings_texts {

inline constexpr const char* WINDOW_TITLE = "画像・テキスト設定";

// Image frame.
inline constexpr const char* CAPTION_IMAGE = "画像設定";
inline constexpr const char* BUTTON_SELECT_IMAGE = "画像選択";

// Text frame.
inline constexpr const char* CAPTION_TEXT = "テキスト設定";
inline constexpr const char* LABEL_TEXT = "表示テキスト:";
inline constexpr const char* LABEL_SIZE = "サイズ:";

// The image chooser.
inline constexpr const char* IMAGE_CHOOSER_TITLE = "画像ファイルを選択";
inline constexpr const char* IMAGE_FILTER_NAME = "画像ファイル";

}  // namespace lumerith::settings_texts
