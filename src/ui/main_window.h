// The main window's widgets and layout: six areas stacked top to bottom. The
// builder only creates, names and places the widgets; FileSearchApp fills
// them and connects them to its commands.
#pragma once

#include <array>

#include "storage/config.h"
#include "ui/row_menu.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableView;
class QWidget;

namespace lumerith {

class ControlsScrollArea;
class KeywordHighlightDelegate;
class ResultTableModel;

inline constexpr int DISPLAY_WRAP_WIDTH = 360;  // pixels
inline constexpr int IMAGE_BOX = 180;           // pixels, both sides
// Whole result rows that the table shows however short the window is.
inline constexpr int MIN_VISIBLE_ROWS = 8;

struct MainWindowWidgets {
    // The four upper areas, scrolled together when the window is short.
    ControlsScrollArea* controls_area = nullptr;

    // Folder area.
    std::array<QLineEdit*, FOLDER_FIELD_COUNT> folder_entries{};
    std::array<QPushButton*, FOLDER_FIELD_COUNT> browse_buttons{};
    std::array<QPushButton*, FOLDER_FIELD_COUNT> clear_buttons{};
    QLabel* text_display_label = nullptr;
    QLabel* main_image_label = nullptr;

    // Keyword area.
    QLineEdit* keyword_entry = nullptr;
    QPushButton* search_button = nullptr;
    QComboBox* history_combo = nullptr;
    QPushButton* clear_history_button = nullptr;
    QPushButton* settings_button = nullptr;
    QRadioButton* and_radio = nullptr;
    QRadioButton* or_radio = nullptr;
    QButtonGroup* mode_group = nullptr;
    // "区別しない:" the differences the search overlooks.
    QCheckBox* ignore_case_check = nullptr;
    QCheckBox* ignore_width_check = nullptr;
    QCheckBox* ignore_kana_check = nullptr;
    // Pictures (scanned pages, image files) read by character recognition.
    QCheckBox* ocr_check = nullptr;

    // Filter area.
    QComboBox* filter_ext_combo = nullptr;
    QLineEdit* filter_name_entry = nullptr;
    QCheckBox* filter_unique_check = nullptr;
    QPushButton* apply_filter_button = nullptr;
    QPushButton* print_selected_button = nullptr;
    QPushButton* print_all_button = nullptr;

    // Overlay area: [0] works on the selected rows and saves, [1] on all rows
    // and prints; within a row: watermark, template, both.
    std::array<std::array<QPushButton*, 3>, 2> overlay_buttons{};
    QPushButton* overlay_settings_button = nullptr;

    // Result area. `tree` is the result table, a flat table of rows; the name
    // is the one the rest of the system gives it.
    QTableView* tree = nullptr;
    ResultTableModel* model = nullptr;
    KeywordHighlightDelegate* preview_delegate = nullptr;
    // The rows' context menu (open, open the folder, copy the paths).
    RowMenu row_menu;

    // Bottom bar.
    QPushButton* cancel_button = nullptr;
    QPushButton* export_button = nullptr;
    QPushButton* cache_button = nullptr;  // "キャッシュ": the text cache window
    QPushButton* quit_button = nullptr;
    QLabel* status_label = nullptr;
    // Files searched out of all, beside the status line while a search runs.
    QProgressBar* progress_bar = nullptr;
    // "読み込めなかったファイル: {n}件" after a search that could not read
    // every file; hidden otherwise.
    QPushButton* failed_files_button = nullptr;
};

// Builds the widgets into `root` (as its central widget) and applies the
// colours. Start-up states: "中止" disabled, AND chosen, the filter controls
// at their defaults, the placeholders in the text and image areas, the idle
// status text.
MainWindowWidgets build_main_window(QMainWindow* root);

// Fills the extension choice: "(すべて)", then the extensions a search
// collects, sorted, the image files' among them only while `images` (the
// OCR choice) holds. The chosen one stays chosen while it is offered;
// otherwise "(すべて)" is. Nothing is filtered by it.
void offer_extensions(QComboBox* combo, bool images);

}  // namespace lumerith
