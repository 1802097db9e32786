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
};

}  // namespace lumerith
