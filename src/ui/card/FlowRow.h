#pragma once

// Items side by side in reading order, wrapping onto further rows when the width runs out, each
// row centred or at the left. It answers height for width, so the card grows as its rows wrap.

#include <QLayout>
#include <QList>

namespace taskcard {

class FlowRow : public QLayout {
public:
    FlowRow(bool centred, int spacing, QWidget *parent = nullptr);
    ~FlowRow() override;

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
    // Places the items in `rect` (or only measures when `apply` is false); returns the height.
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    bool m_centred;
};

} // namespace taskcard
