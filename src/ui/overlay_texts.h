// Every Japanese text of the overlay settings window and of the six overlay
// commands' boxes. A word in braces ({count}, {text}, {font}, {template},
// {dx}, {dy}) stands for a value put in when the box is shown.
#pragma once

#include "printing/print_log.h"

namespace lumerith::overlay_texts {

// The overlay settings window.
inline constexpr const char* WINDOW_TITLE = "オーバーレイ設定（透かし・テンプレート）";
inline constexpr const char* CAPTION_OUTER = "PDFオーバーレイ設定";
inline constexpr const char* CAPTION_WATERMARK = "透かし設定（選択PDFに透かし追加）";
inline constexpr const char* CAPTION_TEMPLATE = "テンプレート重ね合わせ設定";
inline constexpr const char* LABEL_TEXT = "透かし文字:";
inline constexpr const char* LABEL_FONT = "フォント:";
inline constexpr const char* LABEL_SIZE = "文字サイズ:";
inline constexpr const char* LABEL_POS_X = "横位置(%):";
inline constexpr const char* LABEL_POS_Y = "縦位置(%):";
inline constexpr const char* HINT_POSITION = "※0=左/上, 50=中央, 100=右/下";
inline constexpr const char* LABEL_TEMPLATE = "テンプレートPDF:";
inline constexpr const char* BUTTON_BROWSE = "参照";
inline constexpr const char* LABEL_OFFSET_X = "横オフセット(pt):";
inline constexpr const char* LABEL_OFFSET_Y = "縦オフセット(pt):";
inline constexpr const char* HINT_OFFSET = "※正の値で右 / 下に移動";
inline constexpr const char* BUTTON_CLOSE = "閉じる";

// The template chooser.
inline constexpr const char* TEMPLATE_CHOOSER_TITLE = "テンプレートPDFを選択";
inline constexpr const char* PDF_FILTER_NAME = "PDFファイル";
inline constexpr const char* ALL_FILES_FILTER_NAME = "すべてのファイル";

// The settings checks, the same in every command that makes them.
inline constexpr const char* MSG_TEXT_UNSET = "透かし文字が設定されていません。「オーバーレイ設定」で設定してください。";
inline constexpr const char* MSG_TEMPLATE_UNSET =
    "テンプレートPDFが設定されていません。「オーバーレイ設定」で設定してください。";
inline constexpr const char* MSG_TEMPLATE_MISSING = "テンプレートPDFが見つかりません。\n{template}";
// Heading of the failed print requests in the all-rows commands' closing box.
inline constexpr const char* PRINT_ERROR_HEADING = "【印刷エラー】";

// One command's boxes. The selected-rows commands use `failures` (followed by
// the failed paths), `done_title` and `done`; the all-rows commands
// `result_line`, `failure_heading` and `mode_label` (the print log's mode,
// printing/print_log.h).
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
    const char* mode_label = nullptr;
};

inline constexpr CommandTexts WATERMARK_SELECTED{
    .title = "透かし追加",
    .no_rows = "透かしを追加するPDFが選択されていません。",
    .no_pdf = "選択された行にPDFファイルがありません。",
    .question_title = "透かし追加確認",
    .question = "選択されている {count} 件のPDFに透かしを追加しますか？\n文字: {text}\nフォント: {font}",
    .failures = "一部のPDFへの透かし追加に失敗しました。\n\n",
    .done_title = "透かし追加完了",
    .done = "{count} 件のPDFに透かしを追加しました。\n元のPDFと同じフォルダに *_wm.pdf で保存しています。",
};

inline constexpr CommandTexts TEMPLATE_SELECTED{
    .title = "テンプレート重ね合わせ",
    .no_rows = "重ね合わせ対象のPDFが選択されていません。",
    .no_pdf = "選択された行にPDFファイルがありません。",
    .question_title = "テンプレート重ね合わせ確認",
    .question = "選択されている {count} 件のPDFにテンプレートを重ね合わせますか？\nテンプレート: {template}\n"
                "オフセット: X={dx} pt, Y={dy} pt",
    .failures = "一部のPDFのテンプレート重ね合わせに失敗しました。\n\n",
    .done_title = "テンプレート重ね合わせ完了",
    .done = "{count} 件のPDFにテンプレートを重ね合わせました。\n元のPDFと同じフォルダに *_tpl.pdf で保存しています。",
};

inline constexpr CommandTexts BOTH_SELECTED{
    .title = "透かし＋テンプレ",
    .no_rows = "処理対象のPDFが選択されていません。",
    .no_pdf = "選択された行にPDFファイルがありません。",
    .question_title = "透かし＋テンプレ確認",
    .question = "選択されている {count} 件のPDFに透かしとテンプレートを重ね合わせますか？\n文字: {text}（{font}）\n"
                "テンプレート: {template}",
    .failures = "一部のPDFの透かし＋テンプレート重ね合わせに失敗しました。\n\n",
    .done_title = "透かし＋テンプレ完了",
    .done = "{count} 件のPDFに透かし＋テンプレート重ね合わせを行いました。\n"
            "元のPDFと同じフォルダに *_wm_tpl.pdf で保存しています。",
};

inline constexpr CommandTexts WATERMARK_ALL{
    .title = "透かし＋一括印刷",
    .no_rows = "対象のPDFが一覧にありません。",
    .no_pdf = "一覧にPDFファイルがありません。",
    .question_title = "透かし＋一括印刷確認",
    .question = "抽出されている {count} 件のPDFに透かしを追加し、そのファイルを一括印刷しますか？\n文字: {text}\n"
                "フォント: {font}",
    .result_line = "{count} 件のPDFに透かしを追加し、印刷を開始しました。",
    .failure_heading = "【透かし追加エラー】",
    .mode_label = print_modes::WATERMARK_ALL,
};

inline constexpr CommandTexts TEMPLATE_ALL{
    .title = "テンプレ＋一括印刷",
    .no_rows = "対象のPDFが一覧にありません。",
    .no_pdf = "一覧にPDFファイルがありません。",
    .question_title = "テンプレ＋一括印刷確認",
    .question = "抽出されている {count} 件のPDFにテンプレートを重ね合わせ、そのファイルを一括印刷しますか？\n"
                "テンプレート: {template}\nオフセット: X={dx} pt, Y={dy} pt",
    .result_line = "{count} 件のPDFにテンプレートを重ね合わせ、印刷を開始しました。",
    .failure_heading = "【重ね合わせエラー】",
    .mode_label = print_modes::TEMPLATE_ALL,
};

inline constexpr CommandTexts BOTH_ALL{
    .title = "透かし＋テンプレ＋一括印刷",
    .no_rows = "対象のPDFが一覧にありません。",
    .no_pdf = "一覧にPDFファイルがありません。",
    .question_title = "透かし＋テンプレ＋一括印刷確認",
    .question = "抽出されている {count} 件のPDFに透かし＋テンプレート重ね合わせを行い、一括印刷しますか？\n"
                "文字: {text}（{font}）\nテンプレート: {template}",
    .result_line = "{count} 件のPDFに透かし＋テンプレート重ね合わせを行い、印刷を開始しました。",
    .failure_heading = "【重ね合わせエラー】",
    .mode_label = print_modes::WATERMARK_TEMPLATE_ALL,
};

}  // namespace lumerith::overlay_texts
