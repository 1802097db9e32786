#include "ui/weighted_row_layout.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>

namespace lumerith {

WeightedRowLayout::WeightedRowLayout(QWidget* parent) : QLayout(parent) {}

// The layout owns its items, but deleting a QWidgetItem leaves the widget itself to its parent.
WeightedRowLayout::~WeightedRowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void WeightedRowLayout::addWidget(QWidget* widget, int weight) {
    // Gives the widget the layout's parent widget as its parent, which QLayout leaves to addWidget
    // implementations.
    addChildWidget(widget);
    // A negative weight counts as 0: the item keeps its wished width and gets no share of the
    // rest.
    entries_.append({new QWidgetItem(widget), std::max(weight, 0)});
    invalidate();
}

void WeightedRowLayout::addItem(QLayoutItem* item) { entries_.append({item, 0}); }

int WeightedRowLayout::count() const { return static_cast<int>(entries_.size()); }

QLayoutItem* WeightedRowLayout::itemAt(int index) const {
    return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

QLayoutItem* WeightedRowLayout::takeAt(int index) {
    if (index < 0 || index >= entries_.size()) return nullptr;
    return entries_.takeAt(index).item;
}

Qt::Orientations WeightedRowLayout::expandingDirections() const { return Qt::Horizontal | Qt::Vertical; }

void WeightedRowLayout::set_height_from_first(bool on) {
    height_from_first_ = on;
    invalidate();
}

QSize WeightedRowLayout::total(bool minimum) const {
    int w = 0, h = 0, visible = 0;
    for (const Entry& e : entries_) {
        if (e.item->isEmpty()) continue;
        const QSize s = minimum ? e.item->minimumSize() : e.item->sizeHint();
        w += s.width();
        if (!height_from_first_ || visible == 0) h = std::max(h, s.height());
        ++visible;
    }
    if (visible > 1) w += spacing() * (visible - 1);
    const QMargins m = contentsMargins();
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

QSize WeightedRowLayout::sizeHint() const { return total(false); }

QSize WeightedRowLayout::minimumSize() const { return total(true); }

void WeightedRowLayout::setGeometry(const QRect& rect) {
    // The base class stores the rectangle that contentsRect() derives from, so this call has to
    // come first.
    QLayout::setGeometry(rect);
    const QRect area = contentsRect();
    QList<const Entry*> visible;
    for (const Entry& e : entries_) {
        if (!e.item->isEmpty()) visible.append(&e);
    }
    if (visible.isEmpty()) return;

    const int available = area.width() - spacing() * (static_cast<int>(visible.size()) - 1);
    QList<int> widths;
    int hint_sum = 0, min_sum = 0, weight_sum = 0;
    for (const Entry* e : visible) {
        hint_sum += e->item->sizeHint().width();
        min_sum += e->item->minimumSize().width();
        weight_sum += e->weight;
    }
    if (available >= hint_sum) {
        // Each item gets its wish, and the rest is shared by weight; the last
        // weighted item takes what rounding leaves.
        int extra = available - hint_sum;
        int given = 0, weights_seen = 0;
        for (const Entry* e : visible) {
            int share = 0;
            if (weight_sum > 0 && e->weight > 0) {
                weights_seen += e->weight;
                // With 10 spare pixels and weights 3, 2 and 1, the shares are 5, 3 and, as the
                // remainder, 2. Plain division would give the last item 1 and lose a pixel. If all
                // weights are 0, the spare width stays empty at the right.
                share = weights_seen == weight_sum ? extra - given : extra * e->weight / weight_sum;
                given += share;
            }
            widths.append(e->item->sizeHint().width() + share);
        }
    } else {
        // Too narrow for every wish: shrink each item towards its minimum in
        // proportion to how much it can give.
        const int room = std::max(available - min_sum, 0);
        // At least 1, to avoid dividing by zero when no item can shrink.
        const int give_sum = std::max(hint_sum - min_sum, 1);
        for (const Entry* e : visible) {
            const int min_w = e->item->minimumSize().width();
            const int give = e->item->sizeHint().width() - min_w;
            // Wishes 100 and 200 with minimums 50 and 100 in 240 pixels: room is 90 and give_sum
            // 150, so the widths are 80 and 160. The product is formed in long long so that it
            // cannot overflow int.
            widths.append(min_w + static_cast<int>(static_cast<long long>(room) * give / give_sum));
        }
    }
    int x = area.x();
    for (int i = 0; i < visible.size(); ++i) {
        visible[i]->item->setGeometry(QRect(x, area.y(), widths[i], area.height()));
        x += widths[i] + spacing();
    }
}

}  // namespace lumerith
