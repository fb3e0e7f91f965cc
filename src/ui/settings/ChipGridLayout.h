#pragma once

// A grid of equal columns, each at least a minimum width: as many columns as the width allows,
// items in reading order, every row as tall as its tallest item. It answers height for width, so
// the section around it grows as the chips wrap.

#include <QLayout>
#include <QList>

class ChipGridLayout : public QLayout {
public:
    ChipGridLayout(int minimumColumnWidth, int spacing, QWidget *parent = nullptr);
    ~ChipGridLayout() override;

    // The number of columns at this content width.
    int columnsFor(int width) const;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    int arrange(const QRect &rect, bool apply) const;

    int m_minimumColumnWidth;
    int m_spacing;
    QList<QLayoutItem *> m_items;
};
