// The rows of the latest search, in arrival order: the application object's
// `results`. This class is their one owner. The result table's model reads
// them from here without copying, so that 100,000 arriving rows cost one move
// each; and the list grows without the pause that growing in place would
// cause with 100,000 rows (a new block, every page touched, every row moved
// at once): how is told beside the members that do it.
#pragma once

#include <QPointer>

#include <chrono>
#include <future>
#include <vector>

#include "ui/result_table_model.h"

namespace lumerith {

class ResultList {
public:
    ResultList() = default;
    ~ResultList();
    ResultList(const ResultList&) = delete;
    ResultList& operator=(const ResultList&) = delete;

    // The table that shows these rows from now on (empty until rows arrive).
    void show_in(ResultTableModel* model);

    const std::vector<ResultRow>& rows() const { return rows_; }
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }

    // Empties the list and the table (a new search).
    void clear();

    // Arriving rows: make_room once per batch, then append while may_append.
    // Appending never grows the list in place once it is large, so while the
    // larger block is not ready yet may_append says no and the rows wait.
    void make_room(std::chrono::steady_clock::time_point until);
    bool may_append() const;
    void append(ResultRow row) { rows_.push_back(std::move(row)); }
    // Shows the rows appended since the last call, as one insertion.
    void show_new_rows();

private:
    void retire(std::vector<ResultRow> old);

    std::vector<ResultRow> rows_;
    QPointer<ResultTableModel> model_;

    // Growing: a larger block is made, and its pages touched, on a thread of
    // its own; the rows are copied into it a slice per call; once all are
    // there the two change places, and the old block is freed on another
    // thread. Both threads are owned here and joined at the latest when the
    // list goes.
    std::future<std::vector<ResultRow>> making_;
    std::vector<ResultRow> room_;
    bool room_ready_ = false;
    bool no_thread_ = false;  // no thread to be had: the list grows in place
    std::size_t copied_ = 0;
    std::future<void> freeing_;
};

}  // namespace lumerith
