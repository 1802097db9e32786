/*
 * Creates the bar hidden, then on each call fits the search's counts into its int range and shows
 * or hides it.
 */
#include "ui/search_progress.h"

#include <QProgressBar>

#include <algorithm>
#include <climits>

#include "search/session.h"
#include "ui/widgets.h"

namespace lumerith {

QProgressBar* make_search_progress_bar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("searchProgress"));
    bar->setTextVisible(true);
    bar->setFormat(QStringLiteral("%v / %m"));
    bar->setAlignment(Qt::AlignCenter);
    bar->setFixedWidth(average_chars(bar, 28));
    bar->setVisible(false);
    return bar;
}

void show_search_progress(QProgressBar* bar, const SearchProgress& progress, bool searching) {
    if (!bar) return;
    if (!searching) {
        bar->setVisible(false);
        return;
    }
    // The bar counts in int; a search of more files than that is not a concern.
    const int total = static_cast<int>(std::clamp<long long>(progress.total_files, 0, INT_MAX));
    // Bounded by the clamped total, so 12 done of 10 shows as 10 / 10.
    const int done = static_cast<int>(std::clamp<long long>(progress.files_done, 0, total));
    // The range goes first, since QProgressBar ignores a value outside its current range. A total
    // of 0 gives the range 0 to 0, which Qt shows as a busy indicator.
    bar->setRange(0, total);
    bar->setValue(done);
    bar->setVisible(true);
}

}  // namespace lumerith
