#include "ui/result_table_model.h"

#include <QColor>

#include "ui/colours.h"
#include "ui/texts.h"

namespace lumerith {

const ResultColumn RESULT_COLUMNS[RESULT_COLUMN_COUNT] = {
    {texts::HEADINGS[0], 50, Qt::AlignRight},
    {texts::HEADINGS[1], 200, Qt::AlignLeft},
    {texts::HEADINGS[2], 120, Qt::AlignHCenter},
    {texts::HEADINGS[3], 100, Qt::AlignRight},
    {texts::HEADINGS[4], 120, Qt::AlignRight},
    {texts::HEADINGS[5], 350, Qt::AlignLeft},
    {texts::HEADINGS[6], 400, Qt::AlignLeft},
};

namespace {

QString cell_text(const ResultRow& r, int column) {
    switch (column) {
        case 0: return QString::number(r.no);
        case 1: return QString::fromStdString(r.filename);
        case 2: return QString::fromStdString(r.location);
        case 3: return QString::number(r.count_unit);
        case 4: return QString::number(r.count_file);
        case 5: return QString::fromStdString(r.preview);
        case 6: return QString::fromStdString(r.path);
        default: return {};
    }
}

}  // namespace

int ResultTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(filtered_.size() + (tail_end_ - tail_begin_));
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RESULT_COLUMN_COUNT;
}

const ResultRow& ResultTableModel::row(int i) const {
    const auto k = static_cast<std::size_t>(i);
    if (k < filtered_.size()) return filtered_[k];
    return results_->at(tail_begin_ + (k - filtered_.size()));
}

std::vector<ResultRow> ResultTableModel::rows() const {
    std::vector<ResultRow> out(filtered_);
    if (results_) out.insert(out.end(), results_->begin() + tail_begin_, results_->begin() + tail_end_);
    return out;
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= RESULT_COLUMN_COUNT) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return cell_text(row(index.row()), index.column());
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(RESULT_COLUMNS[index.column()].alignment | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            return QColor(FG_TEXT);
        case Qt::BackgroundRole:
            return QColor(Qt::white);
        default:
            return {};
    }
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= RESULT_COLUMN_COUNT) return {};
    switch (role) {
        case Qt::DisplayRole: return QString::fromUtf8(RESULT_COLUMNS[section].heading);
        case Qt::BackgroundRole: return QColor(BG_ACCENT);
        case Qt::ForegroundRole: return QColor(FG_TEXT);
        default: return {};
    }
}

void ResultTableModel::bind_results(const std::vector<ResultRow>* results) {
    beginResetModel();
    results_ = results;
    filtered_.clear();
    tail_begin_ = tail_end_ = results_ ? results_->size() : 0;
    endResetModel();
}

void ResultTableModel::clear() { set_rows({}); }

void ResultTableModel::set_rows(std::vector<ResultRow> rows) {
    beginResetModel();
    filtered_ = std::move(rows);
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
    beginInsertRows({}, first, first + static_cast<int>(available - tail_end_) - 1);
    tail_end_ = available;
    endInsertRows();
}

}  // namespace lumerith
