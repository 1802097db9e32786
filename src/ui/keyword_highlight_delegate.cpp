/*
 * Finds keywords in a cell's text and paints them in bold and colour. For each cell, paint asks
 * keyword_ranges for sorted, separate ranges, which formats_for turns into text formats and
 * lay_out measures. A text too wide for the cell is shortened by measuring trial lengths, and the
 * layout built last is the one drawn. Cells without a keyword go to the base class.
 */
#include "ui/keyword_highlight_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>

#include "ui/qt_text.h"

namespace lumerith {

namespace {

constexpr QChar ELLIPSIS(0x2026);

// Expects sorted ranges, as it stops at the first one past `length`. A range crossing the cut is
// shortened: with length 5, (3, 4) becomes (3, 2), so an ellipsis after the cut stays plain.
QList<QTextLayout::FormatRange> formats_for(const std::vector<std::pair<int, int>>& ranges, int length,
                                            const QColor& colour) {
    QList<QTextLayout::FormatRange> out;
    for (const auto& [start, len] : ranges) {
        if (start >= length) break;
        QTextLayout::FormatRange r;
        r.start = start;
        r.length = std::min(len, length - start);
        r.format.setFontWeight(QFont::Bold);
        r.format.setForeground(colour);
        out.push_back(r);
    }
    return out;
}

// One line of `text` laid out with the keywords' formats; its natural width.
qreal lay_out(QTextLayout& layout, const QString& text, const QFont& font,
              const QList<QTextLayout::FormatRange>& formats) {
    layout.clearLayout();
    layout.setText(text);
    layout.setFont(font);
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough that the line does not end early, so the natural width is that of the whole
    // text.
    line.setLineWidth(1e6);
    layout.endLayout();
    return line.naturalTextWidth();
}

// Overlapping or touching ranges as one, in order.
std::vector<std::pair<int, int>> merged_ranges(std::vector<std::pair<int, int>> found) {
    std::sort(found.begin(), found.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& [start, len] : found) {
        // The equal case joins touching ranges: (0, 3) and (3, 2) become (0, 5). The maximum below
        // keeps a range that contains the next: (0, 6) and (1, 2) stay (0, 6).
        if (!merged.empty() && start <= merged.back().first + merged.back().second) {
            const int end = std::max(merged.back().first + merged.back().second, start + len);
            merged.back().second = end - merged.back().first;
        } else {
            merged.emplace_back(start, len);
        }
    }
    return merged;
}

}  // namespace

std::vector<std::pair<int, int>> keyword_ranges(const QString& text, const QStringList& keywords,
                                                const MatchOptions& match) {
    if (!match.any()) return keyword_ranges(text, keywords);
    const QByteArray utf8 = text.toUtf8();
    const std::string_view original(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    // UTF-16 index of every UTF-8 offset that starts a character.
    std::vector<int> unit_at(original.size() + 1, 0);
    int units = 0;
    for (std::size_t i = 0; i < original.size(); ++i) {
        unit_at[i] = units;
        const auto c = static_cast<unsigned char>(original[i]);
        // Continuation bytes add nothing, and a four-byte character takes two UTF-16 units. For
        // "aあb" the offsets 0, 1 and 4 map to 0, 1 and 2.
        if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
    }
    // One entry past the last byte, for a match that ends with the text.
    unit_at[original.size()] = units;
    FoldedText folded;
    folded.assign(original, match);
    const std::string_view f = folded.text();
    std::vector<std::pair<int, int>> found;
    for (const QString& keyword : keywords) {
        const std::string key = fold_text(keyword.toStdString(), match);
        // An empty key would match without moving the search on, and the loop would not end.
        if (key.empty()) continue;
        for (std::size_t at = f.find(key); at != std::string_view::npos; at = f.find(key, at + key.size())) {
            // Offsets in the folded text need not be those of the original, so each goes back to
            // an original byte first and then to a UTF-16 index.
            const int begin = unit_at[folded.original_begin(at)];
            const int end = unit_at[folded.original_end(at + key.size())];
            found.emplace_back(begin, end - begin);
        }
    }
    return merged_ranges(std::move(found));
}

std::vector<std::pair<int, int>> keyword_ranges(const QString& text, const QStringList& keywords) {
    std::vector<std::pair<int, int>> found;
    for (const QString& keyword : keywords) {
        if (keyword.isEmpty()) continue;
        // Goes on after the whole match: "aa" in "aaaa" is found at 0 and 2, not at 1.
        for (qsizetype at = text.indexOf(keyword, 0, Qt::CaseSensitive); at >= 0;
             at = text.indexOf(keyword, at + keyword.size(), Qt::CaseSensitive)) {
            found.emplace_back(static_cast<int>(at), static_cast<int>(keyword.size()));
        }
    }
    return merged_ranges(std::move(found));
}

// Replaces the former keywords and options together; the cells show the change when they are next
// painted.
void KeywordHighlightDelegate::set_keywords(const std::vector<std::string>& keywords, const MatchOptions& match) {
    match_ = match;
    keywords_.clear();
    for (const std::string& k : keywords) {
        if (!k.empty()) keywords_.push_back(q(k));
    }
}

void KeywordHighlightDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    const auto ranges = keyword_ranges(text, keywords_, match_);
    if (ranges.empty()) {
        // Gets the untouched option, since the base class fills in its own copy.
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The cell without its text (background, selection, focus), then the text.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                            : QPalette::Inactive;
    const QColor plain = opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor accent = selected ? plain : QColor(FG_KEYWORD);
    // The inset Qt's common style gives item text, so that cells with and without keywords line
    // up.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(margin, 0, -margin, 0);

    // As the table elides any long text: cut at the right with an ellipsis,
    // measured with the bold keywords in.
    QTextLayout layout;
    QString shown = text;
    qreal width = lay_out(layout, shown, opt.font, formats_for(ranges, static_cast<int>(shown.size()), accent));
    if (width > area.width()) {
        // Binary search for the most units that fit together with the ellipsis; at 0 the ellipsis
        // stands alone.
        int lo = 0, hi = static_cast<int>(text.size());
        while (lo < hi) {
            // Rounded up so that the search ends: with lo 4 and hi 5, rounding down would try 4
            // again and again.
            const int mid = (lo + hi + 1) / 2;
            const QString candidate = text.left(mid) + ELLIPSIS;
            if (lay_out(layout, candidate, opt.font, formats_for(ranges, mid, accent)) <= area.width()) {
                lo = mid;
            } else {
                hi = mid - 1;
            }
        }
        // Never split a surrogate pair.
        if (lo > 0 && text.at(lo - 1).isHighSurrogate()) --lo;
        shown = text.left(lo) + ELLIPSIS;
        // The last trial may have had another length, so the layout is built again for the text to
        // be drawn.
        width = lay_out(layout, shown, opt.font, formats_for(ranges, lo, accent));
    }
    const qreal height = layout.lineAt(0).height();
    qreal x = area.left();
    // QRect::right() is one less than left plus width: for left 10 and width 100 it is 109, and a
    // text 30 wide starts at 80.
    if (opt.displayAlignment & Qt::AlignRight) x = area.right() + 1 - width;
    if (opt.displayAlignment & Qt::AlignHCenter) x = area.left() + (area.width() - width) / 2;
    const qreal y = area.top() + (area.height() - height) / 2;

    painter->save();
    // Keeps a line taller than the cell, or an ellipsis wider than it, out of the neighbouring
    // cells.
    painter->setClipRect(area);
    // The pen colours only the text without a format of its own; the keywords bring their colour
    // along.
    painter->setPen(plain);
    layout.draw(painter, QPointF(x, y));
    painter->restore();
}

}  // namespace lumerith
