/*
 * Serves the table's cells straight from a store it does not own, as two stretches: the rows a
 * filter names, then a tail of store rows. view() maps a table row to one of the two, and data()
 * and rows() read through it. Binding a store or setting a filter resets the model and starts an
 * empty tail at the store's present end; append_new_results() then extends that tail.
 */
#include "ui/result_table_model.h"

#include <QColor>

#include "ui/colours.h"
#include "ui/qt_text.h"

namespace lumerith {

namespace {

constexpr int COLUMN_COUNT = static_cast<int>(RESULT_COLUMN_COUNT);

Qt::Alignment alignment_of(ColumnAlign align) {
    switch (align) {
        case ColumnAlign::right: return Qt::AlignRight;
        case ColumnAlign::centre: return Qt::AlignHCenter;
        case ColumnAlign::left: break;
    }
    return Qt::AlignLeft;
}

// The column's value read in place: the same text as result_cell gives.
QString cell_value(const RowView& r, const ResultColumn& column) {
    // A column points at either a numeric field or a text one; a null `number` selects the text.
    return column.number ? QString::number(r.*column.number) : q(r.*column.text);
}

}  // namespace

int ResultTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(filtered_.size() + (tail_end_ - tail_begin_));
}

int ResultTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

// `i` must lie in 0 to rowCount() - 1; it is not checked here. With 3 filtered rows and
// tail_begin_ 10, row 1 is filtered_[1], passed position 2, and row 4 is store row 10 + (4 - 3) =
// 11.
RowView ResultTableModel::view(int i) const {
    const auto k = static_cast<std::size_t>(i);
    if (k < filtered_.size()) return shown_view(*results_, filtered_[k], i + 1LL);
    return results_->view(tail_begin_ + (k - filtered_.size()));
}

std::vector<ResultRow> ResultTableModel::rows() const {
    std::vector<ResultRow> out;
    const int n = rowCount();
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out.push_back(row(i));
    return out;
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    // Also keeps view() from a null store: with none bound, both stretches are empty and
    // rowCount() is 0.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= COLUMN_COUNT) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return cell_value(view(index.row()), RESULT_COLUMNS[static_cast<std::size_t>(index.column())]);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(alignment_of(RESULT_COLUMNS[static_cast<std::size_t>(index.column())].align) |
                                       Qt::AlignVCenter);
        case Qt::ForegroundRole: return QColor(FG_TEXT);
        case Qt::BackgroundRole: return QColor(Qt::white);
        default: return {};
    }
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT) return {};
    switch (role) {
        case Qt::DisplayRole: return q(RESULT_COLUMNS[static_cast<std::size_t>(section)].heading);
        case Qt::BackgroundRole: return QColor(BG_ACCENT);
        case Qt::ForegroundRole: return QColor(FG_TEXT);
        default: return {};
    }
}

void ResultTableModel::bind_results(const RowStore* results) {
    beginResetModel();
    results_ = results;
    filtered_ = {};  // its memory too
    tail_begin_ = tail_end_ = results_ ? results_->size() : 0;
    endResetModel();
}

void ResultTableModel::clear() { set_rows({}); }

void ResultTableModel::set_rows(std::vector<ShownRow> rows) {
    beginResetModel();
    filtered_ = std::move(rows);
    if (!results_) filtered_ = {};  // nothing to read them from
    // Rows already in the store count as covered by the filter, so only later ones join the tail.
    // ResultList empties its store before calling clear(), which makes the tail start at 0.
    tail_begin_ = tail_end_ = results_ ? results_->size() : 0;
    endResetModel();
}

void ResultTableModel::append_new_results() {
    if (!results_) return;
    const std::size_t available = results_->size();
    // The list was emptied behind the model's back: start over from it.
    if (available < tail_end_) {
        bind_results(results_);
        return;
    }
    if (available == tail_end_) return;
    const int first = rowCount();
    // Qt wants the last row inclusive, hence the - 1, and the range is worked out before tail_end_
    // moves. With 3 filtered rows, a tail of 10 to 12 and 15 rows in the store, rows 5 to 7 are
    // announced.
    beginInsertRows({}, first, first + static_cast<int>(available - tail_end_) - 1);
    tail_end_ = available;
    endInsertRows();
}

}  // namespace lumerith
