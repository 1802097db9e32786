// The result table's rows: a flat model over a vector of ResultRow, seven
// columns in the field order of ResultRow. Appending takes whole batches so
// that a search delivering 100,000 rows stays smooth.
#pragma once

#include <QAbstractTableModel>

#include <vector>

#include "search/worker.h"

namespace lumerith {

struct ResultColumn {
    const char* heading;
    int width;  // initial width in pixels
    Qt::Alignment alignment;
};

inline constexpr int RESULT_COLUMN_COUNT = 7;
extern const ResultColumn RESULT_COLUMNS[RESULT_COLUMN_COUNT];

class ResultTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const std::vector<ResultRow>& rows() const { return rows_; }
    const ResultRow& row(int i) const { return rows_.at(static_cast<std::size_t>(i)); }

    // Removes every row (and with it the selection).
    void clear();
    // Replaces all rows at once.
    void set_rows(std::vector<ResultRow> rows);
    // Appends the rows at the end, announcing them as one insertion.
    void append(std::vector<ResultRow>&& batch);

private:
    std::vector<ResultRow> rows_;
};

}  // namespace lumerith
