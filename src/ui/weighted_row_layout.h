// A horizontal layout in which every item first gets the width it asks for,
// and only the width left over is shared by weight (3 : 2 : 1 for the folder
// area). QHBoxLayout's stretch factors share the whole width instead, which
// squeezes a wide column as soon as the window is narrow.
#pragma once

#include <QLayout>
#include <QList>

namespace lumerith {

class WeightedRowLayout final : public QLayout {
public:
    explicit WeightedRowLayout(QWidget* parent = nullptr);
    ~WeightedRowLayout() override;

    void addWidget(QWidget* widget, int weight);
    // The row is as tall as its first item asks; the other items fit into
    // that height however tall their content (the folder area follows its
    // five folder rows, not a large display text or image).
    void set_height_from_first(bool on);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        QLayoutItem* item;
        int weight;
    };
    QSize total(bool minimum) const;
    QList<Entry> entries_;
    bool height_from_first_ = false;
};

}  // namespace lumerith
