// The result table's rows: a flat model over the search's packed rows, with
// the result columns (headings, alignment) of results/columns.h. Appending
// takes whole batches so that a search delivering 100,000 rows stays smooth.
#pragma once

#include <QAbstractTableModel>

#include <vector>

#include "results/columns.h"
#include "results/filter.h"
#include "results/row_store.h"

namespace lumerith {

// The table shows either every row of the search, in arrival order, or a
// filtered view followed by the rows that arrived after the filter. Rows are
// not copied: the model reads each cell from their owner's store, the
// ResultList (ui/result_list.h); a filtered view names the rows it shows.
class ResultTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ResultTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The store that shown and appended rows are read from; it must outlive
    // the model or be unbound (nullptr) first. Binding empties the table.
    void bind_results(const RowStore* results);

    int size() const { return rowCount(); }
    // The i-th row as the table shows it.
    RowView view(int i) const;
    ResultRow row(int i) const { return view(i).to_row(); }
    std::vector<ResultRow> rows() const;

    // Removes every row (and with it the selection).
    void clear();
    // Shows the rows of a filter over the bound store; rows of the search that
    // arrive later are shown after them.
    void set_rows(std::vector<ShownRow> rows);
    // Shows the rows that the store has gained since the last call,
    // announcing them as one insertion.
    void append_new_results();

private:
    std::vector<ShownRow> filtered_;
    const RowStore* results_ = nullptr;
    std::size_t tail_begin_ = 0;  // results_[tail_begin_, tail_end_) follow filtered_
    std::size_t tail_end_ = 0;
};

}  // namespace lumerith
