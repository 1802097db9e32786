#include "ui/result_list.h"

#include "platform/page_memory.h"

namespace lumerith {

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
    const bool held_rows = !rows_.empty();
    rows_.clear();
    if (model_) model_->clear();
    // What the last search's rows and their filtered views left in the heap
    // goes back too.
    if (held_rows) return_free_heap();
}

void ResultList::show_new_rows() {
    if (model_) model_->append_new_results();
}

}  // namespace lumerith
