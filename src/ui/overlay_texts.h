// Every Japanese text of the overlay settings window and of the six overlay
// commands' boxes. A word in braces ({count}, {text}, {font}, {template},
// {dx}, {dy}) stands for a value put in when the box is shown. The settings
// checks' texts are the overlay library's (overlay/overlay_errors.h), since
// lumerith-stamp makes the same checks; "フォント:", "参照", "閉じる" and
// "すべてのファイル" are the main window's (ui/texts.h).
#pragma once

#include "ui/texts.h"

namespace lumerith::overlay_texts {

// The overlay settings window.
inline constexpr const char* WINDOW_TITLE = "オーバーレイ設定（透かし・テンプレート）";
inline constexpr const char* CAPTION_OUTER = "PDFオーバーレイ設定";
inline constexpr const char* CAPTION_WATERMARK = "透かし設定（選択PDFに透かし追加）";
inline constexpr const char* CAPTION_TEMPLATE = "テンプレート重ね合わせ設定";
inline constexpr const char* LABEL_TEXT = "透かし文字:";
inline constexpr const char* LABEL_SIZE = "文字サイズ:";
inline constexpr const char* LABEL_POS_X = "横位置(%):";
inline constexpr const char* LABEL_POS_Y = "縦位置(%):";
inline constexpr const char* HINT_POSITION = "※0=左/上, 50=中央, 100=右/下";
inline constexpr const char* LABEL_TEMPLATE = "テンプレートPDF:";
inline constexpr const char* LABEL_OFFSET_X = "横オフセット(pt):";
inline constexpr const char* LABEL_OFFSET_Y = "縦オフセット(pt):";
inline constexpr const char* HINT_OFFSET = "※正の値で右 / 下に移動";

// The template chooser.
inline constexpr const char* TEMPLATE_CHOOSER_TITLE = "テンプレートPDFを選択";
inline constexpr const char* PDF_FILTER_NAME = "PDFファイル";

// The boxes that every selected-rows command, or every all-rows command, shows alike.
inline constexpr const char* MSG_NO_PDF_SELECTED = "選択された行にPDFファイルがありません。";
inline constexpr const char* MSG_NO_ROWS_LISTED = "対象のPDFが一覧にありません。";
inline constexpr const char* MSG_NO_PDF_LISTED = "一覧にPDFファイルがありません。";
// Heading of the failed overlays in the template commands' closing box.
inline constexpr const char* OVERLAY_ERROR_HEADING = "【重ね合わせエラー】";
// Heading of the failed print requests in the all-rows commands' closing box.
inline constexpr const char* PRINT_ERROR_HEADING = "【印刷エラー】";

// One command's boxes. The selected-rows commands use `failures` (followed by
// the failed paths), `done_title` and `done`; the all-rows commands
// `result_line` and `failure_heading`.
struct CommandTexts {
    const char* title;
    const char* no_rows;
    const char* no_pdf;
    const char* question_title;
    const char* question;
    const char* failures = nullptr;
    const char* done_title = nullptr;
    const char* done = nullptr;
    const char* result_line = nullptr;
    const char* failure_heading = nullptr;
};

inline constexpr CommandTexts WATERMARK_SELECTED{
    .title = texts::BUTTON_WATERMARK,  // the button's name
    .no_rows = "透かしを追加するPDFが選択されていません。",
    .no_pdf = MSG_NO_PDF_SELECTED,
    .question_title = "透かし追加確認",
    .question = "選択されている {count} 件のPDFに透かしを追加しますか？\n文字: {text}\nフォント: {font}",
    .failures = "一部のPDFへの透かし追加に失敗しました。\n\n",
    .done_title = "透かし追加完了",
    .done = "{count} 件のPDFに透かしを追加しました。\n元のPDFと同じフォルダに *_wm.pdf で保存しています。",
};

inline constexpr CommandTexts TEMPLATE_SELECTED{
    .title = texts::BUTTON_TEMPLATE,  // the button's name
    .no_rows = "重ね合わせ対象のPDFが選択されていません。",
    .no_pdf = MSG_NO_PDF_SELECTED,
    .question_title = "テンプレート重ね合わせ確認",
    .question =
        "選択されている {count} 件のPDFにテンプレートを重ね合わせますか？\nテンプレート: {template}\n"
        "オフセット: X={dx} pt, Y={dy} pt",
    .failures = "一部のPDFのテンプレート重ね合わせに失敗しました。\n\n",
    .done_title = "テンプレート重ね合わせ完了",
    .done = "{count} 件のPDFにテンプレートを重ね合わせました。\n元のPDFと同じフォルダに *_tpl.pdf で保存しています。",
};

inline constexpr CommandTexts BOTH_SELECTED{
    .title = "透かし＋テンプレ",
    .no_rows = "処理対象のPDFが選択されていません。",
    .no_pdf = MSG_NO_PDF_SELECTED,
    .question_title = "透かし＋テンプレ確認",
    .question =
        "選択されている {count} 件のPDFに透かしとテンプレートを重ね合わせますか？\n文字: {text}（{font}）\n"
        "テンプレート: {template}",
    .failures = "一部のPDFの透かし＋テンプレート重ね合わせに失敗しました。\n\n",
    .done_title = "透かし＋テンプレ完了",
    .done =
        "{count} 件のPDFに透かし＋テンプレート重ね合わせを行いました。\n"
        "元のPDFと同じフォルダに *_wm_tpl.pdf で保存しています。",
};

inline constexpr CommandTexts WATERMARK_ALL{
    .title = "透かし＋一括印刷",
    .no_rows = MSG_NO_ROWS_LISTED,
    .no_pdf = MSG_NO_PDF_LISTED,
    .question_title = "透かし＋一括印刷確認",
    .question =
        "抽出されている {count} 件のPDFに透かしを追加し、そのファイルを一括印刷しますか？\n文字: {text}\n"
        "フォント: {font}",
    .result_line = "{count} 件のPDFに透かしを追加し、印刷を開始しました。",
    .failure_heading = "【透かし追加エラー】",
};

inline constexpr CommandTexts TEMPLATE_ALL{
    .title = "テンプレ＋一括印刷",
    .no_rows = MSG_NO_ROWS_LISTED,
    .no_pdf = MSG_NO_PDF_LISTED,
    .question_title = "テンプレ＋一括印刷確認",
    .question =
        "抽出されている {count} 件のPDFにテンプレートを重ね合わせ、そのファイルを一括印刷しますか？\n"
        "テンプレート: {template}\nオフセット: X={dx} pt, Y={dy} pt",
    .result_line = "{count} 件のPDFにテンプレートを重ね合わせ、印刷を開始しました。",
    .failure_heading = OVERLAY_ERROR_HEADING,
};

inline constexpr CommandTexts BOTH_ALL{
    .title = "透かし＋テンプレ＋一括印刷",
    .no_rows = MSG_NO_ROWS_LISTED,
    .no_pdf = MSG_NO_PDF_LISTED,
    .question_title = "透かし＋テンプレ＋一括印刷確認",
    .question =
        "抽出されている {count} 件のPDFに透かし＋テンプレート重ね合わせを行い、一括印刷しますか？\n"
        "文字: {text}（{font}）\nテンプレート: {template}",
    .result_line = "{count} 件のPDFに透かし＋テンプレート重ね合わせを行い、印刷を開始しました。",
    .failure_heading = OVERLAY_ERROR_HEADING,
};

}  // namespace lumerith::overlay_texts
