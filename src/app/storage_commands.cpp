// The window side of the stored state: the folder rows' browse and clear, and
// the keyword history list.
#include <QComboBox>
#include <QLineEdit>

#include "app/file_search_app.h"
#include "storage/config.h"
#include "storage/history.h"
#include "ui/dialogs.h"
#include "ui/history_list.h"
#include "ui/qt_text.h"
#include "ui/texts.h"

namespace lumerith {

void FileSearchApp::store_folder_fields(const FolderFields& folders) {
    update_config([&](AppConfig& config) { set_folder_keys(config, folders); });
}

void FileSearchApp::browse_folder(int index) {
    if (index < 0 || index >= FOLDER_FIELD_COUNT) return;
    const std::string chosen = dialogs_.choose_folder({});
    if (chosen.empty()) return;
    widgets_.folder_entries[static_cast<std::size_t>(index)]->setText(q(chosen));
    // Stored exactly as the fields stand, spaces included: only a search trims.
    store_folder_fields(folder_fields());
}

void FileSearchApp::drop_folder(int index, const std::string& folder) {
    if (index < 0 || index >= FOLDER_FIELD_COUNT || folder.empty()) return;
    // As a folder chosen with "参照".
    widgets_.folder_entries[static_cast<std::size_t>(index)]->setText(q(folder));
    store_folder_fields(folder_fields());
}

void FileSearchApp::clear_single_folder(int index) {
    if (index < 0 || index >= FOLDER_FIELD_COUNT) return;
    widgets_.folder_entries[static_cast<std::size_t>(index)]->clear();
    store_folder_fields(folder_fields());
}

void FileSearchApp::refresh_history() {
    QComboBox* combo = widgets_.history_combo;
    const QSignalBlocker quiet(combo);
    set_history_entries(combo, load_history());
    // Refilling must not change the shown text: it stays the entry picked
    // last, chosen again when still listed and shown as placeholder when not.
    const QString shown = q(history_shown_);
    const int at = history_shown_.empty() ? -1 : find_history_entry(combo, shown);
    combo->setCurrentIndex(at);
    combo->setPlaceholderText(at < 0 ? shown : QString());
}

void FileSearchApp::clear_history() {
    save_history({});
    refresh_history();
    widgets_.keyword_entry->clear();
    dialogs_.information(texts::TITLE_HISTORY_CLEARED, texts::MSG_HISTORY_CLEARED);
}

void FileSearchApp::on_history_selected() {
    const QString text = history_entry(widgets_.history_combo, widgets_.history_combo->currentIndex());
    if (text.isEmpty()) return;
    history_shown_ = text.toStdString();
    widgets_.keyword_entry->setText(text);
}

}  // namespace lumerith
