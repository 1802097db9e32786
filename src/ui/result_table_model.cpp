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
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RESULT_COLUMN_COUNT;
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= RESULT_COLUMN_COUNT) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return cell_text(rows_[static_cast<std::size_t>(index.row())], index.column());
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

void ResultTableModel::clear() {
    beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    endResetModel();
}

void ResultTableModel::set_rows(std::vector<ResultRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void ResultTableModel::append(std::vector<ResultRow>&& batch) {
    if (batch.empty()) return;
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(batch.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    endInsertRows();
    batch.clear();
}

}  // namespace lumerith
