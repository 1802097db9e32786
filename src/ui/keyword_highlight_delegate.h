// Draws the result table's preview cells with every occurrence of every
// keyword of the search in bold and in an accent colour. Only the drawing
// changes: the cell's text, its tooltip and the exported CSV stay as they are.
#pragma once

#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

#include <string>
#include <utility>
#include <vector>

#include "text/fold.h"

namespace lumerith {

// The colour of a keyword on a row that is not selected; on a selected row
// keywords take the selection's text colour, in bold.
inline constexpr const char* FG_KEYWORD = "#c62828";

// Where the keywords occur in `text`, as (start, length) in UTF-16 units,
// sorted and merged where they touch or overlap. Each keyword is found as the
// search counts it: exact, case-sensitive, non-overlapping from the left.
std::vector<std::pair<int, int>> keyword_ranges(const QString& text, const QStringList& keywords);
// The same as the search counts under `match`: the keywords and the text
// folded, and each occurrence marked on the original characters it folds from.
std::vector<std::pair<int, int>> keyword_ranges(const QString& text, const QStringList& keywords,
                                                const MatchOptions& match);

class KeywordHighlightDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit KeywordHighlightDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    // The keywords of the latest search (empty ones are ignored).
    void set_keywords(const std::vector<std::string>& keywords, const MatchOptions& match = {});
    const QStringList& keywords() const { return keywords_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QStringList keywords_;
    MatchOptions match_;
};

}  // namespace lumerith
