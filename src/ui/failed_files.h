// The files that the last search could not read, and why, for the user: the
// status area's button and the list it opens. The search hands its failures up
// as data; this is where the window puts them into Japanese.
#pragma once

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

#include "formats/failure.h"

class QPushButton;
class QTableWidget;

namespace lumerith {

namespace failed_texts {
inline constexpr const char* WINDOW_TITLE = "読み込めなかったファイル";
inline constexpr const char* HEADING_NAME = "ファイル名";
inline constexpr const char* HEADING_REASON = "理由";
inline constexpr const char* HEADING_PATH = "パス";
}  // namespace failed_texts

// "読み込めなかったファイル: {n}件".
std::string failed_files_button_text(std::size_t count);
// Why one file could not be read, in plain Japanese; the English detail that
// the engine gives goes to the row's tooltip.
std::string failure_reason_text(FailureKind kind);

// The list: one row per file, in the order the search met them, with its
// name, reason and path. Modeless, so that the user can go on with the results
// while it is open.
class FailedFilesWindow final : public QDialog {
    Q_OBJECT
public:
    FailedFilesWindow(const std::vector<FileFailure>& failures, QWidget* owner);
    QTableWidget* table() const { return table_; }

private:
    QTableWidget* table_ = nullptr;
};

}  // namespace lumerith
