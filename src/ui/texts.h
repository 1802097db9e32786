// Every Japanese text of the main window and of its commands, in one place so
// that wording is checked and changed here only. Texts that the command line
// shows too live with their logic: results/search_texts.h, results/columns.h.
#pragma once

namespace lumerith::texts {

inline constexpr const char* APP_NAME = "Lumerith";

// Box titles.
inline constexpr const char* TITLE_WARNING = "警告";
inline constexpr const char* TITLE_INFO = "情報";
inline constexpr const char* TITLE_ERROR = "エラー";
inline constexpr const char* TITLE_DONE = "完了";

// Area captions.
inline constexpr const char* CAPTION_FOLDERS = "検索対象フォルダ（最大5件）";
inline constexpr const char* CAPTION_KEYWORDS = "検索条件";
inline constexpr const char* CAPTION_FILTER = "抽出結果の絞り込み・印刷";
inline constexpr const char* CAPTION_OVERLAY = "オーバーレイ";

// Folder rows ({n} is 1 to 5).
inline constexpr const char* LABEL_FOLDER_PREFIX = "フォルダ";
inline constexpr const char* LABEL_FOLDER_SUFFIX = ":";
inline constexpr const char* BUTTON_BROWSE = "参照";
inline constexpr const char* BUTTON_CLEAR = "クリア";

// Display text and image areas.
inline constexpr const char* TEXT_UNSET = "テキスト未設定";
inline constexpr const char* IMAGE_UNSET = "画像未設定";

// Keyword area.
inline constexpr const char* LABEL_KEYWORD = "キーワード:";
inline constexpr const char* BUTTON_SEARCH = "検索開始";
inline constexpr const char* LABEL_HISTORY = "履歴:";
inline constexpr const char* BUTTON_CLEAR_HISTORY = "履歴クリア";
inline constexpr const char* TITLE_HISTORY_CLEARED = BUTTON_CLEAR_HISTORY;  // the box names the button
inline constexpr const char* BUTTON_SETTINGS = "設定";
inline constexpr const char* LABEL_MODE = "複数キーワード時の条件:";
inline constexpr const char* RADIO_AND = "AND（すべて含む）";
inline constexpr const char* RADIO_OR = "OR（いずれか含む）";
inline constexpr const char* CHECK_OCR = "画像のページを文字認識（OCR）";
inline constexpr const char* HINT_KEYWORDS = "※複数のワードで検索する場合はワードの間にスペースを挿入";

// Filter area.
inline constexpr const char* LABEL_FILTER_EXT = "拡張子:";
inline constexpr const char* LABEL_FILTER_NAME = "ファイル名:";
inline constexpr const char* CHECK_ONE_PER_FILE = "ファイルごとに1行で表示";
inline constexpr const char* BUTTON_APPLY_FILTER = "絞り込み適用";
inline constexpr const char* BUTTON_PRINT_SELECTED = "選択ファイルを印刷";
inline constexpr const char* BUTTON_PRINT_ALL = "一覧のファイルを一括印刷";

// Overlay area.
inline constexpr const char* LABEL_OVERLAY_SAVE = "PDF保存・印刷";
inline constexpr const char* LABEL_OVERLAY_PRINT = "一括印刷";
inline constexpr const char* BUTTON_WATERMARK = "透かし追加";
inline constexpr const char* BUTTON_TEMPLATE = "テンプレート重ね合わせ";
inline constexpr const char* BUTTON_WATERMARK_TEMPLATE = "透かし追加＋テンプレート";
inline constexpr const char* BUTTON_OVERLAY_SETTINGS = "オーバーレイ設定";

// Bottom bar.
inline constexpr const char* BUTTON_CANCEL = "中止";
inline constexpr const char* BUTTON_EXPORT = "CSV出力";
inline constexpr const char* BUTTON_CACHE = "キャッシュ";
inline constexpr const char* BUTTON_QUIT = "終了";
inline constexpr const char* STATUS_IDLE = "フォルダとキーワードを指定して「検索開始」を押してください。";

// The result table's headings are the result columns' (results/columns.h);
// the search's refusals and status texts are both front ends' (results/search_texts.h).

// Filtering and opening.
inline constexpr const char* MSG_NOTHING_TO_FILTER = "絞り込み対象の検索結果がありません。";
inline constexpr const char* STATUS_FILTER_PREFIX = "絞り込み: ";
inline constexpr const char* STATUS_FILTER_SUFFIX = " 件を表示";
inline constexpr const char* MSG_FILE_MISSING = "ファイルが存在しません。";
inline constexpr const char* MSG_OPEN_FAILED = "ファイルを開けませんでした。\n";

// CSV export.
inline constexpr const char* CSV_CHOOSER_TITLE = "CSV出力先を指定";
inline constexpr const char* CSV_FILTER_NAME = "CSVファイル";
inline constexpr const char* ALL_FILES_FILTER_NAME = "すべてのファイル";
inline constexpr const char* MSG_NOTHING_TO_EXPORT = "出力する検索結果がありません。";
inline constexpr const char* MSG_EXPORT_DONE = "CSV出力が完了しました。";
inline constexpr const char* MSG_EXPORT_FAILED = "CSV出力に失敗しました。\n";

// Shared by the settings windows and the list of unread files.
inline constexpr const char* LABEL_FONT = "フォント:";
inline constexpr const char* BUTTON_CLOSE = "閉じる";

// History.
inline constexpr const char* MSG_HISTORY_CLEARED = "検索履歴をクリアしました。";

// Image area.
inline constexpr const char* MSG_IMAGE_FAILED = "画像の読み込みに失敗しました。\n";

// The text cache window ("キャッシュ" in the bottom bar).
inline constexpr const char* CACHE_WINDOW_TITLE = "文字キャッシュ";
inline constexpr const char* CACHE_EXPLANATION =
    "PDF・Word・Excel・PowerPointのファイルから読み取った文字を、次の検索が速く済むように、"
    "このコンピューターに保存しています。";
inline constexpr const char* LABEL_CACHE_FOLDER = "保存先:";
inline constexpr const char* LABEL_CACHE_SIZE = "サイズ:";
inline constexpr const char* CACHE_SIZE_BYTES = " バイト";  // after the number
inline constexpr const char* CHECK_USE_CACHE = "キャッシュを使う";
inline constexpr const char* CACHE_OFF_BY_ENVIRONMENT =
    "環境変数 LUMERITH_CACHE=off が設定されているため、キャッシュは使われません。";
inline constexpr const char* LABEL_SHARED_INDEX = "チームの共有インデックス:";
inline constexpr const char* SHARED_INDEX_NONE = "使っていません";
// {server} between prefix and suffix.
inline constexpr const char* SHARED_INDEX_IN_USE_PREFIX = "使用中（サーバー: ";
inline constexpr const char* SHARED_INDEX_UNUSED_PREFIX = "キャッシュを使わないため未使用（サーバー: ";
inline constexpr const char* SHARED_INDEX_SUFFIX = "）";
inline constexpr const char* BUTTON_CLEAR_CACHE = "キャッシュを削除";
inline constexpr const char* TITLE_CLEAR_CACHE = BUTTON_CLEAR_CACHE;  // the question names the button
inline constexpr const char* ASK_CLEAR_CACHE =
    "文字キャッシュを削除しますか？\n次の検索では、すべてのファイルを読み直します。";
inline constexpr const char* MSG_CACHE_CLEARED = "文字キャッシュを削除しました。";
inline constexpr const char* MSG_CACHE_CLEAR_FAILED = "文字キャッシュを削除できませんでした。\n";

}  // namespace lumerith::texts
