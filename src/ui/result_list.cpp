#include "ui/result_list.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace lumerith {

namespace {

// Rows that the list keeps room for ahead of the rows arriving.
constexpr std::size_t HEADROOM = 4096;
// Rows copied into the larger block between two looks at the clock.
constexpr std::size_t COPY_SLICE = 128;

}  // namespace

ResultList::~ResultList() {
    // The table may outlive the list; it must not read the rows after this.
    if (model_) model_->bind_results(nullptr);
}

void ResultList::show_in(ResultTableModel* model) {
    if (model_) model_->bind_results(nullptr);
    model_ = model;
    if (model_) model_->bind_results(&rows_);
}

void ResultList::clear() {
    rows_.clear();
    if (model_) model_->clear();
}

void ResultList::show_new_rows() {
    if (model_) model_->append_new_results();
}

bool ResultList::may_append() const {
    // Small lists grow in place at no cost worth the trouble.
    return rows_.size() < rows_.capacity() || rows_.size() < 4 * HEADROOM || no_thread_;
}

void ResultList::make_room(std::chrono::steady_clock::time_point until) {
    if (!room_ready_ && making_.valid() && making_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        room_ = making_.get();
        room_ready_ = room_.capacity() > rows_.capacity();
        copied_ = 0;
        room_.clear();
    }
    if (room_ready_) {
        if (rows_.size() < copied_) {  // emptied by a new search: start over
            room_.clear();
            copied_ = 0;
        }
        while (copied_ < rows_.size()) {
            const std::size_t end = std::min(rows_.size(), copied_ + COPY_SLICE);
            room_.insert(room_.end(), rows_.begin() + static_cast<std::ptrdiff_t>(copied_),
                         rows_.begin() + static_cast<std::ptrdiff_t>(end));
            copied_ = end;
            if (std::chrono::steady_clock::now() > until) break;
        }
        if (copied_ == rows_.size()) {
            rows_.swap(room_);
            room_ready_ = false;
            copied_ = 0;
            retire(std::exchange(room_, {}));
        }
    }
    // Asked for as soon as the list is half full, so it is mostly ready in time.
    if (!room_ready_ && !making_.valid() && rows_.size() >= 2 * HEADROOM && 2 * rows_.size() >= rows_.capacity()) {
        const std::size_t want = std::max(2 * rows_.capacity(), rows_.size() + 4 * HEADROOM);
        try {
            making_ = std::async(std::launch::async, [want] {
                std::vector<ResultRow> block;
                block.resize(want);  // touches every page
                block.clear();
                return block;
            });
        } catch (const std::system_error&) {
            no_thread_ = true;
        }
    }
}

void ResultList::retire(std::vector<ResultRow> old) {
    // Freeing 100,000 rows takes longer than a call may; the last block freed
    // is long gone by the time the list has doubled again.
    if (freeing_.valid()) freeing_.wait();
    try {
        freeing_ = std::async(std::launch::async, [old = std::move(old)]() mutable { old = {}; });
    } catch (const std::system_error&) {
        // No thread to be had: the block is freed here, as the lambda goes.
    }
}

}  // namespace lumerith
