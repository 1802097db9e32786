// The progress bar beside the status line: files searched out of all the
// candidate files while a search runs, hidden otherwise. (The status text
// after each file is results/search_wording.h's.)
#pragma once

class QProgressBar;
class QWidget;

namespace lumerith {

struct SearchProgress;

// A hidden bar showing "{done} / {total}".
QProgressBar* make_search_progress_bar(QWidget* parent);

// Shows `progress` while `searching`, hides the bar otherwise.
void show_search_progress(QProgressBar* bar, const SearchProgress& progress, bool searching);

}  // namespace lumerith
