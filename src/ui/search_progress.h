// The progress bar beside the status line: files searched out of all the
// candidate files while a search runs, hidden otherwise; and the status text
// after each file.
#pragma once

#include <string>

class QProgressBar;
class QWidget;

namespace lumerith {

struct SearchProgress;
struct FileProgress;

// "検索中... {files_done}/{total_files} ファイル".
std::string progress_status_text(const FileProgress& progress);

// A hidden bar showing "{done} / {total}".
QProgressBar* make_search_progress_bar(QWidget* parent);

// Shows `progress` while `searching`, hides the bar otherwise.
void show_search_progress(QProgressBar* bar, const SearchProgress& progress, bool searching);

}  // namespace lumerith
