// The rows of the latest search, in arrival order: the application object's
// `results`. This class is their one owner, in a packed store
// (results/row_store.h) that grows by whole blocks, never copying the rows it
// has, and gives its memory back to the system when a new search empties it.
// The result table's model reads the cells from the store.
#pragma once

#include <QPointer>

#include "results/row_store.h"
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

    const RowStore& rows() const { return rows_; }
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }

    // Empties the list and the table (a new search), and gives their memory
    // back to the system.
    void clear();

    // An arriving row, copied into the store.
    void append(const ResultRow& row) { rows_.append(row); }
    // Shows the rows appended since the last call, as one insertion.
    void show_new_rows();

private:
    RowStore rows_;
    QPointer<ResultTableModel> model_;
};

}  // namespace lumerith
