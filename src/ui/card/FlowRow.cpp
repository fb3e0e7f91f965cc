/*
 * Lays out items in rows that wrap when the width runs out, through one routine, arrange, that
 * both measures and places. heightForWidth calls it only to measure, setGeometry calls it to
 * place, and sizeHint and minimumSize take its height at the current width once the layout has
 * one. Items that report themselves empty are skipped in every pass. The layout owns its items and
 * deletes those it still holds when it is destroyed.
 */
#include "ui/card/FlowRow.h"

#include <QWidget>

#include <algorithm>

namespace taskcard {

FlowRow::FlowRow(bool centred, int spacing, QWidget *parent) : QLayout(parent), m_centred(centred)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

FlowRow::~FlowRow()
{
    // takeAt removes and returns the first item until the list is empty, when it returns nullptr
    // and ends the loop, so each held item is deleted once.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowRow::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowRow::takeAt(int index)
{
    // An index out of range gives nullptr rather than failing, which the destructor's loop relies
    // on to stop.
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QSize FlowRow::sizeHint() const
{
    int width = 0;
    int height = 0;
    int shown = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++shown;
    }
    // Spacing counts only between shown items: three 40-wide items with spacing 6 give 132.
    width += std::max(0, shown - 1) * spacing();
    const QMargins margins = contentsMargins();
    QSize size(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
    // Before the layout is placed its width is 0 and the hint is the one-row size; afterwards the
    // height grows to the wrapped height.
    if (geometry().width() > 0)
        size.setHeight(std::max(size.height(), heightForWidth(geometry().width())));
    return size;
}

QSize FlowRow::minimumSize() const
{
    // As narrow as the widest item; the height follows from the width (heightForWidth).
    QSize size;
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    size += QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    // Once placed, as tall as the rows at that width: the card sizes itself from minimums.
    if (geometry().width() > 0)
        size.setHeight(std::max(size.height(), heightForWidth(geometry().width())));
    return size;
}

int FlowRow::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void FlowRow::setGeometry(const QRect &rect)
{
    // This is read before QLayout::setGeometry stores the new rect, which would make the two
    // widths equal.
    const bool widthChanged = rect.width() != geometry().width();
    QLayout::setGeometry(rect);
    // A new width may need another number of rows: the minimum height follows it.
    if (arrange(rect, true) > rect.height() || widthChanged)
        invalidate();
}

int FlowRow::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    struct Placed {
        QLayoutItem *item;
        QSize size;
    };
    // The list starts with one empty row so rows.last() is always valid; it stays empty when every
    // item is hidden, and the height is then only the margins.
    QList<QList<Placed>> rows(1);
    QList<int> rowWidths{0};
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        QSize size = item->sizeHint().expandedTo(item->minimumSize());
        // An item wider than the area is cut to the area's width, never below 0.
        size.setWidth(std::min(size.width(), std::max(area.width(), 0)));
        // The first item of a row always goes in it, so a row wraps only when adding to a
        // non-empty row goes past the width: in a 100-wide area with spacing 6, items of 50 and 40
        // need 96 and share a row, and a 30 would need 132 and starts a second row.
        const int needed = rows.last().isEmpty() ? size.width() : rowWidths.last() + spacing() + size.width();
        if (!rows.last().isEmpty() && needed > area.width()) {
            rows.append(QList<Placed>());
            rowWidths.append(0);
        }
        rowWidths.last() += (rows.last().isEmpty() ? 0 : spacing()) + size.width();
        rows.last().append({item, size});
    }
    int y = area.top();
    bool first = true;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (rows[r].isEmpty())
            continue;
        if (!first)
            y += spacing();
        first = false;
        int rowHeight = 0;
        for (const Placed &placed : rows[r])
            rowHeight = std::max(rowHeight, placed.size.height());
        // A centred row starts half its leftover width in: a 96-wide row in 100 starts at
        // area.left() + 2.
        int x = area.left() + (m_centred ? std::max(0, (area.width() - rowWidths[r]) / 2) : 0);
        for (const Placed &placed : rows[r]) {
            if (apply)
                placed.item->setGeometry(QRect(QPoint(x, y + (rowHeight - placed.size.height()) / 2),
                                               placed.size));
            x += placed.size.width() + spacing();
        }
        y += rowHeight;
    }
    const QMargins margins = contentsMargins();
    // The height includes the margins: rows 30 and 20 tall with spacing 6 and no margins return
    // 56.
    return y - area.top() + margins.top() + margins.bottom();
}

} // namespace taskcard
