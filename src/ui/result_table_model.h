// The result table's rows: a flat model over a vector of ResultRow, with the
// result columns (headings, alignment) of results/columns.h. Appending takes whole batches so
// that a search delivering 100,000 rows stays smooth.
#pragma once

#include <QAbstractTableModel>

#include <vector>

#include "results/columns.h"

namespace lumerith {

// The table shows either every row of the search, in arrival order, or a
// filtered copy followed by the rows that arrived after the filter. Rows of
// the search are not copied: the model reads them from their owner, the
// ResultList (ui/result_list.h), so that 100,000 arriving rows cost one move
// each and the window stays responsive.
class ResultTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ResultTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The list that appended rows are read from; it must outlive the model or
    // be unbound (nullptr) first. Binding empties the table.
    void bind_results(const std::vector<ResultRow>* results);

    int size() const { return rowCount(); }
    const ResultRow& row(int i) const;
    std::vector<ResultRow> rows() const;

    // Removes every row (and with it the selection).
    void clear();
    // Shows `rows` (a filtered copy); rows of the search that arrive later
    // are shown after them.
    void set_rows(std::vector<ResultRow> rows);
    // Shows the rows that the search's list has gained since the last call,
    // announcing them as one insertion.
    void append_new_results();

private:
    std::vector<ResultRow> filtered_;
    const std::vector<ResultRow>* results_ = nullptr;
    std::size_t tail_begin_ = 0;  // results_[tail_begin_, tail_end_) follow filtered_
    std::size_t tail_end_ = 0;
};

}  // namespace lumerith
